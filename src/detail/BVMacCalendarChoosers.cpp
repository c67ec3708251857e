/*
 * Builds the calendars that open from date fields and wraps each in a popover view painted in the
 * header colour. Both overrides create a chooser, give it its value and delegate, and hand it to
 * createPopoverContent(); the caller owns the view that comes back.
 */
#include "detail/BVMacCalendarChoosers.h"

#include "detail/BVMacDateChooser.h"
#include "detail/BVMacDateOnlyChooser.h"
#include "toolkit/BVMacPopoverView.h"

void BVMacCalendarChoosers::install()
{
    BVMacCalendarPopovers::setInstance(std::make_unique<BVMacCalendarChoosers>());
}

platform::View* BVMacCalendarChoosers::createPopoverContent(BVMacMonthChooser* chooser)
{
    auto* content = new BVMacPopoverView();
    content->setPopoverBackgroundColor(BVMacMonthChooser::headerBackgroundColor());
    chooser->setAutoresizingMask(platform::View::AutoresizeFlexibleWidth
                                 | platform::View::AutoresizeFlexibleHeight);
    content->addSubview(chooser);
    return content;
}

platform::View* BVMacCalendarChoosers::createDateChooserContent(const QDateTime& value,
                                                                BVMacDateChooserDelegate* delegate)
{
    auto* chooser = new BVMacDateChooser();
    // The value goes in before the delegate, so this call attaches no delegate until the initial
    // date is set.
    chooser->setDateValue(value);
    chooser->setDelegate(delegate);
    return createPopoverContent(chooser);
}

platform::View*
BVMacCalendarChoosers::createDateOnlyChooserContent(const std::optional<EXDateOnly>& value,
                                                    BVMacDateOnlyChooserDelegate* delegate)
{
    auto* chooser = new BVMacDateOnlyChooser();
    chooser->setDateOnlyValue(value);
    chooser->setDelegate(delegate);
    return createPopoverContent(chooser);
}
