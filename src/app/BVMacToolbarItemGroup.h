// BVMacToolbarItemGroup: a toolbar item made of several: the items of a group action's
// sub-actions, shown as the segments of one segmented control.
#pragma once

#include "app/BVMacToolbarItem.h"

#include <vector>

class BVMacSegmentedControl;

class BVMacToolbarItemGroup : public BVMacToolbarItem {
    Q_OBJECT

public:
    explicit BVMacToolbarItemGroup(const QString& identifier, QObject* parent = nullptr);
    // The control goes with the group when no toolbar took it.
    ~BVMacToolbarItemGroup() override;

    // The items, one per segment in order; the group owns them.
    const std::vector<BVMacToolbarItem*>& subitems() const { return subitems_; }
    void setSubitems(std::vector<BVMacToolbarItem*> items);
    // The segmented control the group shows (its view); null before one is set.
    BVMacSegmentedControl* control() const;

    // Each segment whose item has a target is enabled with the target's answer for that item.
    void validate() override;

private:
    std::vector<BVMacToolbarItem*> subitems_;
};
