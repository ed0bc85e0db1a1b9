// SPDX-License-Identifier: MIT
// The program's fixed set of windows: the main window and the thirteen dialogs, each created once,
// a dialog when it is first asked for, and alive until the run ends, so that a dialog keeps its
// values for the run. It owns them, and it is how code reaches them.
#pragma once

#include <QList>
#include <QStringList>

#include <memory>

class AboutBox;
class ActivationHistory;
class ArticleHeaderDialog;
class ChordFilter;
class FontStyleDialog;
class ImageDialog;
class ImagemapLinkDialog;
class InsertDialog;
class LinkDialog;
class MainWindow;
class ParagraphDialog;
class TableDialog;
class ValueDialog;

class ProgramWindows
{
public:
    // Creates the main window (which opens the start-up file named by the first argument) and
    // starts the chord dispatch. The dialogs, each writing into the main window's text area, are
    // made hidden when first asked for: the start waits for none of them.
    explicit ProgramWindows(const QStringList &arguments);
    ~ProgramWindows();

    ProgramWindows(const ProgramWindows &) = delete;
    ProgramWindows &operator=(const ProgramWindows &) = delete;

    // Shows the main window maximised with the text area focused.
    void showMain();

    // Each window; a dialog is made when first asked for, and is null while the main window is
    // being created.
    MainWindow *mainWindow() const { return m_mainWindow.get(); }
    ArticleHeaderDialog *articleHeaderDialog() const;
    FontStyleDialog *fontStyleDialog() const;
    ParagraphDialog *paragraphDialog() const;
    ValueDialog *spacingDialog() const;
    ValueDialog *ruleDialog() const;
    ImageDialog *imageDialog() const;
    ImageDialog *imagemapDialog() const;
    ImagemapLinkDialog *imagemapLinkDialog() const;
    TableDialog *tableDialog() const;
    ValueDialog *rowDialog() const;
    ValueDialog *cellDialog() const;
    LinkDialog *linkDialog() const;
    AboutBox *aboutBox() const;
    // Every dialog, each made now if it was not yet, always in the same order.
    QList<InsertDialog *> dialogs() const;

private:
    // The dialog in that place, made by `make` with the text area the first time.
    template <typename Dialog, typename Make> Dialog *made(std::unique_ptr<Dialog> &dialog, Make make) const;

    // First made and last gone, so that it sees every window's first activation.
    std::unique_ptr<ActivationHistory> m_activationHistory;
    std::unique_ptr<MainWindow> m_mainWindow;
    mutable std::unique_ptr<ArticleHeaderDialog> m_articleHeaderDialog;
    mutable std::unique_ptr<FontStyleDialog> m_fontStyleDialog;
    mutable std::unique_ptr<ParagraphDialog> m_paragraphDialog;
    mutable std::unique_ptr<ValueDialog> m_spacingDialog;
    mutable std::unique_ptr<ValueDialog> m_ruleDialog;
    mutable std::unique_ptr<ImageDialog> m_imageDialog;
    mutable std::unique_ptr<ImageDialog> m_imagemapDialog;
    mutable std::unique_ptr<ImagemapLinkDialog> m_imagemapLinkDialog;
    mutable std::unique_ptr<TableDialog> m_tableDialog;
    mutable std::unique_ptr<ValueDialog> m_rowDialog;
    mutable std::unique_ptr<ValueDialog> m_cellDialog;
    mutable std::unique_ptr<LinkDialog> m_linkDialog;
    mutable std::unique_ptr<AboutBox> m_aboutBox;
    std::unique_ptr<ChordFilter> m_chordFilter;
};
