// BVMacCalendarChoosers: the month calendars that the date fields of the toolkit open, installed
// at start-up with install(), and the popover content every calendar popover shares.
#pragma once

#include "toolkit/BVMacCalendarPopovers.h"

class BVMacMonthChooser;

class BVMacCalendarChoosers : public BVMacCalendarPopovers {
public:
    // Makes these the calendars of every date field (BVMacCalendarPopovers::setInstance).
    static void install();

    // `chooser` (taken over, following its container's size) inside a popover view painted in
    // the calendars' header colour; owned by the caller.
    static platform::View* createPopoverContent(BVMacMonthChooser* chooser);

    platform::View* createDateChooserContent(const QDateTime& value,
                                             BVMacDateChooserDelegate* delegate) override;
    platform::View* createDateOnlyChooserContent(const std::optional<EXDateOnly>& value,
                                                 BVMacDateOnlyChooserDelegate* delegate) override;
};
