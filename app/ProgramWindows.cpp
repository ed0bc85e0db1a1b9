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

// Builds the main window, the insert dialogs that work on its text area and the application-wide
// chord filter, and takes them down in reverse. The main window comes before the dialogs because
// each of them is given its text area. It receives *this while the dialog pointers are still null,
// so its constructor must not reach for a dialog. The title is set before that, since opening a
// start-up file replaces it with the file's name.
ProgramWindows::ProgramWindows(const QStringList &arguments)
{
    Application::setTitle(Application::InitialTitle);
    AccessibleControls::install();
    m_activationHistory = std::make_unique<ActivationHistory>();
    m_mainWindow = std::make_unique<MainWindow>(arguments, *this);
    EditBuffer *textArea = m_mainWindow->textArea;
    m_articleHeaderDialog = std::make_unique<ArticleHeaderDialog>(textArea);
    m_fontStyleDialog = std::make_unique<FontStyleDialog>(textArea);
    m_paragraphDialog = std::make_unique<ParagraphDialog>(textArea);
    m_spacingDialog = std::make_unique<ValueDialog>(textArea, ValueDialog::Kind::Spacing);
    m_ruleDialog = std::make_unique<ValueDialog>(textArea, ValueDialog::Kind::HorizontalRule);
    m_imageDialog = std::make_unique<ImageDialog>(textArea, ImageDialog::Kind::Image);
    m_imagemapDialog = std::make_unique<ImageDialog>(textArea, ImageDialog::Kind::Imagemap);
    m_imagemapLinkDialog = std::make_unique<ImagemapLinkDialog>(textArea);
    m_tableDialog = std::make_unique<TableDialog>(textArea);
    m_rowDialog = std::make_unique<ValueDialog>(textArea, ValueDialog::Kind::Row);
    m_cellDialog = std::make_unique<ValueDialog>(textArea, ValueDialog::Kind::Cell);
    m_linkDialog = std::make_unique<LinkDialog>(textArea);
    m_aboutBox = std::make_unique<AboutBox>(textArea);
    // Each dialog gets a plain pointer while m_activationHistory keeps the ownership, so the
    // history has to outlive them all.
    for (InsertDialog *dialog : std::initializer_list<InsertDialog *>{
             m_articleHeaderDialog.get(), m_fontStyleDialog.get(), m_paragraphDialog.get(), m_spacingDialog.get(),
             m_ruleDialog.get(), m_imageDialog.get(), m_imagemapDialog.get(), m_imagemapLinkDialog.get(),
             m_tableDialog.get(), m_rowDialog.get(), m_cellDialog.get(), m_linkDialog.get(), m_aboutBox.get()})
        dialog->setActivationHistory(m_activationHistory.get());
    // A filter on qApp sees the dialogs' events as well as the main window's, so it goes in once
    // all of them exist.
    m_chordFilter = std::make_unique<ChordFilter>(m_mainWindow.get());
    qApp->installEventFilter(m_chordFilter.get());
}

// In the reverse order of creation; each window is out of reach before it goes.
ProgramWindows::~ProgramWindows()
{
    // The filter object itself lasts until the members are destroyed after this body, when the
    // main window it was given is already gone.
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
    // Waits for the dialogs, which were all made with a pointer to this window's text area.
    m_mainWindow.reset();
    m_activationHistory.reset();
}

void ProgramWindows::showMain()
{
    m_mainWindow->showMaximized();
    m_mainWindow->activateWindow();
    // With the focus here, typing goes straight into the document.
    m_mainWindow->textArea->setFocus();
}
