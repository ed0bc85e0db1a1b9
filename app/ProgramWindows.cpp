// SPDX-License-Identifier: MIT
#include "ProgramWindows.h"

#include "AboutBox.h"
#include "AccessibleControls.h"
#include "ActivationHistory.h"
#include "Application.h"
#include "ArticleHeaderDialog.h"
#include "ChordFilter.h"
#include "EditBuffer.h"
#include "FontStyleDialog.h"
#include "ImageDialog.h"
#include "ImagemapLinkDialog.h"
#include "LinkDialog.h"
#include "MainWindow.h"
#include "ParagraphDialog.h"
#include "TableDialog.h"
#include "ValueDialog.h"

#include <QApplication>

// Builds the main window at once and each dialog on first request, and takes them down in a fixed
// order. The accessors pass their own slot and a small factory to `made`, which fills an empty
// slot and afterwards returns the same object. The dialogs share the main window's text area and
// one activation history, so both have to exist before a dialog is made and outlast it. A
// QApplication must already exist, because the chord filter is installed on it.
ProgramWindows::ProgramWindows(const QStringList &arguments)
{
    Application::setTitle(Application::InitialTitle);
    AccessibleControls::install();
    m_activationHistory = std::make_unique<ActivationHistory>();
    // `m_mainWindow` is assigned only after the MainWindow constructor returns, so `mainWindow()`
    // and the dialog accessors still give null to code that runs inside it.
    m_mainWindow = std::make_unique<MainWindow>(arguments, *this);
    m_chordFilter = std::make_unique<ChordFilter>(m_mainWindow.get());
    // On the application object the filter sees events before the widgets they are meant for,
    // whichever window has them.
    qApp->installEventFilter(m_chordFilter.get());
}

// The dialogs first, the main window that they write into after them; each window is out of reach
// before it goes.
ProgramWindows::~ProgramWindows()
{
    // The filter object lives until the members are destroyed, after the main window it was given;
    // taken off here, it gets no events during the teardown.
    qApp->removeEventFilter(m_chordFilter.get());
    m_aboutBox.reset();
    m_linkDialog.reset();
    m_cellDialog.reset();
    m_rowDialog.reset();
    m_tableDialog.reset();
    m_imagemapLinkDialog.reset();
    m_imagemapDialog.reset();
    m_imageDialog.reset();
    m_ruleDialog.reset();
    m_spacingDialog.reset();
    m_paragraphDialog.reset();
    m_fontStyleDialog.reset();
    m_articleHeaderDialog.reset();
    m_mainWindow.reset();
    m_activationHistory.reset();
}

// The slots are mutable, so the const accessors can fill them. A call from the main window's
// constructor returns null and leaves the slot empty, so a later call still makes the dialog.
template <typename Dialog, typename Make> Dialog *ProgramWindows::made(std::unique_ptr<Dialog> &dialog, Make make) const
{
    if (!dialog && m_mainWindow) {
        dialog = make(m_mainWindow->textArea);
        // The dialog gets a plain pointer; ownership stays here, which is why the destructor
        // resets the history after the dialogs.
        dialog->setActivationHistory(m_activationHistory.get());
    }
    return dialog.get();
}

ArticleHeaderDialog *ProgramWindows::articleHeaderDialog() const
{
    return made(m_articleHeaderDialog, [](EditBuffer *area) { return std::make_unique<ArticleHeaderDialog>(area); });
}

FontStyleDialog *ProgramWindows::fontStyleDialog() const
{
    return made(m_fontStyleDialog, [](EditBuffer *area) { return std::make_unique<FontStyleDialog>(area); });
}

ParagraphDialog *ProgramWindows::paragraphDialog() const
{
    return made(m_paragraphDialog, [](EditBuffer *area) { return std::make_unique<ParagraphDialog>(area); });
}

// The four ValueDialogs differ by Kind and have a slot each, so they are separate objects.
ValueDialog *ProgramWindows::spacingDialog() const
{
    return made(m_spacingDialog,
                [](EditBuffer *area) { return std::make_unique<ValueDialog>(area, ValueDialog::Kind::Spacing); });
}

ValueDialog *ProgramWindows::ruleDialog() const
{
    return made(m_ruleDialog, [](EditBuffer *area) {
        return std::make_unique<ValueDialog>(area, ValueDialog::Kind::HorizontalRule);
    });
}

ImageDialog *ProgramWindows::imageDialog() const
{
    return made(m_imageDialog,
                [](EditBuffer *area) { return std::make_unique<ImageDialog>(area, ImageDialog::Kind::Image); });
}

ImageDialog *ProgramWindows::imagemapDialog() const
{
    return made(m_imagemapDialog,
                [](EditBuffer *area) { return std::make_unique<ImageDialog>(area, ImageDialog::Kind::Imagemap); });
}

ImagemapLinkDialog *ProgramWindows::imagemapLinkDialog() const
{
    return made(m_imagemapLinkDialog, [](EditBuffer *area) { return std::make_unique<ImagemapLinkDialog>(area); });
}

TableDialog *ProgramWindows::tableDialog() const
{
    return made(m_tableDialog, [](EditBuffer *area) { return std::make_unique<TableDialog>(area); });
}

ValueDialog *ProgramWindows::rowDialog() const
{
    return made(m_rowDialog,
                [](EditBuffer *area) { return std::make_unique<ValueDialog>(area, ValueDialog::Kind::Row); });
}

ValueDialog *ProgramWindows::cellDialog() const
{
    return made(m_cellDialog,
                [](EditBuffer *area) { return std::make_unique<ValueDialog>(area, ValueDialog::Kind::Cell); });
}

LinkDialog *ProgramWindows::linkDialog() const
{
    return made(m_linkDialog, [](EditBuffer *area) { return std::make_unique<LinkDialog>(area); });
}

AboutBox *ProgramWindows::aboutBox() const
{
    return made(m_aboutBox, [](EditBuffer *area) { return std::make_unique<AboutBox>(area); });
}

// A braced list is evaluated from left to right, so dialogs not yet made are created in the order
// listed. While the main window is being constructed, the entries are null.
QList<InsertDialog *> ProgramWindows::dialogs() const
{
    return {articleHeaderDialog(),
            fontStyleDialog(),
            paragraphDialog(),
            spacingDialog(),
            ruleDialog(),
            imageDialog(),
            imagemapDialog(),
            imagemapLinkDialog(),
            tableDialog(),
            rowDialog(),
            cellDialog(),
            linkDialog(),
            aboutBox()};
}

void ProgramWindows::showMain()
{
    m_mainWindow->showMaximized();
    m_mainWindow->activateWindow();
    // Focus comes last: a widget receives the keyboard only once its window is active.
    m_mainWindow->textArea->setFocus();
}
