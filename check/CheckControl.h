// SPDX-License-Identifier: MIT
// The article check in the main window: the check that follows the text area, its layer on the
// text, the Problems list at the window's foot with its state kept between runs, the count in the
// status bar that opens it, the tooltip and the status bar's message for the problem at the mouse
// or the caret, Next and Previous Problem, and Go to Matching Tag.
#pragma once

#include "ArticleCheck.h"
#include "PictureFiles.h"
#include "ProblemUnderlines.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>

class EditBuffer;
class ProblemsPanel;
class QAction;
class QMainWindow;
class QPushButton;
class QStatusBar;

class CheckControl : public QObject
{
    Q_OBJECT

public:
    // The menu item that opens and closes the list (checkable); it is kept in step with the list.
    CheckControl(EditBuffer *textArea, QMainWindow *window, QStatusBar *statusBar, QAction *problemsItem,
                 const QString &settingsFolder, QObject *parent = nullptr);
    ~CheckControl() override;

    // The article's file, whose folder the pictures' names are relative to; empty for none.
    void setArticleFile(const QString &fileName);

    // Selects the whole tag of the next problem after the caret (before it), going round.
    void goToProblem(bool forward);
    // Puts the caret before the "<" of the partner of the pair tag it stands in.
    void goToMatchingTag();
    // Opens or closes the list, and keeps that for the next run.
    void setListShown(bool shown);
    bool isListShown() const;

    ArticleCheck &check() { return *m_check; }
    PictureFiles &pictures() { return *m_pictures; }
    ProblemUnderlines &underlines() { return *m_underlines; }
    // The list is made when it is first opened: none until then.
    ProblemsPanel *panel() const { return m_panel; }
    QPushButton *countButton() const { return m_count; }
    // Brings the list and the count up to date at once (tests, benchmarks).
    void updateListNow();

    // The key that keeps the list's state in the settings file.
    static constexpr const char *ListShownKey = "problems-list";
    static bool readListShown(const QString &settingsFolder);

signals:
    // For the status bar; a message withdrawn goes only if it is still shown.
    void message(const QString &text);
    void messageWithdrawn(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void structureChanged();
    void readyChanged(bool ready);
    void caretMoved();
    void updateMatch();
    void updateCaretMessage();
    void redrawIfShownChanged();
    void chooseProblem(const Structure::Problem &problem);
    void selectProblem(const Structure::Problem &problem);
    void openListFromCount();
    void keepListShown(bool shown);
    // Makes the list at its first opening, in the state the check is in.
    ProblemsPanel *madePanel();
    // The lines on the screen.
    std::pair<int, int> shownLines() const;

    EditBuffer *const m_textArea;
    bool m_textAreaAlive = true;
    QMainWindow *const m_window;
    QAction *const m_problemsItem;
    const QString m_settingsFolder;
    std::unique_ptr<PictureFiles> m_pictures;
    std::unique_ptr<ArticleCheck> m_check;
    std::unique_ptr<ProblemUnderlines> m_underlines;
    ProblemsPanel *m_panel = nullptr;
    QPushButton *m_count = nullptr;
    QTimer m_listUpdate;
    // What was last drawn of the lines on the screen, to know whether a change moved it.
    int m_shownFirst = -1;
    QList<Structure::Problem> m_shownProblems;
    QString m_caretMessage;
};
