/*
 * Ties sub-items to the segments of one control by position: index i in the list is segment i, so
 * setSubitems needs the order in which the segments were set up.
 */
#include "app/BVMacToolbarItemGroup.h"

#include "app/BVMacSegmentedControl.h"

BVMacToolbarItemGroup::BVMacToolbarItemGroup(const QString& identifier, QObject* parent)
    : BVMacToolbarItem(identifier, parent)
{
}

BVMacToolbarItemGroup::~BVMacToolbarItemGroup()
{
    // A control with a parent is left to it; one already destroyed reads as null through the
    // item's QPointer.
    if (QWidget* segments = view(); segments && !segments->parentWidget())
        delete segments;
}

void BVMacToolbarItemGroup::setSubitems(std::vector<BVMacToolbarItem*> items)
{
    for (BVMacToolbarItem* item : items)
        item->setParent(this);
    subitems_ = std::move(items);
}

BVMacSegmentedControl* BVMacToolbarItemGroup::control() const
{
    return qobject_cast<BVMacSegmentedControl*>(view());
}

void BVMacToolbarItemGroup::validate()
{
    BVMacSegmentedControl* segments = control();
    if (!segments) {
        BVMacToolbarItem::validate();
        return;
    }
    for (size_t i = 0; i < subitems_.size(); ++i) {
        BVMacToolbarItem* item = subitems_[i];
        const std::shared_ptr<BVAction> action = item->target();
        // Skipping leaves both the item and its segment in their previous state.
        if (!action)
            continue;
        const bool enabled = action->validateToolbarItem(item);
        item->setEnabled(enabled);
        segments->setEnabled(enabled, int64_t(i));
    }
}
