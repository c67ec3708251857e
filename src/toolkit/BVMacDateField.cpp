// The reading and writing of days lives with the values, where the quick-entry parser reads them
// too; the field keeps its value and its calendar.
#include "toolkit/BVMacDateField.h"

<<<<<<< HEAD
#include "platform/Log.h"
#include "toolkit/BVMacCalendarPopovers.h"
=======
>>>>>>> main
#include "values/EXCalendar.h"
#include "values/EXDateFactory.h"
#include "values/EXDateFieldParser.h"
#include "values/EXLocalizable.h"

#include <QLocale>

BVMacDateField::BVMacDateField(const QRectF& frame)
    : platform::TextField(frame)
{
    setLineBreakMode(LineBreakMode::TruncatingTail);
    setSendsActionOnEndEditing(true);
}

QDateTime BVMacDateField::dateFromString(const QString& text)
{
    return EXDateFieldParser::dateFromString(text);
}

<<<<<<< HEAD
QDateTime BVMacDateField::dateFromCommand(const QString& text)
{
    return EXDateFieldParser::dateFromCommand(text);
=======
QDateTime BVMacDateField::dateValue() const
{
    const QString text = stringValue();
    if (text == shownText_)
        return dateValue_;
    return text.trimmed().isEmpty() ? QDateTime() : dateFromString(text);
>>>>>>> main
}

void BVMacDateField::setDateValue(const QDateTime& date)
{
<<<<<<< HEAD
    if (!date.isValid()) {
        dateValue_ = QDateTime();
        setStringValue(QString());
        return;
    }
    dateValue_ = EXDateFactory::standardizeDate(date, EXCalendar::currentCalendar());
    setStringValue(EXDateFieldParser::displayStringForDate(dateValue_, outputFormat_));
}

void BVMacDateField::setDateStyle(int64_t style)
{
    outputFormat_.setDateStyle(style);
}

QDateTime BVMacDateField::dateValueFromString(const QString& text) const
{
    return EXDateFieldParser::dateFromDisplayString(text, outputFormat_);
}

void BVMacDateField::showDateChooserOverlay()
{
    popover_.open(this, [this](BVMacCalendarPopovers& popovers) {
        return popovers.createDateChooserContent(dateValue_, this);
    });
}

void BVMacDateField::hideDateChooserOverlay()
{
    popover_.hide();
}

bool BVMacDateField::becomeFirstResponder()
{
    if (!platform::TextField::becomeFirstResponder())
        return false;
    setNeedsDisplay();
    showDateChooserOverlay();
    return true;
}

void BVMacDateField::textDidEndEditing()
{
    if (!popover_.isBeingPresented())
        hideDateChooserOverlay();
    setNeedsDisplay();
    platform::TextField::textDidEndEditing();
}

bool BVMacDateField::sendAction()
{
    platform::log(QStringLiteral("[BVMacDateField sendAction:to:]"));
    const QString text = stringValue();
    setDateValue(text.isEmpty() ? QDateTime() : dateValueFromString(text));
    return platform::TextField::sendAction();
}

void BVMacDateField::didChooseDate(BVMacDateChooser*, const QDateTime& date)
{
    platform::log(QStringLiteral("[BVMacDateField dateChooser:didChooseDate:]"));
    hideDateChooserOverlay();
    setDateValue(date);
    sendAction();
=======
    dateValue_ = date.isValid() ? date : QDateTime();
    shownText_ = displayStringForDate(dateValue_);
    setStringValue(shownText_);
}

QString BVMacDateField::displayStringForDate(const QDateTime& date)
{
    if (!date.isValid())
        return QString(QLatin1String(""));
    const EXCalendar calendar = EXCalendar::currentCalendar();
    if (EXDateFactory::isToday(calendar, date))
        return EXLocalizable::localize(QStringLiteral("DateToday"));
    if (EXDateFactory::isTomorrow(calendar, date))
        return EXLocalizable::localize(QStringLiteral("DateTomorrow"));
    return QLocale().toString(date.toLocalTime().date(), QLocale::ShortFormat);
>>>>>>> main
}
