// BVAction: validation defaults and the hand-over of a segment's click to its sub-action.
#include "overview/BVAction.h"

BVAction::BVAction(const QString& identifier, int64_t index)
    : identifier_(identifier), index_(index)
{
}

bool BVAction::validateToolbarItem(QObject*)
{
    return validate();
}

bool BVAction::validateMenuItem(QObject*)
{
    return validate();
}

void BVAction::actionInvoked(QObject* sender)
{
    if (subActions_.empty())
        return;
    const auto* control = dynamic_cast<const BVSegmentedControl*>(sender);
    if (!control)
        return;
    const int64_t segment = control->selectedSegment();
    // A segment the action has no sub-action for invokes nothing, as no segment does.
    if (segment < 0 || segment >= int64_t(subActions_.size()))
        return;
    subActions_[size_t(segment)]->actionInvoked(sender);
}
