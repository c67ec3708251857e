/*
 * Fills the image registry from application images by name and makes tinted copies using colours
 * looked up in the colour registry.
 */
#include "toolkit/BVMacImageManager.h"

#include "toolkit/BVMacColor.h"
#include "toolkit/BVMacImage.h"

#include "values/BVColorManager.h"

void BVMacImageManager::loadImageWithName(const QString& name, const QString& identifier)
{
    // The two strings swap places in this call, and both have the same type, so the compiler would
    // not notice a mix-up. An unknown name registers nothing.
    if (auto image = BVMacImage::imageNamedOnFirstUse(identifier, name))
        registerImage(identifier, std::move(image));
}

std::shared_ptr<BVImage> BVMacImageManager::tintedImageWithName(const QString& name,
                                                                const QString& colorIdentifier)
{
    const auto image = BVMacImage::imageNamed(name);
    if (!image)
        return nullptr;
    const BVColorManager* colors = BVColorManager::instance();
    const auto color = colors ? std::dynamic_pointer_cast<BVMacColor>(
                                    colors->colorWithIdentifier(colorIdentifier))
                              : nullptr;
    // A missing registry, an unknown identifier or another kind of colour all end in an invalid
    // QColor, which gives an untinted copy instead of no image.
    return image->tintedImageWithColor(color ? color->macColor() : QColor());
}
