// SPDX-License-Identifier: MIT
// The main window's preview and proof: View > Preview, the pane beside the text in a splitter
// whose state is kept between runs, the two ways between the caret and the preview, and File >
// Print and Export as PDF through the desktop's dialogs.
#include "MainWindow.h"

#include "CheckControl.h"
#include "Document.h"
#include "EditBuffer.h"
#include "PreviewFollower.h"
#include "PreviewPane.h"
#include "PreviewSettings.h"
#include "PrintProof.h"
#include "SettingsFile.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrentRun>

#include <memory>

void MainWindow::setUpPreview()
{
    QAction *item = menuItem(MenuTable::Command::Preview);
    item->setCheckable(true);
    m_previewSettingsSave.setSingleShot(true);
    m_previewSettingsSave.setInterval(500);
    connect(&m_previewSettingsSave, &QTimer::timeout, this, &MainWindow::savePreviewSettings);
    connect(m_splitter, &QSplitter::splitterMoved, this, [this] { m_previewSettingsSave.start(); });
    connect(textArea, &EditBuffer::cursorPositionChanged, this, &MainWindow::followCaretInPreview);
    connect(textArea->verticalScrollBar(), &QScrollBar::valueChanged, this, &MainWindow::followScrollInPreview);
    connect(m_document.get(), &Document::fileNameChanged, this, &MainWindow::followArticleFolder);

    const Preview::PaneSettings settings = Preview::paneSettings(SettingsFile::read(SettingsFile::settingsFolder()));
    m_previewWidth = settings.width;
    if (settings.shown)
        setPreviewShown(true);
}

Preview::PreviewPane *MainWindow::previewPane()
{
    if (!m_preview) {
        m_preview = new Preview::PreviewPane(m_splitter);
        m_preview->hide();
        m_splitter->addWidget(m_preview);
        m_splitter->setCollapsible(m_splitter->indexOf(m_preview), false);
        m_splitter->setCollapsible(m_splitter->indexOf(textArea), false);
        m_splitter->setStretchFactor(m_splitter->indexOf(textArea), 1);
        m_splitter->setStretchFactor(m_splitter->indexOf(m_preview), 0);
        m_previewFollower = new PreviewFollower(textArea, &m_check->check(), m_preview, this);
        connect(m_preview, &Preview::PreviewPane::sourcePositionClicked, this, &MainWindow::goToPreviewSource);
        followArticleFolder();
    }
    return m_preview;
}

bool MainWindow::isPreviewShown() const
{
    return m_preview && m_preview->isVisibleTo(this);
}

void MainWindow::togglePreview()
{
    setPreviewShown(!isPreviewShown());
    savePreviewSettings();
}

void MainWindow::setPreviewShown(bool shown)
{
    if (shown == isPreviewShown())
        return;
    // The author goes on where they were: the pane coming or going takes no focus.
    QWidget *focused = QApplication::focusWidget();
    Preview::PreviewPane *pane = previewPane();
    if (shown) {
        // The first build is made around the caret, on a worker, and starts before the text is made
        // narrower, so that on a long article neither waits for the other to be done.
        const QTextCursor caret = textArea->textCursor();
        pane->setCaret(caret.blockNumber(), caret.positionInBlock());
        m_previewFollower->start();
        pane->show();
        m_previewWidthPending = true;
        applyPreviewWidth();
        followCaretInPreview();
    } else {
        m_previewWidth = pane->width();
        const bool focusInPane = focused && pane->isAncestorOf(focused);
        pane->hide();
        m_previewFollower->stop();
        if (focusInPane)
            focused = textArea;
    }
    if (focused && focused->isVisible())
        focused->setFocus();
    menuItem(MenuTable::Command::Preview)->setChecked(shown);
}

// The width that the author gave the pane, once the window has its size; a window that grows or
// shrinks later widens or narrows the text. Every change of the text's width lays the whole text out
// again, so the text takes its width once: the splitter would show the handle before the pane only
// when it next lays them out, and then narrow the text by the handle's width.
void MainWindow::applyPreviewWidth()
{
    if (!m_previewWidthPending || !isVisible() || !isPreviewShown())
        return;
    m_previewWidthPending = false;
    // The sizes are the two sides' without the handle between them: sizes that fill the splitter
    // exactly are taken as they are, where a sum too large would be scaled down a moment later,
    // laying the text's lines out a second time.
    const int whole = m_splitter->width() - m_splitter->handleWidth();
    const int width = m_previewWidth > 0 ? std::min(m_previewWidth, whole * 4 / 5) : whole / 2;
    if (QSplitterHandle *handle = m_splitter->handle(m_splitter->indexOf(m_preview)))
        handle->show();
    m_splitter->setSizes({whole - width, width});
}

void MainWindow::savePreviewSettings()
{
    const QString folder = SettingsFile::settingsFolder();
    if (folder.isEmpty())
        return;
    Preview::PaneSettings pane;
    pane.shown = isPreviewShown();
    pane.width = pane.shown ? m_preview->width() : m_previewWidth;
    m_previewWidth = pane.width;
    if (const std::optional<QString> failure = SettingsFile::write(folder, Preview::paneChanges(pane)))
        m_statusBar->showMessage(QStringLiteral("The preview's settings were not kept: %1").arg(*failure), 5000);
}

void MainWindow::followCaretInPreview()
{
    if (!isPreviewShown())
        return;
    const QTextCursor caret = textArea->textCursor();
    m_preview->setCaret(caret.blockNumber(), caret.positionInBlock());
}

void MainWindow::followScrollInPreview()
{
    if (!isPreviewShown())
        return;
    m_preview->scrollToSourceLine(textArea->cursorForPosition(QPoint(0, 0)).blockNumber());
}

void MainWindow::followArticleFolder()
{
    if (!m_preview)
        return;
    const QString fileName = m_document->fileName();
    m_preview->setArticleFolder(fileName.isEmpty() ? QString() : QFileInfo(fileName).absolutePath());
}

void MainWindow::goToPreviewSource(int line, int column)
{
    const QTextBlock block = textArea->document()->findBlockByNumber(line);
    if (!block.isValid())
        return;
    QTextCursor caret(block);
    caret.setPosition(block.position() + std::clamp(column, 0, block.length() - 1));
    textArea->setTextCursor(caret);
    textArea->ensureCursorVisible();
    textArea->setFocus();
}

// The proof --------------------------------------------------------------------------------------

Preview::ProofDetails MainWindow::proofDetails() const
{
    Preview::ProofDetails details;
    const QString fileName = m_document->fileName();
    details.fileName = fileName.isEmpty() ? QStringLiteral("Untitled") : QFileInfo(fileName).fileName();
    details.articleFolder = fileName.isEmpty() ? QString() : QFileInfo(fileName).absolutePath();
    return details;
}

// The proof of a long article takes a while: it is made on a worker, from a snapshot of the text's
// copy (which shares its pieces rather than copying them), while the author goes on; one at a time.
bool MainWindow::proofUnderWay()
{
    if (m_proofUnderWay)
        m_statusBar->showMessage(QStringLiteral("A proof is still being made."), 5000);
    return m_proofUnderWay;
}

void MainWindow::printProof()
{
    if (proofUnderWay())
        return;
    const auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    const Preview::ProofDetails details = proofDetails();
    printer->setDocName(details.fileName);
    QPrintDialog dialog(printer.get(), this);
    dialog.setObjectName(QStringLiteral("PrintDialog1"));
    dialog.setWindowTitle(QStringLiteral("Print"));
    auto *options = new QWidget;
    options->setWindowTitle(QStringLiteral("Proof"));
    auto *layout = new QVBoxLayout(options);
    auto *rawText = new QCheckBox(QStringLiteral("Print the raw &text instead of the rendering"), options);
    rawText->setObjectName(QStringLiteral("PrintRawText1"));
    rawText->setAccessibleName(QStringLiteral("Print the raw text instead of the rendering"));
    layout->addWidget(rawText);
    layout->addStretch();
    dialog.setOptionTabs({options});
    if (dialog.exec() != QDialog::Accepted)
        return;
    const bool raw = rawText->isChecked();
    const DocumentText::Snapshot text = wholeSnapshot(textArea->document());
    m_proofUnderWay = true;
    m_statusBar->showMessage(QStringLiteral("Printing..."));
    QtConcurrent::run([printer, text, details, raw] {
        const QStringList lines = snapshotLines(text);
        return raw ? Preview::printRawText(*printer, lines, details)
                   : Preview::printRendering(*printer, lines, details);
    }).then(this, [this](int pages) {
        m_proofUnderWay = false;
        m_statusBar->clearMessage();
        if (pages < 0)
            showProofFailure(QStringLiteral("The printer could not be started."));
        else
            m_statusBar->showMessage(QStringLiteral("Printed %1 page(s).").arg(pages), 5000);
    });
}

void MainWindow::exportProof()
{
    if (proofUnderWay())
        return;
    const QString fileName = m_document->fileName();
    QFileDialog box(this);
    box.setWindowTitle(QStringLiteral("Export as PDF"));
    box.setAcceptMode(QFileDialog::AcceptSave);
    box.setNameFilters({QStringLiteral("PDF files (*.pdf)"), QStringLiteral("All files (*)")});
    box.setDefaultSuffix(QStringLiteral("pdf"));
    if (fileName.isEmpty())
        box.setDirectory(QDir::currentPath());
    else
        box.selectFile(QFileInfo(fileName).absolutePath() + QLatin1Char('/') + QFileInfo(fileName).completeBaseName() +
                       QStringLiteral(".pdf"));
    if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty())
        return;
    const QString path = box.selectedFiles().constFirst();
    const DocumentText::Snapshot text = wholeSnapshot(textArea->document());
    const Preview::ProofDetails details = proofDetails();
    m_proofUnderWay = true;
    m_statusBar->showMessage(QStringLiteral("Exporting..."));
    QtConcurrent::run([path, text, details] {
        return Preview::exportPdf(path, snapshotLines(text), details);
    }).then(this, [this, path](const Preview::PdfExport &result) {
        m_proofUnderWay = false;
        m_statusBar->clearMessage();
        if (!result.ok)
            showProofFailure(result.error);
        else
            m_statusBar->showMessage(
                QStringLiteral("Exported %1 (%2 page(s)).").arg(QDir::toNativeSeparators(path)).arg(result.pages),
                5000);
    });
}

void MainWindow::showProofFailure(const QString &message)
{
    QMessageBox box(QMessageBox::Warning, windowTitle(), message, QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
