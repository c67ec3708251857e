/*
 * Keeps the one installed calendar factory in a function-local static, which exists from its first
 * use on.
 */
#include "toolkit/BVMacCalendarPopovers.h"

namespace {
std::unique_ptr<BVMacCalendarPopovers>& installed()
{
    static std::unique_ptr<BVMacCalendarPopovers> popovers;
    return popovers;
}
} // namespace

BVMacCalendarPopovers* BVMacCalendarPopovers::instance()
{
    return installed().get();
}

void BVMacCalendarPopovers::setInstance(std::unique_ptr<BVMacCalendarPopovers> popovers)
{
    // Destroys the previously installed object, so pointers obtained from instance() before end
    // here.
    installed() = std::move(popovers);
}
