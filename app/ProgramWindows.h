// SPDX-License-Identifier: MIT
// The program's fixed set of windows: the main window and the thirteen dialogs, each created once
// in a fixed order and alive until the run ends. It owns them, and it is how code reaches them.
#pragma once

#include <QStringList>

#include <memory>

class AboutBox;
class ActivationHistory;
class ArticleHeaderDialog;
class ChordFilter;
class FontStyleDialog;
class ImageDialog;
class ImagemapLinkDialog;
class LinkDialog;
class MainWindow;
class ParagraphDialog;
class TableDialog;
class ValueDialog;

class ProgramWindows
{
public:
    // Creates the main window (which opens the start-up file named by the first argument), then
    // every dialog, hidden, each writing into the main window's text area; then starts the chord
    // dispatch.
    explicit ProgramWindows(const QStringList &arguments);
    ~ProgramWindows();

    ProgramWindows(const ProgramWindows &) = delete;
    ProgramWindows &operator=(const ProgramWindows &) = delete;

    // Shows the main window maximised with the text area focused.
    void showMain();

    // Each window; a dialog is null while the main window is being created.
    MainWindow *mainWindow() const { return m_mainWindow.get(); }
    ArticleHeaderDialog *articleHeaderDialog() const { return m_articleHeaderDialog.get(); }
    FontStyleDialog *fontStyleDialog() const { return m_fontStyleDialog.get(); }
    ParagraphDialog *paragraphDialog() const { return m_paragraphDialog.get(); }
    ValueDialog *spacingDialog() const { return m_spacingDialog.get(); }
    ValueDialog *ruleDialog() const { return m_ruleDialog.get(); }
    ImageDialog *imageDialog() const { return m_imageDialog.get(); }
    ImageDialog *imagemapDialog() const { return m_imagemapDialog.get(); }
    ImagemapLinkDialog *imagemapLinkDialog() const { return m_imagemapLinkDialog.get(); }
    TableDialog *tableDialog() const { return m_tableDialog.get(); }
    ValueDialog *rowDialog() const { return m_rowDialog.get(); }
    ValueDialog *cellDialog() const { return m_cellDialog.get(); }
    LinkDialog *linkDialog() const { return m_linkDialog.get(); }
    AboutBox *aboutBox() const { return m_aboutBox.get(); }

private:
    // First made and last gone, so that it sees every window's first activation.
    std::unique_ptr<ActivationHistory> m_activationHistory;
    std::unique_ptr<MainWindow> m_mainWindow;
    std::unique_ptr<ArticleHeaderDialog> m_articleHeaderDialog;
    std::unique_ptr<FontStyleDialog> m_fontStyleDialog;
    std::unique_ptr<ParagraphDialog> m_paragraphDialog;
    std::unique_ptr<ValueDialog> m_spacingDialog;
    std::unique_ptr<ValueDialog> m_ruleDialog;
    std::unique_ptr<ImageDialog> m_imageDialog;
    std::unique_ptr<ImageDialog> m_imagemapDialog;
    std::unique_ptr<ImagemapLinkDialog> m_imagemapLinkDialog;
    std::unique_ptr<TableDialog> m_tableDialog;
    std::unique_ptr<ValueDialog> m_rowDialog;
    std::unique_ptr<ValueDialog> m_cellDialog;
    std::unique_ptr<LinkDialog> m_linkDialog;
    std::unique_ptr<AboutBox> m_aboutBox;
    std::unique_ptr<ChordFilter> m_chordFilter;
};
