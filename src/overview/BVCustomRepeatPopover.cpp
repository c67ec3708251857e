// BVCustomRepeatPopover: the installed factory.
#include "overview/BVCustomRepeatPopover.h"

namespace {

// Keeps one factory for the whole process in a function-local static, which setFactory replaces
// and create calls, answering null while it is empty.
BVCustomRepeatPopover::Factory& factory()
{
    static BVCustomRepeatPopover::Factory installed;
    return installed;
}

} // namespace

void BVCustomRepeatPopover::setFactory(Factory maker)
{
    factory() = std::move(maker);
}

std::unique_ptr<BVCustomRepeatPopover> BVCustomRepeatPopover::create()
{
    return factory() ? factory()() : nullptr;
}
