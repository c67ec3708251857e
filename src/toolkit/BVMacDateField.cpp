// The reading of typed days lives with the values, where the quick-entry parser reads them too.
#include "toolkit/BVMacDateField.h"

#include "values/EXCalendar.h"
#include "values/EXDateFactory.h"
#include "values/EXDateFieldParser.h"
#include "values/EXLocalizable.h"

#include <QLocale>

QDateTime BVMacDateField::dateFromString(const QString& text)
{
    return EXDateFieldParser::dateFromString(text);
}

QDateTime BVMacDateField::dateValue() const
{
    const QString text = stringValue();
    if (text == shownText_)
        return dateValue_;
    return text.trimmed().isEmpty() ? QDateTime() : dateFromString(text);
}

void BVMacDateField::setDateValue(const QDateTime& date)
{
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
}
