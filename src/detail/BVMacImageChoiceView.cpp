#include "detail/BVMacImageChoiceView.h"

#include "toolkit/BVMacImage.h"

void BVMacImageChoiceView::setChoiceIndexPath(const std::optional<BVIndexPath>& path)
{
    storeChoiceIndexPath(path);
    if (!choiceSet() || !iconMap())
        return;
    const auto item = choiceSet()->itemAtIndexPath(path);
    setImage(item ? BVMacImageOf(BVImageMapEntry(*iconMap(), item->iconIndex()))
                  : platform::Image());
}

std::optional<BVImageMap> BVMacImageChoiceView::menuIconMap() const
{
    return smallIconMap_ ? smallIconMap_ : iconMap();
}
