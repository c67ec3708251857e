// BVDateChooserPopover: the installed factory.
#include "overview/BVDateChooserPopover.h"

namespace {

// Holds the single chooser factory in a static made at first use; setFactory overwrites it and
// create calls it unless it is empty.
BVDateChooserPopover::Factory& factory()
{
    static BVDateChooserPopover::Factory installed;
    return installed;
}

} // namespace

void BVDateChooserPopover::setFactory(Factory maker)
{
    factory() = std::move(maker);
}

std::unique_ptr<BVDateChooserPopover> BVDateChooserPopover::create()
{
    return factory() ? factory()() : nullptr;
}
