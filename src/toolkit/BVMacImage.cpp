/*
 * Wraps a platform image that is either handed over ready or loaded by name at the first call of
 * macImage(). Drawing, tinting and slicing go through that accessor and not the member, since the
 * member is still null before the first load. The two free functions at the end lead from a
 * registry entry or identifier to the platform image, with a null image as the answer when there
 * is none.
 */
#include "toolkit/BVMacImage.h"

#include "toolkit/BVMacScalableImage.h"
#include "values/BVImageManager.h"

BVMacImage::BVMacImage(const QString& identifier, const platform::Image& macImage)
    : BVImage(identifier)
    , macImage_(macImage)
{
}

BVMacImage::BVMacImage(const QString& identifier, const QString& name, OnFirstUse)
    : BVImage(identifier)
    , name_(name)
{
}

std::shared_ptr<BVMacImage> BVMacImage::imageNamedOnFirstUse(const QString& identifier,
                                                             const QString& name)
{
    // Tested up front, as the caller can then be told of a missing name by a null pointer; the
    // load itself comes later, when the object is already registered.
    if (!platform::Image::hasNamed(name))
        return nullptr;
    // make_shared constructs from outside the class, which is why the tagged constructor has to be
    // public.
    return std::make_shared<BVMacImage>(identifier, name, OnFirstUse());
}

const platform::Image& BVMacImage::macImage() const
{
    // A null name means that the constructor already set the image. Otherwise call_once lets one
    // thread load while others asking at the same time wait; the member is not written after that,
    // so the returned reference stays valid to read. A load that yields a null image counts as
    // done and is not tried again.
    if (!name_.isNull())
        std::call_once(loaded_, [this] { macImage_ = platform::Image::named(name_); });
    return macImage_;
}

std::shared_ptr<BVMacImage> BVMacImage::imageNamed(const QString& name)
{
    const platform::Image image = platform::Image::named(name);
    // Loads at once, unlike imageNamedOnFirstUse(), so a failed load already shows here as a null
    // pointer.
    return image.isNull() ? nullptr : std::make_shared<BVMacImage>(QString(), image);
}

void BVMacImage::drawInRect(QPainter& painter, const QRectF& rect,
                            QPainter::CompositionMode operation, double fraction) const
{
    macImage().drawInRect(painter, rect, operation, fraction);
}

std::shared_ptr<BVMacImage> BVMacImage::tintedImageWithColor(const QColor& color) const
{
    return std::make_shared<BVMacImage>(QString(), macImage().tinted(color));
}

std::shared_ptr<BVMacScalableImage> BVMacImage::scalableImageWithCenterRect(
    const QRectF& centerRect) const
{
    return std::make_shared<BVMacScalableImage>(QString(), macImage(), centerRect);
}

void BVMacImage::drawScale9Image(QPainter& painter, const platform::Image& image,
                                 const QRectF& centerRect, const QRectF& frame)
{
    platform::Image::drawNinePart(painter, image, centerRect, frame);
}

platform::Image BVMacImage::createScaledImageFromScale9Image(const platform::Image& image,
                                                             const QRectF& centerRect,
                                                             const QSizeF& size)
{
    return platform::Image::renderNinePart(image, centerRect, size);
}

platform::Image BVMacImageOf(const std::shared_ptr<BVImage>& image)
{
    // The cast gives null both for a null entry and for another kind of image, so one test covers
    // both.
    auto mac = std::dynamic_pointer_cast<BVMacImage>(image);
    return mac ? mac->macImage() : platform::Image();
}

platform::Image BVMacImageNamed(const QString& identifier)
{
    const BVImageManager* images = BVImageManager::instance();
    // Covers the time when no registry is installed.
    return images ? BVMacImageOf(images->imageWithIdentifier(identifier)) : platform::Image();
}
