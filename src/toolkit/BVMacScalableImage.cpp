/*
 * Draws a stretchable image by rendering it for a size and reusing that rendering from a bounded
 * cache. drawInRect looks up the rounded size, renders on a miss and paints the result. Sizes the
 * cache has evicted are rendered again when next drawn.
 */
#include "toolkit/BVMacScalableImage.h"

#include <cmath>

BVMacScalableImage::BVMacScalableImage(const QString& identifier,
                                       const platform::Image& macImage, const QRectF& centerRect)
    : BVMacImage(identifier, macImage)
    , centerRect_(centerRect)
    , scaledImageCache_(kCacheLimit)
{
}

int64_t BVMacScalableImage::cacheKeyForSize(const QSizeF& size)
{
    // A size of 100 x 20 gives 3276820, and 100.4 x 20 shares that entry. Keys stay distinct while
    // heights are below 32768.
    return int64_t(std::llround(size.width())) * 32768 + int64_t(std::llround(size.height()));
}

void BVMacScalableImage::drawInRect(QPainter& painter, const QRectF& rect,
                                    QPainter::CompositionMode operation, double fraction) const
{
    const int64_t key = cacheKeyForSize(rect.size());
    platform::Image* rendering = scaledImageCache_.object(key);
    if (!rendering) {
        platform::Image made = createScaledImageFromScale9Image(macImage(), centerRect_,
                                                                rect.size());
        // A failed rendering draws nothing and is not cached, so the next draw tries again.
        if (made.isNull())
            return;
        ++renderCount_;
        rendering = new platform::Image(std::move(made));
        // QCache takes the rendering and deletes it when it evicts it.
        if (!scaledImageCache_.insert(key, rendering, 1))
            return;
    }
    rendering->drawInRect(painter, rect, operation, fraction);
}

bool BVMacScalableImage::hasCachedRenderingForSize(const QSizeF& size) const
{
    return scaledImageCache_.contains(cacheKeyForSize(size));
}
