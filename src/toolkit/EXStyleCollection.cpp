/*
 * Keeps styles and image maps by name and answers lookups for them. The static lookups
 * EXStyle::styleNamed and EXImageMap::imageMapNamed go through the default collection, so they
 * answer null until setDefaultCollection has installed one.
 */
#include "toolkit/EXStyleCollection.h"

namespace {

std::shared_ptr<EXStyleCollection>& sharedCollection()
{
    // Built on the first call, so it can be used even while other files' static objects are being
    // initialised.
    static std::shared_ptr<EXStyleCollection> collection;
    return collection;
}

} // namespace

EXStyleCollection* EXStyleCollection::defaultCollection()
{
    return sharedCollection().get();
}

void EXStyleCollection::setDefaultCollection(std::shared_ptr<EXStyleCollection> collection)
{
    sharedCollection() = std::move(collection);
}

void EXStyleCollection::addStyle(std::shared_ptr<EXStyle> style)
{
    // The key is the name held at this moment; a style renamed later is still found under its old
    // name.
    if (style && !style->name().isEmpty())
        styles_.insert(style->name(), std::move(style));
}

std::shared_ptr<EXStyle> EXStyleCollection::styleWithName(const QString& name) const
{
    return styles_.value(name);
}

void EXStyleCollection::addImageMap(std::shared_ptr<EXImageMap> map)
{
    if (map && !map->name().isEmpty())
        imageMaps_.insert(map->name(), std::move(map));
}

std::shared_ptr<EXImageMap> EXStyleCollection::imageMapWithName(const QString& name) const
{
    return imageMaps_.value(name);
}

std::shared_ptr<EXStyle> EXStyle::styleNamed(const QString& name)
{
    const EXStyleCollection* collection = EXStyleCollection::defaultCollection();
    return collection ? collection->styleWithName(name) : nullptr;
}

std::shared_ptr<EXImageMap> EXImageMap::imageMapNamed(const QString& name)
{
    const EXStyleCollection* collection = EXStyleCollection::defaultCollection();
    return collection ? collection->imageMapWithName(name) : nullptr;
}
