// BVMacCalendarPopovers: where the date fields get the month calendar they open under themselves.
// The detail controls install the real calendars at start-up; without them no calendar opens.
#pragma once

#include "toolkit/BVMacDateChooserDelegate.h"

#include <memory>

namespace platform {
class View;
}

class BVMacCalendarPopovers {
public:
    virtual ~BVMacCalendarPopovers() = default;

    // The content of a field's popover, 180 × 180 points and following its window's size: a
    // month calendar showing `value` (none: the current month, nothing selected) that tells
    // `delegate` (weak) of a pick. Owned by the caller.
    virtual platform::View* createDateChooserContent(const QDateTime& value,
                                                     BVMacDateChooserDelegate* delegate)
        = 0;
    virtual platform::View*
    createDateOnlyChooserContent(const std::optional<EXDateOnly>& value,
                                 BVMacDateOnlyChooserDelegate* delegate)
        = 0;

    // The installed calendars; null until set. Main thread only.
    static BVMacCalendarPopovers* instance();
    static void setInstance(std::unique_ptr<BVMacCalendarPopovers> popovers);
};
