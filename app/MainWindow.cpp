// SPDX-License-Identifier: MIT
#include "MainWindow.h"

#include "Application.h"
#include "EditBuffer.h"
#include "InsertDialog.h"
#include "Markup.h"
#include "ArticleHeaderDialog.h"
#include "Unit10.h"
#include "Unit11.h"
#include "LinkDialog.h"
#include "AboutBox.h"
#include "FontStyleDialog.h"
#include "ParagraphDialog.h"
#include "Unit4.h"
#include "Unit5.h"
#include "Unit6.h"
#include "Unit7.h"
#include "ImagemapLinkDialog.h"
#include "TableDialog.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QVector>

TForm1 *Form1 = nullptr;

TForm1::TForm1(const QStringList &arguments, QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("VelloraDTP ;) - <Untitled>"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/vellora-dtp-32.png")));

    // Memo1 is placed by the resize rule, not by a layout, so the central widget has none.
    auto *client = new QWidget(this);
    setCentralWidget(client);
    Memo1 = new EditBuffer(client);
    Memo1->move(1, 0);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setFixedHeight(19);
    StatusBar1->setSizeGripEnabled(true);
    setStatusBar(StatusBar1);

    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    setMenuBar(MainMenu1);
    buildMenu();

    resize(RestoredClientWidth, RestoredClientHeight + MainMenu1->sizeHint().height());
    Memo1->setFocus();
    setWindowIconText(Application::title());

    FormCreate(arguments);
}

void TForm1::buildMenu()
{
    QVector<QMenu *> open; // the menu at each depth on the way down to the current entry
    for (const MenuTable::Entry &entry : MenuTable::entries()) {
        const QString caption = QString::fromUtf8(entry.caption);
        const QString name = QString::fromLatin1(entry.objectName);
        open.resize(entry.depth);
        QMenu *parentMenu = entry.depth > 0 ? open.at(entry.depth - 1) : nullptr;
        QAction *action = nullptr;
        switch (entry.kind) {
        case MenuTable::Kind::Menu: {
            QMenu *menu = parentMenu ? parentMenu->addMenu(caption) : MainMenu1->addMenu(caption);
            menu->setObjectName(name);
            open.append(menu);
            action = menu->menuAction();
            break;
        }
        case MenuTable::Kind::Separator:
            action = parentMenu->addSeparator();
            break;
        case MenuTable::Kind::Item: {
            // The chord is shown after a tab and never registered as a Qt shortcut: chords are
            // matched by the program's own dispatch, in menu order, before any control sees them.
            QString text = caption;
            if (entry.chord != 0)
                text += QLatin1Char('\t') + MenuTable::chordText(entry.chord);
            action = parentMenu->addAction(text);
            const MenuTable::Command command = entry.command;
            connect(action, &QAction::triggered, this, [this, command] { runCommand(command); });
            break;
        }
        }
        action->setObjectName(name);
        if (entry.hidden)
            action->setVisible(false);
        m_menuItems.insert(name, action);
    }
}

QAction *TForm1::menuItem(const QString &objectName) const
{
    return m_menuItems.value(objectName);
}

void TForm1::runCommand(MenuTable::Command command)
{
    using C = MenuTable::Command;
    switch (command) {
    case C::None: break;
    case C::New: N2Click(); break;
    case C::Open: Open1Click(); break;
    case C::Save: Save2Click(); break;
    case C::SaveAs: Save1Click(); break;
    case C::Exit: Exit2Click(); break;
    case C::ArticleHeader: ArticleHeader1Click(); break;
    case C::Link: Link1Click(); break;
    case C::Advanced: Advanced1Click(); break;
    case C::Bold: Bold1Click(); break;
    case C::Italics: Italics1Click(); break;
    case C::Underlined: Underlined1Click(); break;
    case C::CenterText: Centertext1Click(); break;
    case C::NormalImage: NormalImage1Click(); break;
    case C::ImageMap: ImageMap2Click(); break;
    case C::ImageMapLink: ImageMapLink1Click(); break;
    case C::Table: Table1Click(); break;
    case C::NewRow: NewRow1Click(); break;
    case C::NewCell: NewCell1Click(); break;
    case C::Paragraph: Paragraph1Click(); break;
    case C::LineBreak: LineBreak1Click(); break;
    case C::SoftBreak: SoftBreak1Click(); break;
    case C::HorizontalRule: HorizontalRule1Click(); break;
    case C::PreformattedText: PreformattedText1Click(); break;
    case C::Space: Space1Click(); break;
    case C::EntityLt: N4Click(); break;
    case C::EntityGt: N5Click(); break;
    case C::EntityQuot: N6Click(); break;
    case C::EntityAmp: N7Click(); break;
    case C::RawLt: N9Click(); break;
    case C::RawGt: N10Click(); break;
    case C::RawQuot: N11Click(); break;
    case C::RawAmp: N12Click(); break;
    case C::About: About1Click(); break;
    }
}

void TForm1::SetDocumentCaption(const QString &name)
{
    setWindowTitle(QStringLiteral("VelloraDTP ;) - <") + name + QLatin1Char('>'));
}

void TForm1::Exit2Click()
{
    close();
}

void TForm1::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    FormResize();
}

// The window manager may add its frame after the last resize, which changes the outer size
// without a resize of the window itself; it always moves the window then.
void TForm1::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    FormResize();
}

QSize TForm1::memoSizeForOuterSize(QSize outer)
{
    return {qMax(0, outer.width() - MemoWidthMargin), qMax(0, outer.height() - MemoHeightMargin)};
}

void TForm1::FormResize()
{
    Memo1->resize(memoSizeForOuterSize(frameGeometry().size()));
}

// Direct markup ---------------------------------------------------------------------------------

namespace {
void runDirect(EditBuffer *memo, Markup::DirectCommand command)
{
    memo->ReplaceSelection(Markup::composeDirect(command, memo->SelectedText()));
}
} // namespace

void TForm1::Bold1Click() { runDirect(Memo1, Markup::DirectCommand::Bold); }
void TForm1::Italics1Click() { runDirect(Memo1, Markup::DirectCommand::Italics); }
void TForm1::Underlined1Click() { runDirect(Memo1, Markup::DirectCommand::Underlined); }
void TForm1::Centertext1Click() { runDirect(Memo1, Markup::DirectCommand::CenterText); }
void TForm1::PreformattedText1Click() { runDirect(Memo1, Markup::DirectCommand::PreformattedText); }
void TForm1::LineBreak1Click() { runDirect(Memo1, Markup::DirectCommand::LineBreak); }
void TForm1::SoftBreak1Click() { runDirect(Memo1, Markup::DirectCommand::SoftBreak); }

void TForm1::writeAfterSelection(const QString &written)
{
    Memo1->ReplaceSelection(Markup::composeCharacterKey(written, Memo1->SelectedText()));
}

void TForm1::N4Click() { writeAfterSelection(QStringLiteral("&lt;")); }
void TForm1::N5Click() { writeAfterSelection(QStringLiteral("&gt;")); }
void TForm1::N6Click() { writeAfterSelection(QStringLiteral("&quot;")); }
void TForm1::N7Click() { writeAfterSelection(QStringLiteral("&amp;")); }
void TForm1::N9Click() { writeAfterSelection(QStringLiteral("<")); }
void TForm1::N10Click() { writeAfterSelection(QStringLiteral(">")); }
void TForm1::N11Click() { writeAfterSelection(QStringLiteral("\"")); }
void TForm1::N12Click() { writeAfterSelection(QStringLiteral("&")); }

// Dialogs ---------------------------------------------------------------------------------------

void TForm1::showInsertDialog(InsertDialog *dialog)
{
    if (dialog)
        dialog->showDialog();
}

void TForm1::ArticleHeader1Click() { showInsertDialog(OKRightDlg); }
void TForm1::Advanced1Click() { showInsertDialog(OKRightDlg1); }
void TForm1::Paragraph1Click() { showInsertDialog(OKRightDlg2); }
void TForm1::Space1Click() { showInsertDialog(OKRightDlg3); }
void TForm1::HorizontalRule1Click() { showInsertDialog(OKRightDlg4); }
void TForm1::NormalImage1Click() { showInsertDialog(OKRightDlg5); }
void TForm1::ImageMap2Click() { showInsertDialog(OKRightDlg6); }
void TForm1::ImageMapLink1Click() { showInsertDialog(OKRightDlg7); }
void TForm1::Table1Click() { showInsertDialog(OKRightDlg8); }
void TForm1::NewRow1Click() { showInsertDialog(OKRightDlg9); }
void TForm1::NewCell1Click() { showInsertDialog(OKRightDlg10); }
void TForm1::Link1Click() { showInsertDialog(OKRightDlg11); }
void TForm1::About1Click() { showInsertDialog(OKRightDlg12); }
