// SPDX-License-Identifier: MIT
// The list of other documents' drafts, with Open and Discard.
#include "UnsavedDraftsDialog.h"

#include "ArticleFileSystem.h"
#include "DocumentDrafts.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Shows the drafts that DocumentDrafts reports for other documents, and opens or discards the
// chosen one through that same object. The constructor only builds and wires the widgets;
// refresh() has to run before there are rows to choose from. It fills m_drafts and the list in the
// same order, so a row number serves as the index into both, and chosenRow() guards that link for
// the open and discard paths. Opening closes the dialog, while discarding lists the drafts anew.
QString draftName(const DraftJournal::DraftInfo &draft)
{
    return draft.header.fileName.isEmpty() ? QStringLiteral("Untitled")
                                           : ArticleFile::bareFileName(draft.header.fileName);
}
} // namespace

UnsavedDraftsDialog::UnsavedDraftsDialog(DocumentDrafts *drafts, QWidget *parent)
    : QDialog(parent), m_documentDrafts(drafts)
{
    setObjectName(QStringLiteral("UnsavedDraftsDialog"));
    setWindowTitle(QStringLiteral("Unsaved Drafts"));
    setWindowModality(Qt::WindowModal);
    auto *label = new QLabel(QStringLiteral("Documents with &unsaved text:"), this);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("DraftList"));
    m_list->setAccessibleName(QStringLiteral("Documents with unsaved text"));
    // The buddy makes the label's mnemonic, Alt+U, move the focus to the list.
    label->setBuddy(m_list);
    m_empty = new QLabel(QStringLiteral("No other document has unsaved text."), this);
    m_empty->setObjectName(QStringLiteral("NoDrafts"));
    auto *buttons = new QDialogButtonBox(this);
    m_open = buttons->addButton(QStringLiteral("&Open"), QDialogButtonBox::AcceptRole);
    m_open->setObjectName(QStringLiteral("OpenDraft"));
    m_open->setAccessibleName(QStringLiteral("Open"));
    m_discard = buttons->addButton(QStringLiteral("&Discard..."), QDialogButtonBox::DestructiveRole);
    m_discard->setObjectName(QStringLiteral("DiscardDraft"));
    m_discard->setAccessibleName(QStringLiteral("Discard"));
    QPushButton *close = buttons->addButton(QDialogButtonBox::Close);
    close->setAccessibleName(QStringLiteral("Close"));
    // Enter opens the chosen draft, from the list as from the button.
    m_open->setDefault(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_list);
    layout->addWidget(m_empty);
    layout->addWidget(buttons);
    resize(560, 320);

    // The button box's own accepted and rejected signals stay unconnected, so a button closes the
    // dialog only through its slot here: Open does so once the draft proves openable, and Discard
    // leaves the dialog up.
    connect(m_open, &QPushButton::clicked, this, &UnsavedDraftsDialog::openChosen);
    connect(m_discard, &QPushButton::clicked, this, &UnsavedDraftsDialog::discardChosen);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // Enter reaches the default button; the mouse opens with a double click.
    connect(m_list, &QListWidget::itemDoubleClicked, this, &UnsavedDraftsDialog::openChosen);

    confirmDiscard = [this](const QString &description) {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Discard Unsaved Text"),
                        QStringLiteral("Discard the unsaved text of %1 for good?").arg(description),
                        QMessageBox::Yes | QMessageBox::No, this);
        // Enter pressed without reading keeps the draft; only an explicit Yes discards it.
        box.setDefaultButton(QMessageBox::No);
        return box.exec() == QMessageBox::Yes;
    };
    tellCannotOpen = [this](const QString &text) {
        QMessageBox::warning(this, QStringLiteral("Unsaved Drafts"), text);
    };
}

// Only the first 4 * length characters are looked at, 240 for the default 60, so a long text costs
// no more than a short one and runs of blanks still leave enough words after simplified().
QString UnsavedDraftsDialog::firstWords(const QString &text, int length)
{
    QString words = text.left(4 * length);
    words.replace(QChar::ParagraphSeparator, QLatin1Char(' '));
    words = words.simplified();
    if (words.size() <= length)
        return words;
    // Cut at a blank where there is one, so that no word is shown half.
    const qsizetype blank = words.lastIndexOf(QLatin1Char(' '), length);
    // With length 60, a last blank at 57 cuts there, but one at 12 would waste most of the room,
    // so the cut falls at 60 even inside a word. The dots come on top, 63 characters at most.
    return words.left(blank > length / 2 ? blank : length) + QStringLiteral("...");
}

QString UnsavedDraftsDialog::describe(const DraftJournal::DraftInfo &draft)
{
    const QString name = draftName(draft);
    const QString when = QLocale().toString(QDateTime::fromMSecsSinceEpoch(draft.modifiedMs), QLocale::ShortFormat);
    QString text = name + QStringLiteral(", ") + when;
    // What can be read of one that cannot be opened is shown all the same, for the author to
    // know it by.
    if (!draft.openable)
        text += QStringLiteral(" (cannot be opened: ") + draft.damage + QLatin1Char(')');
    else if (draft.damaged)
        text += QStringLiteral(" (partly damaged)");
    const QString words = firstWords(draft.opening);
    return words.isEmpty() ? text : text + QStringLiteral(": ") + words;
}

void UnsavedDraftsDialog::refresh()
{
    m_drafts = m_documentDrafts->otherDrafts();
    m_list->clear();
    for (const DraftJournal::DraftInfo &draft : std::as_const(m_drafts)) {
        auto *item = new QListWidgetItem(describe(draft), m_list);
        // Rows show bare names only, so the full path tells apart files of the same name in
        // different folders.
        if (!draft.header.fileName.isEmpty())
            item->setToolTip(draft.header.fileName);
    }
    const bool any = !m_drafts.isEmpty();
    m_list->setVisible(any);
    m_empty->setVisible(!any);
    m_open->setEnabled(any);
    m_discard->setEnabled(any);
    if (any)
        m_list->setCurrentRow(0);
    m_list->setFocus(Qt::OtherFocusReason);
}

// Gives -1 when no row is current, and also when m_drafts has been emptied while the list still
// shows its rows, as openChosen() does.
int UnsavedDraftsDialog::chosenRow() const
{
    const int row = m_list->currentRow();
    return row >= 0 && row < m_drafts.size() ? row : -1;
}

void UnsavedDraftsDialog::openChosen()
{
    const int row = chosenRow();
    if (row < 0)
        return;
    // A copy, because clearing m_drafts below would destroy the element that a reference named.
    const DraftJournal::DraftInfo draft = m_drafts[row];
    if (!draft.openable) {
        tellCannotOpen(QStringLiteral("The unsaved text of %1 cannot be opened: %2. Discard... removes it.")
                           .arg(draftName(draft), draft.damage));
        return;
    }
    // A second activation now gets -1 from chosenRow() and does nothing.
    m_drafts.clear(); // once only
    // The window-modal dialog closes before the draft replaces the document beneath it.
    accept();
    m_documentDrafts->openDraft(draft);
}

void UnsavedDraftsDialog::discardChosen()
{
    const int row = chosenRow();
    // The row is tested first, as describe() would otherwise index m_drafts with -1.
    if (row < 0 || !confirmDiscard(describe(m_drafts[row])))
        return;
    if (!m_documentDrafts->discardDraft(m_drafts[row]))
        QMessageBox::warning(this, QStringLiteral("Unsaved Drafts"),
                             QStringLiteral("That unsaved text could not be discarded: it is gone, or open in "
                                            "another copy of the program."));
    // Runs after a failure too, so that a draft that has since gone leaves the list.
    refresh();
}

void UnsavedDraftsDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Delete && m_list->hasFocus()) {
        discardChosen();
        return;
    }
    // Other keys need the base class, which gives Enter to the default button and closes on
    // Escape.
    QDialog::keyPressEvent(event);
}
