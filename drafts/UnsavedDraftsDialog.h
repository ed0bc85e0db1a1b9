// SPDX-License-Identifier: MIT
// File > Unsaved Drafts...: the drafts of other documents that wait in the drafts' folder (left by
// Open, New, a crash or another copy that ended), each opened over its file or discarded for good.
// It is window-modal: opening a draft replaces the shown document, so the list must not go stale
// behind the author's back while they type, and no chord should act on the text meanwhile.
#pragma once

#include "DraftFolder.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>

class DocumentDrafts;
class QLabel;
class QListWidget;
class QPushButton;

class UnsavedDraftsDialog : public QDialog
{
    Q_OBJECT

public:
    UnsavedDraftsDialog(DocumentDrafts *drafts, QWidget *parent);

    // Lists the drafts anew, the first one chosen and the list focused.
    void refresh();

    // What the list shows of a draft: its file's bare name or "Untitled", when it was last
    // written, and the first words of its text.
    static QString describe(const DraftJournal::DraftInfo &draft);
    // The first words of a text, on one line, at most about `length` characters.
    static QString firstWords(const QString &text, int length = 60);

    // Asks before a draft is discarded; true to go on. Tests answer it themselves.
    std::function<bool(const QString &description)> confirmDiscard;
    // Tells why the chosen draft cannot be opened (the list stays, for Discard). Tests hear it.
    std::function<void(const QString &text)> tellCannotOpen;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void openChosen();
    void discardChosen();
    int chosenRow() const;

    DocumentDrafts *const m_documentDrafts;
    QList<DraftJournal::DraftInfo> m_drafts;
    QListWidget *m_list = nullptr;
    QLabel *m_empty = nullptr;
    QPushButton *m_open = nullptr;
    QPushButton *m_discard = nullptr;
};
