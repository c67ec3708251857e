#include "toolkit/BVMacImageManager.h"

#include "toolkit/BVMacImage.h"

void BVMacImageManager::loadImageWithName(const QString& name, const QString& identifier)
{
    const platform::Image image = platform::Image::named(name);
    if (!image.isNull())
        registerImage(identifier, std::make_shared<BVMacImage>(identifier, image));
}
