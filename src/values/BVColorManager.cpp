/*
 * Holds the shared colour registry and its table from identifier to colour. Installing a manager
 * runs its defineGlobalColors(), where a subclass can fill the table through registerColor.
 */
#include "values/BVColorManager.h"

namespace {

std::shared_ptr<BVColorManager>& sharedManager()
{
    static std::shared_ptr<BVColorManager> manager;
    return manager;
}

} // namespace

BVColorManager* BVColorManager::instance()
{
    return sharedManager().get();
}

void BVColorManager::setInstance(std::shared_ptr<BVColorManager> manager)
{
    // Stored first: the table definition registers through instance().
    sharedManager() = std::move(manager);
    if (BVColorManager* installed = sharedManager().get())
        installed->defineGlobalColors();
}

void BVColorManager::addColorWithIdentifier(const QString&, int, int, int, int) {}

std::shared_ptr<BVColor> BVColorManager::colorWithIdentifier(const QString& identifier) const
{
    // For an unknown identifier value() answers a default-built, hence null, pointer and adds no
    // entry.
    return colorsByIdentifier_.value(identifier);
}

void BVColorManager::defineGlobalColors() {}

void BVColorManager::registerColor(const QString& identifier, std::shared_ptr<BVColor> color)
{
    if (color)
        colorsByIdentifier_.insert(identifier, std::move(color));
}
