/*
 * Opens a month calendar for a day without time and carries the pick back: the calendar calls
 * didChooseDateOnly(), which stores the day, tells the delegate and hides the popover.
 */
#include "detail/BVMacDateOnlyChooserController.h"

#include "detail/BVMacCalendarChoosers.h"
#include "detail/BVMacDateOnlyChooser.h"

void BVMacDateOnlyChooserController::showDateOnlyChooserPopoverRelativeToRect(const QRectF& rect,
                                                                              platform::View* view)
{
    if (popover())
        return;
    auto* chooser = new BVMacDateOnlyChooser();
    // The value and the delegate are set before the popover shows, so the calendar opens on the
    // stored day and its first click is heard.
    chooser->setDateOnlyValue(dateOnlyValue_);
    chooser->setDelegate(this);
    showPopover(BVMacCalendarChoosers::createPopoverContent(chooser), rect, view);
}

void BVMacDateOnlyChooserController::didChooseDateOnly(
    BVMacDateOnlyChooser*, const std::optional<EXDateOnly>& dateOnlyValue)
{
    dateOnlyValue_ = dateOnlyValue;
    if (BVMacDateOnlyChooserControllerDelegate* d = delegate_.get())
        d->dateOnlyChooserControllerDidChooseDateOnly(this);
    hidePopover();
}

void BVMacDateOnlyChooserController::popoverDidClose()
{
    if (BVMacDateOnlyChooserControllerDelegate* d = delegate_.get())
        d->dateOnlyChooserControllerDidClose(this);
}
