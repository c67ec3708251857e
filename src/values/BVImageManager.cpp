/*
 * Holds the shared image registry and its table from identifier to image. Loading and tinting have
 * no effect in this base class; a subclass stores what it loads through registerImage. Unlike the
 * colour registry, installing a manager here calls nothing on it.
 */
#include "values/BVImageManager.h"

namespace {

std::shared_ptr<BVImageManager>& sharedManager()
{
    static std::shared_ptr<BVImageManager> manager;
    return manager;
}

} // namespace

BVImageManager* BVImageManager::instance()
{
    return sharedManager().get();
}

void BVImageManager::setInstance(std::shared_ptr<BVImageManager> manager)
{
    sharedManager() = std::move(manager);
}

void BVImageManager::loadImageWithName(const QString&, const QString&) {}

std::shared_ptr<BVImage> BVImageManager::imageWithIdentifier(const QString& identifier) const
{
    return imagesByIdentifier_.value(identifier);
}

void BVImageManager::registerImage(const QString& identifier, std::shared_ptr<BVImage> image)
{
    if (image)
        imagesByIdentifier_.insert(identifier, std::move(image));
}

std::shared_ptr<BVImage> BVImageManager::tintedImageWithName(const QString&, const QString&)
{
    return nullptr;
}
