/*
 * Holds a moment whose day the month calendar marks, and turns a chosen day into 08:00 of that day
 * before telling the delegate.
 */
#include "detail/BVMacDateChooser.h"

#include "values/EXCalendar.h"

BVMacDateChooser::BVMacDateChooser(const QRectF& frame)
    : BVMacMonthChooser(frame)
    , dateValue_(EXCalendar::now())
{
}

void BVMacDateChooser::setDateValue(const QDateTime& date)
{
    dateValue_ = date;
    setNeedsDisplay();
}

QDateTime BVMacDateChooser::startDate() const
{
    return EXCalendar::currentCalendar().dateForDateOnly(startDay(), EXTimeOnly(8, 0, 0));
}

std::optional<EXDateOnly> BVMacDateChooser::selectedDay() const
{
    return EXCalendar::currentCalendar().dateOnlyForDate(dateValue_);
}

void BVMacDateChooser::chooseDay(const EXDateOnly& day)
{
    // The value is stored before the delegate is looked up, so it changes without a delegate too.
    dateValue_ = EXCalendar::currentCalendar().dateForDateOnly(day, EXTimeOnly(8, 0, 0));
    if (BVMacDateChooserDelegate* delegate = delegate_.get())
        delegate->didChooseDate(this, dateValue_);
}

QStringList BVMacDateChooser::weekdayInitials() const
{
    QStringList initials;
    // A narrow weekday name can have more than one character, so each is cut to its first.
    for (const QString& initial : EXCalendar::currentCalendar().createWeekdayInitials())
        initials.append(initial.left(1));
    return initials;
}
