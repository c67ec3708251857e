/*
 * Turns a stored choice path into the icon of the item at that path, and picks the icon map the
 * menu draws with.
 */
#include "detail/BVMacImageChoiceView.h"

#include "toolkit/BVMacImage.h"

void BVMacImageChoiceView::setChoiceIndexPath(const std::optional<BVIndexPath>& path)
{
    storeChoiceIndexPath(path);
    // Without both a list and an icon map the path is still stored, but the image already shown
    // stays.
    if (!choiceSet() || !iconMap())
        return;
    setImage(imageForChoice(choiceSet().get(), *iconMap(), path));
}

platform::Image BVMacImageChoiceView::imageForChoice(const EXChoiceList* choices,
                                                     const BVImageMap& icons,
                                                     const std::optional<BVIndexPath>& path)
{
    const auto item = choices ? choices->itemAtIndexPath(path) : nullptr;
    return item ? BVMacImageOf(BVImageMapEntry(icons, item->iconIndex())) : platform::Image();
}

std::optional<BVImageMap> BVMacImageChoiceView::menuIconMap() const
{
    return smallIconMap_ ? smallIconMap_ : iconMap();
}
