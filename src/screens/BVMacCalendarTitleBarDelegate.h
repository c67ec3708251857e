// BVMacCalendarTitleBarDelegate: told of the Calendar title bar's previous, Today and next
// buttons.
#pragma once

class BVMacCalendarTitleBar;

class BVMacCalendarTitleBarDelegate {
public:
    virtual ~BVMacCalendarTitleBarDelegate() = default;
    virtual void calendarTitleBarDidSelectPreviousButton(BVMacCalendarTitleBar* bar) = 0;
    virtual void calendarTitleBarDidSelectTodayButton(BVMacCalendarTitleBar* bar) = 0;
    virtual void calendarTitleBarDidSelectNextButton(BVMacCalendarTitleBar* bar) = 0;
};
