// BVMacImage: a named image that can be drawn: the registry's image value with its platform
// image, and the nine-slice drawing and tinting the interface needs.
#pragma once

#include "platform/Image.h"
#include "values/BVImage.h"

#include <QColor>
#include <QPainter>

#include <memory>
#include <mutex>

class BVMacScalableImage;

class BVMacImage : public BVImage {
public:
    // A null identifier makes an anonymous image.
    BVMacImage(const QString& identifier, const platform::Image& macImage);

    // The application image `name` in a new anonymous BVMacImage; null when there is none.
    static std::shared_ptr<BVMacImage> imageNamed(const QString& name);
    // The application image `name` under `identifier`, drawn from its file only when first
    // asked for: the vocabularies register far more icons than a screen shows, and rendering
    // them all held up the first list. Null when the application has no file of that name.
    static std::shared_ptr<BVMacImage> imageNamedOnFirstUse(const QString& identifier,
                                                            const QString& name);

    // A null image when the file of an image made on first use does not load.
    const platform::Image& macImage() const;

    // Draws the image unscaled from the rectangle's top-left corner, clipped to the rectangle.
    virtual void drawInRect(QPainter& painter, const QRectF& rect,
                            QPainter::CompositionMode operation, double fraction) const;
    // A new anonymous image whose opaque pixels take `color` (transparent ones stay so); an
    // invalid colour gives an untinted copy.
    std::shared_ptr<BVMacImage> tintedImageWithColor(const QColor& color) const;
    // A new anonymous nine-slice image over this image (see drawScale9Image).
    std::shared_ptr<BVMacScalableImage> scalableImageWithCenterRect(const QRectF& centerRect) const;

    // Nine-slice drawing of `image` into `frame`: `centerRect` marks the stretchable centre in
    // the image's points with the origin at its bottom-left; the borders keep their size.
    static void drawScale9Image(QPainter& painter, const platform::Image& image,
                                const QRectF& centerRect, const QRectF& frame);
    // The nine-slice drawing rendered at `size` (1x and 2x); null for a side below one point.
    static platform::Image createScaledImageFromScale9Image(const platform::Image& image,
                                                            const QRectF& centerRect,
                                                            const QSizeF& size);

    // Use imageNamedOnFirstUse.
    struct OnFirstUse {};
    BVMacImage(const QString& identifier, const QString& name, OnFirstUse);

private:
    mutable platform::Image macImage_;
    const QString name_; // null unless the image is drawn on first use
    mutable std::once_flag loaded_;
};

// The drawable image registered under `identifier` in the shared registry, or a null image.
platform::Image BVMacImageNamed(const QString& identifier);
// The drawable image of a registry entry (null entry or another kind of image: a null image).
platform::Image BVMacImageOf(const std::shared_ptr<BVImage>& image);
