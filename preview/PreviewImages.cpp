// SPDX-License-Identifier: MIT
#include "PreviewImages.h"

#include <QFileInfo>
#include <QImageReader>
#include <QMutexLocker>

namespace Preview {

ImageCache::ImageCache(ImageLimits limits) : m_limits(limits) {}

// The lock is held once to look the picture up and once to store it, so two threads that miss at
// the same moment both read the file, and the later one replaces the other's entry.
LoadedImage ImageCache::image(const QString &absolutePath)
{
    const QFileInfo info(absolutePath);
    if (!info.isFile())
        return LoadedImage{ImageState::Missing, {}, {}};
    // Time and size are taken before the read: a file rewritten during decoding is stored under
    // its old stamp, so the next call reads it again.
    const QDateTime modified = info.lastModified();
    const qint64 size = info.size();
    {
        const QMutexLocker lock(&m_mutex);
        const auto found = m_entries.find(absolutePath);
        if (found != m_entries.end() && found->modified == modified && found->size == size) {
            found->lastUse = ++m_uses;
            return found->loaded;
        }
    }
    // Read without the lock, so that one large picture does not hold up the others.
    const LoadedImage loaded = read(absolutePath);
    const QMutexLocker lock(&m_mutex);
    ++m_reads;
    const auto earlier = m_entries.constFind(absolutePath);
    // The replaced entry's bytes come off first, or m_keptBytes would count the same path twice.
    if (earlier != m_entries.constEnd())
        m_keptBytes -= earlier->loaded.image.sizeInBytes();
    // Refused and unreadable pictures are kept too, with no bytes, so they are not tried again
    // while the entry stands and the file is unchanged.
    m_entries.insert(absolutePath, Entry{modified, size, loaded, ++m_uses});
    m_keptBytes += loaded.image.sizeInBytes();
    keepWithinLimit();
    return loaded;
}

// The caller must hold m_mutex. The last entry stays even when it alone is over the limit.
void ImageCache::keepWithinLimit()
{
    while (m_keptBytes > m_limits.keptBytes && m_entries.size() > 1) {
        auto oldest = m_entries.begin();
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->lastUse < oldest->lastUse)
                oldest = it;
        }
        m_keptBytes -= oldest->loaded.image.sizeInBytes();
        m_entries.erase(oldest);
    }
}

LoadedImage ImageCache::read(const QString &absolutePath) const
{
    QImageReader reader(absolutePath);
    reader.setAllocationLimit(m_limits.allocationLimitMegabytes);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) {
        // A format whose header gives no size is still bounded by the allocation limit.
        if (!reader.canRead())
            return LoadedImage{ImageState::Unreadable, {}, {}};
    } else if (qint64(size.width()) * size.height() > m_limits.maxPixels) {
        return LoadedImage{ImageState::TooLarge, {}, size};
    } else if (size.width() > m_limits.maxShownWidth) {
        // With a limit of 1600, 4000 x 3000 becomes 1600 x 1200; for 10000 x 2 the division gives
        // 0 and the height is held at 1.
        reader.setScaledSize(QSize(m_limits.maxShownWidth,
                                   std::max(1, int(qint64(size.height()) * m_limits.maxShownWidth / size.width()))));
    }
    QImage image = reader.read();
    if (image.isNull())
        return LoadedImage{ImageState::Unreadable, {}, size};
    // The header's size is the one before any rotation: 1200 x 3000 turned on its side passes the
    // check above and comes out 3000 wide.
    if (image.width() > m_limits.maxShownWidth)
        image = image.scaledToWidth(m_limits.maxShownWidth, Qt::SmoothTransformation);
    return LoadedImage{ImageState::Loaded, image, size.isValid() ? size : image.size()};
}

int ImageCache::readCount() const
{
    const QMutexLocker lock(&m_mutex);
    return m_reads;
}

void ImageCache::clear()
{
    const QMutexLocker lock(&m_mutex);
    m_entries.clear();
    m_keptBytes = 0;
}

qsizetype ImageCache::memoryUsed() const
{
    const QMutexLocker lock(&m_mutex);
    return m_keptBytes;
}

} // namespace Preview
