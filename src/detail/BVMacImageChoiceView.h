// BVMacImageChoiceView: shows the icon of the chosen item of a choice list (a task row's
// category or priority) and pops the list's menu up on a click.
#pragma once

#include "detail/BVMacChoiceImageView.h"

class BVMacImageChoiceView : public BVMacChoiceImageView {
    Q_OBJECT

public:
    using BVMacChoiceImageView::BVMacChoiceImageView;

    // Smaller icons for the menu; none: the menu uses iconMap.
    const std::optional<BVImageMap>& smallIconMap() const { return smallIconMap_; }
    void setSmallIconMap(std::optional<BVImageMap> map) { smallIconMap_ = std::move(map); }

    // Stores the choice; with both a list and an icon map the view shows the chosen item's icon
    // (none without a choice, an icon index outside the map or an empty slot).
    void setChoiceIndexPath(const std::optional<BVIndexPath>& path) override;
    // The icon such a view shows for `path` of `choices` with `icons` (null without a list or an
    // item there, or for an empty slot).
    static platform::Image imageForChoice(const EXChoiceList* choices, const BVImageMap& icons,
                                          const std::optional<BVIndexPath>& path);

protected:
    std::optional<BVImageMap> menuIconMap() const override;

private:
    std::optional<BVImageMap> smallIconMap_;
};
