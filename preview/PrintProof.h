// SPDX-License-Identifier: MIT
// The printed proof of an article: its rendering on a light page, or its raw text, on the pages of
// a printer (the desktop's, or a PDF file), each page headed by the article's title and file name
// and numbered at its foot; the rendering starts a new page at each soft page break. Functions
// that a window calls after its print dialog, and that a test runs offscreen.
#pragma once

#include <QString>
#include <QStringList>

class QPrinter;

namespace Preview {

class ImageCache;

struct ProofDetails {
    QString title;         // the article's title; its header's when empty
    QString fileName;      // as the header shows it
    QString articleFolder; // where its pictures are
    ImageCache *images = nullptr;
};

// The number of pages printed, or -1 when the printer could not be started.
int printRendering(QPrinter &printer, const QStringList &lines, const ProofDetails &details);
int printRawText(QPrinter &printer, const QStringList &lines, const ProofDetails &details);

struct PdfExport {
    bool ok = false;
    int pages = 0;
    QString error; // what went wrong, for the user
};

// Writes the proof to a PDF file: to a temporary file beside it first, which takes the name only
// once it is whole, so that a failure leaves no half-written file and an earlier file as it was.
PdfExport exportPdf(const QString &path, const QStringList &lines, const ProofDetails &details, bool rawText = false);

} // namespace Preview
