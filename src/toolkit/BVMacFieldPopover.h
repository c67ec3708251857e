// BVMacFieldPopover: the calendar popover of a date field, which opens under the field without
// taking the keyboard (the field goes on being edited) and closes only when the field says so.
#pragma once

#include "platform/PopoverWindow.h"

#include <QPointer>

#include <functional>

class BVMacCalendarPopovers;

namespace platform {
class TextField;
}

class BVMacFieldPopover {
public:
    // `didClose` runs whenever the popover closes, whoever closed it.
    explicit BVMacFieldPopover(std::function<void()> didClose = {})
        : didClose_(std::move(didClose))
    {
    }
    // Closes the popover.
    ~BVMacFieldPopover();
    BVMacFieldPopover(const BVMacFieldPopover&) = delete;
    BVMacFieldPopover& operator=(const BVMacFieldPopover&) = delete;

    bool exists() const { return popover_ != nullptr; }
    // True only while show() runs, so an edit that the opening ends does not close it again.
    bool isBeingPresented() const { return presenting_; }
    platform::PopoverWindow* window() const { return popover_; }

    // Unless a popover exists, shows the calendar that makeContent makes of the installed
    // calendars (none when none are installed) in a 180 × 180 popover under the field's frame.
    // Then makes the field its window's first responder unless it is being edited.
    void open(platform::TextField* field,
              const std::function<platform::View*(BVMacCalendarPopovers&)>& makeContent);
    // Closes a shown popover and drops it; nothing when there is none.
    void hide();

private:
    void show(platform::View* content, platform::TextField* field);
    void dropPopover();

    std::function<void()> didClose_;
    QPointer<platform::PopoverWindow> popover_;
    bool presenting_ = false;
};
