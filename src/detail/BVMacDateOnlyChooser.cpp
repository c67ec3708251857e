/*
 * Holds an optional day that the month calendar marks; a chosen day replaces it and goes to the
 * delegate, if there is one.
 */
#include "detail/BVMacDateOnlyChooser.h"

#include "values/EXCalendar.h"

BVMacDateOnlyChooser::BVMacDateOnlyChooser(const QRectF& frame)
    : BVMacMonthChooser(frame)
    , dateOnlyValue_(EXCalendar::currentCalendar().dateOnlyForToday())
{
}

void BVMacDateOnlyChooser::setDateOnlyValue(const std::optional<EXDateOnly>& dateOnly)
{
    dateOnlyValue_ = dateOnly;
    setNeedsDisplay();
}

void BVMacDateOnlyChooser::chooseDay(const EXDateOnly& day)
{
    dateOnlyValue_ = day;
    if (BVMacDateOnlyChooserDelegate* delegate = delegate_.get())
        delegate->didChooseDateOnly(this, dateOnlyValue_);
}

QStringList BVMacDateOnlyChooser::weekdayInitials() const
{
    // The initials are used uncut, so a narrow name of two characters stays whole.
    return EXCalendar::currentCalendar().createWeekdayInitials();
}
