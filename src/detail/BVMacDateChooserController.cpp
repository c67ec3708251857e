/*
 * Opens a month calendar in a popover and passes a pick on: the calendar calls didChooseDate(),
 * which stores the day, tells the delegate and hides the popover; popoverDidClose() then tells of
 * the closing.
 */
#include "detail/BVMacDateChooserController.h"

#include "detail/BVMacCalendarChoosers.h"
#include "detail/BVMacDateChooser.h"

void BVMacDateChooserController::installAsFactory()
{
    BVDateChooserPopover::setFactory([] { return std::make_unique<BVMacDateChooserController>(); });
}

void BVMacDateChooserController::showDateChooserPopoverRelativeToRect(const QRectF& rect,
                                                                      QObject* anchor)
{
    // While a popover is open, its calendar stays as it is.
    if (popover())
        return;
    // An anchor that is no platform view becomes null here, which showPopover() gets as no view.
    auto* view = qobject_cast<platform::View*>(anchor);
    auto* chooser = new BVMacDateChooser();
    chooser->setDateValue(dateValue_);
    chooser->setDelegate(this);
    showPopover(BVMacCalendarChoosers::createPopoverContent(chooser), rect, view);
}

void BVMacDateChooserController::didChooseDate(BVMacDateChooser*, const QDateTime& dateValue)
{
    dateValue_ = dateValue;
    if (BVMacDateChooserControllerDelegate* d = delegate_.get())
        d->dateChooserControllerDidChooseDate(this);
    hidePopover();
}

void BVMacDateChooserController::popoverDidClose()
{
    if (BVMacDateChooserControllerDelegate* d = delegate_.get())
        d->dateChooserControllerDidClose(this);
}
