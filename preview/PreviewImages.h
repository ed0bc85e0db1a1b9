// SPDX-License-Identifier: MIT
// The pictures that the preview shows, read with QImageReader on the thread that builds the
// preview, never on the event loop. A file's header is read first, and a picture larger than the
// limits is refused before any pixel is decoded, so that a hostile or huge file costs neither the
// memory nor the time of the program. What is read is kept, scaled to the width it is shown at,
// until the file on disk changes (its time or size), or until the pictures kept grow past their
// limit, when those used longest ago go first.
#pragma once

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QSize>
#include <QString>

namespace Preview {

enum class ImageState : quint8 { Loaded, Missing, TooLarge, Unreadable };

struct LoadedImage {
    ImageState state = ImageState::Missing;
    QImage image;     // scaled to what is shown; null unless loaded
    QSize sourceSize; // as the file's header says, when it could be read
};

struct ImageLimits {
    qint64 maxPixels = 40'000'000; // beyond that the header alone is read
    int allocationLimitMegabytes = 256;
    int maxShownWidth = 1600;
    qsizetype keptBytes = 192 * 1024 * 1024; // beyond that, the pictures used longest ago go
};

// Shared by the threads that build previews; every call is safe from any thread.
class ImageCache
{
public:
    explicit ImageCache(ImageLimits limits = {});

    // The picture of the file, read when it is not kept or has changed on disk.
    LoadedImage image(const QString &absolutePath);
    // Reads of a file that were made rather than taken from what is kept.
    int readCount() const;
    void clear();
    // Bytes of the kept pictures.
    qsizetype memoryUsed() const;

private:
    struct Entry {
        QDateTime modified;
        qint64 size = -1;
        LoadedImage loaded;
        quint64 lastUse = 0;
    };
    void keepWithinLimit();
    LoadedImage read(const QString &absolutePath) const;

    const ImageLimits m_limits;
    mutable QMutex m_mutex;
    QHash<QString, Entry> m_entries;
    int m_reads = 0;
    quint64 m_uses = 0;
    qsizetype m_keptBytes = 0;
};

} // namespace Preview
