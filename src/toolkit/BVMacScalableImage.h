// BVMacScalableImage: a nine-slice image that renders each size it is drawn at once (at 1x and
// 2x) and then draws the cached rendering; it keeps the renderings of up to ten sizes.
#pragma once

#include "toolkit/BVMacImage.h"

#include <QCache>

#include <cstdint>

class BVMacScalableImage : public BVMacImage {
public:
    // The centre rectangle is in the image's points with the origin at its bottom-left.
    BVMacScalableImage(const QString& identifier, const platform::Image& macImage,
                       const QRectF& centerRect);

    QRectF centerRect() const { return centerRect_; }

    // The cache key of a size: whole width × 32768 + whole height, halves rounded away from
    // zero, so sizes that round alike share one rendering.
    static int64_t cacheKeyForSize(const QSizeF& size);

    // Draws the image stretched to the rectangle's size, rendering that size on first use. A
    // rectangle below one point on a side draws nothing and caches nothing.
    void drawInRect(QPainter& painter, const QRectF& rect, QPainter::CompositionMode operation,
                    double fraction) const override;

    // For tests: whether a rendering of that size is cached, and how many renderings were made.
    bool hasCachedRenderingForSize(const QSizeF& size) const;
    int64_t renderCount() const { return renderCount_; }

    static constexpr int kCacheLimit = 10;

private:
    const QRectF centerRect_;
    mutable QCache<int64_t, platform::Image> scaledImageCache_;
    mutable int64_t renderCount_ = 0;
};
