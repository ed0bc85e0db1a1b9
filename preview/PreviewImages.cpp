// SPDX-License-Identifier: MIT
#include "PreviewImages.h"

#include <QFileInfo>
#include <QImageReader>
#include <QMutexLocker>

namespace Preview {

ImageCache::ImageCache(ImageLimits limits) : m_limits(limits) {}

LoadedImage ImageCache::image(const QString &absolutePath)
{
    const QFileInfo info(absolutePath);
    if (!info.isFile())
        return LoadedImage{ImageState::Missing, {}, {}};
    const QDateTime modified = info.lastModified();
    const qint64 size = info.size();
    {
        const QMutexLocker lock(&m_mutex);
        const auto found = m_entries.constFind(absolutePath);
        if (found != m_entries.constEnd() && found->modified == modified && found->size == size)
            return found->loaded;
    }
    // Read without the lock, so that one large picture does not hold up the others.
    const LoadedImage loaded = read(absolutePath);
    const QMutexLocker lock(&m_mutex);
    ++m_reads;
    m_entries.insert(absolutePath, Entry{modified, size, loaded});
    return loaded;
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
        reader.setScaledSize(QSize(m_limits.maxShownWidth,
                                   std::max(1, int(qint64(size.height()) * m_limits.maxShownWidth / size.width()))));
    }
    QImage image = reader.read();
    if (image.isNull())
        return LoadedImage{ImageState::Unreadable, {}, size};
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
}

qsizetype ImageCache::memoryUsed() const
{
    const QMutexLocker lock(&m_mutex);
    qsizetype bytes = 0;
    for (const Entry &entry : m_entries)
        bytes += entry.loaded.image.sizeInBytes();
    return bytes;
}

} // namespace Preview
