// SPDX-License-Identifier: MIT
#include "PrintProof.h"

#include "PreviewImages.h"
#include "PreviewRendering.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPrinter>
#include <QScreen>
#include <QTextDocument>

#include <cstdio>

namespace Preview {

namespace {

// Both heights are in the document's units, not the printer's; the painter's scale turns them into
// printer pixels.
constexpr qreal HeaderHeight = 34;
constexpr qreal FooterHeight = 28;

// The document's units are the pixels of the screen it was laid out for; the printer's are finer.
qreal screenDpi()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Without a screen, 96 dots per inch stands in, which keeps the scale's divisor above zero.
    return screen ? screen->logicalDotsPerInchY() : 96.0;
}

int printDocument(QPrinter &printer, QTextDocument &document, const ProofDetails &details, const QString &title)
{
    QPainter painter;
    if (!painter.begin(&printer))
        return -1;
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
    // Printer pixels for one document unit: a printer at 1200 dpi and a screen at 96 give 12.5, so
    // a printable width of 10000 pixels is 800 units.
    const qreal scale = printer.resolution() / screenDpi();
    const qreal width = page.width() / scale;
    // The lower bound keeps the body's height positive on paper hardly taller than the header and
    // footer.
    const qreal bodyHeight = std::max<qreal>(100, page.height() / scale - HeaderHeight - FooterHeight);
    // The page size must be set before the pages are counted, since it is what divides the
    // document into pages.
    document.setPageSize(QSizeF(width, bodyHeight));
    const int pages = std::max(1, document.pageCount());
    QFont small(QStringLiteral("DejaVu Sans"));
    small.setPixelSize(10);
    const QString fileName = QFileInfo(details.fileName).fileName();
    for (int index = 0; index < pages; ++index) {
        // Starting the painter has already opened the first page, so a new one is asked for only
        // between pages.
        if (index > 0)
            printer.newPage();
        // Scale, translation and clip are set afresh for each page; without the save and its
        // restore they would add up from page to page.
        painter.save();
        painter.scale(scale, scale);
        painter.setFont(small);
        painter.setPen(Qt::black);
        const QRectF header(0, 0, width, HeaderHeight - 10);
        painter.drawText(header, Qt::AlignLeft | Qt::AlignVCenter, title.isEmpty() ? fileName : title);
        if (!title.isEmpty())
            painter.drawText(header, Qt::AlignRight | Qt::AlignVCenter, fileName);
        painter.drawLine(QPointF(0, HeaderHeight - 6), QPointF(width, HeaderHeight - 6));
        const QRectF footer(0, HeaderHeight + bodyHeight, width, FooterHeight);
        painter.drawText(footer, Qt::AlignHCenter | Qt::AlignVCenter,
                         QStringLiteral("Page %1 of %2").arg(index + 1).arg(pages));
        // Moves the page's slice of the document to just below the header. With a body height of
        // 900, the page at index 2 shifts by 34 - 1800 = -1766, so the slice that starts at 1800
        // is drawn at 34.
        painter.translate(0, HeaderHeight - index * bodyHeight);
        const QRectF body(0, index * bodyHeight, width, bodyHeight);
        // Set after the translation, so the rectangle is in the document's coordinates. It keeps
        // the neighbouring pages' content out of the header and footer.
        painter.setClipRect(body);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = body;
        // Applies to text whose format names no colour of its own.
        context.palette.setColor(QPalette::Text, Qt::black);
        document.documentLayout()->draw(&painter, context);
        painter.restore();
    }
    painter.end();
    return pages;
}

} // namespace

int printRendering(QPrinter &printer, const QStringList &lines, const ProofDetails &details)
{
    RenderOptions options;
    options.page = Page::Light;
    options.articleFolder = details.articleFolder;
    options.images = details.images;
    options.pageBreaksAtSoftBreaks = true;
    // The default range covers every line, with no pairs to open first.
    const Rendering rendering = renderArticle(lines, RenderRange{}, options);
    const QString title = details.title.isEmpty() ? articleTitle(lines) : details.title;
    return printDocument(printer, *rendering.document, details, title);
}

int printRawText(QPrinter &printer, const QStringList &lines, const ProofDetails &details)
{
    QTextDocument document;
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(11);
    document.setDefaultFont(font);
    QTextOption option = document.defaultTextOption();
    // Breaks inside a word when it is wider than the page, so that a long unbroken tag or address
    // is not cut off at the edge.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document.setDefaultTextOption(option);
    document.setPlainText(lines.join(QLatin1Char('\n')));
    const QString title = details.title.isEmpty() ? articleTitle(lines) : details.title;
    return printDocument(printer, document, details, title);
}

PdfExport exportPdf(const QString &path, const QStringList &lines, const ProofDetails &details, bool rawText)
{
    const QFileInfo target(path);
    if (!target.absoluteDir().exists())
        return PdfExport{false, 0, QStringLiteral("The folder %1 does not exist.").arg(target.absolutePath())};
    // It lies in the target's own folder because a rename works only within one file system.
    const QString partial = target.absoluteFilePath() + QStringLiteral(".part");
    int pages = -1;
    {
        // The printer lives only in this block, so it has let go of the file before the size is
        // checked and the file renamed.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(partial);
        printer.setDocName(details.title.isEmpty() ? target.fileName() : details.title);
        pages = rawText ? printRawText(printer, lines, details) : printRendering(printer, lines, details);
    }
    // A page count alone does not prove that a file was written, so the file must also exist and
    // hold something.
    if (pages < 0 || !QFileInfo(partial).isFile() || QFileInfo(partial).size() == 0) {
        QFile::remove(partial);
        return PdfExport{false, 0, QStringLiteral("%1 could not be written.").arg(target.absoluteFilePath())};
    }
    // rename() replaces the earlier file in one step; QFile::rename would refuse it.
    if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(target.absoluteFilePath()).constData()) !=
        0) {
        QFile::remove(partial);
        return PdfExport{false, 0, QStringLiteral("%1 could not be written.").arg(target.absoluteFilePath())};
    }
    return PdfExport{true, pages, {}};
}

} // namespace Preview
