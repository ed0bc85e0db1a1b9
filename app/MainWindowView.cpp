// SPDX-License-Identifier: MIT
// The main window's View menu: the line numbers, the caret's line, word wrap and the text's size,
// each kept between runs in the settings file.
#include "MainWindow.h"

#include "EditBuffer.h"
#include "SettingsFile.h"
#include "TextZoom.h"
#include "ViewSettings.h"

#include <QAction>
#include <QStatusBar>

namespace {

constexpr int MessageMs = 5000;

} // namespace

// Read before the start-up file goes in, so that it is laid out once, in the size and the wrapping
// that it is shown in.
void MainWindow::setUpView()
{
    using C = MenuTable::Command;
    m_viewSettingsFolder = SettingsFile::settingsFolder();
    const ViewSettings::Settings settings = ViewSettings::read(m_viewSettingsFolder);
    for (const C command : {C::LineNumbers, C::HighlightCurrentLine, C::WordWrap})
        menuItem(command)->setCheckable(true);
    showLineNumbers(settings.lineNumbers);
    highlightCurrentLine(settings.highlightCurrentLine);
    wrapWords(settings.wordWrap);
    textArea->setTextPointSize(settings.textSize.value_or(textArea->normalPointSize()));
    connect(textArea, &EditBuffer::textSizeChangedByWheel, this, &MainWindow::keepTextSize);
}

void MainWindow::runViewCommand(MenuTable::Command command)
{
    using C = MenuTable::Command;
    switch (command) {
    case C::LineNumbers: {
        const bool shown = !textArea->lineNumbersShown();
        showLineNumbers(shown);
        keepView([shown](ViewSettings::Settings &settings) { settings.lineNumbers = shown; });
        break;
    }
    case C::HighlightCurrentLine: {
        const bool highlighted = !textArea->currentLineHighlighted();
        highlightCurrentLine(highlighted);
        keepView([highlighted](ViewSettings::Settings &settings) { settings.highlightCurrentLine = highlighted; });
        break;
    }
    case C::WordWrap: {
        const bool wrap = !textArea->wordWrap();
        wrapWords(wrap);
        keepView([wrap](ViewSettings::Settings &settings) { settings.wordWrap = wrap; });
        break;
    }
    case C::ZoomIn:
        textArea->setTextPointSize(TextZoom::larger(textArea->textPointSize()));
        keepTextSize(textArea->textPointSize());
        break;
    case C::ZoomOut:
        textArea->setTextPointSize(TextZoom::smaller(textArea->textPointSize()));
        keepTextSize(textArea->textPointSize());
        break;
    case C::NormalSize:
        textArea->setTextPointSize(textArea->normalPointSize());
        keepTextSize(textArea->textPointSize());
        break;
    default:
        break;
    }
}

void MainWindow::showLineNumbers(bool shown)
{
    textArea->setLineNumbersShown(shown);
    menuItem(MenuTable::Command::LineNumbers)->setChecked(shown);
}

void MainWindow::highlightCurrentLine(bool highlighted)
{
    textArea->setCurrentLineHighlighted(highlighted);
    menuItem(MenuTable::Command::HighlightCurrentLine)->setChecked(highlighted);
}

void MainWindow::wrapWords(bool wrap)
{
    textArea->setWordWrap(wrap);
    menuItem(MenuTable::Command::WordWrap)->setChecked(wrap);
}

// The desktop's size is kept as no size, so that the text follows the desktop's when that changes.
void MainWindow::keepTextSize(qreal points)
{
    const bool normal = qFuzzyCompare(points, textArea->normalPointSize());
    keepView([points, normal](ViewSettings::Settings &settings) {
        settings.textSize = normal ? std::nullopt : std::optional<qreal>(points);
    });
}

void MainWindow::keepView(const std::function<void(ViewSettings::Settings &)> &change)
{
    if (m_viewSettingsFolder.isEmpty())
        return;
    if (const std::optional<QString> failure = ViewSettings::update(m_viewSettingsFolder, change))
        m_statusBar->showMessage(QStringLiteral("The View menu's choices could not be kept: %1").arg(*failure),
                                 MessageMs);
}
