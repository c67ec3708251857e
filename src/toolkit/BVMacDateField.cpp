// The reading and writing of days lives with the values, where the quick-entry parser reads them
// too; the field keeps its value and its calendar.
#include "toolkit/BVMacDateField.h"

#include "core/Log.h"
#include "toolkit/BVMacCalendarPopovers.h"
#include "values/EXCalendar.h"
#include "values/EXDateFactory.h"
#include "values/EXDateFieldParser.h"
#include "values/EXLocalizable.h"

#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <memory>
#include <string>
#include <vector>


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

QDateTime BVMacDateField::dateFromCommand(const QString& text)
{
    return EXDateFieldParser::dateFromCommand(text);
}

QDateTime BVMacDateField::dateValue() const
{
    const QString text = stringValue();
    // Untouched text must not be read again, because a word for a near day changes its meaning
    // with time. A word written for Monday could name another day when read on Tuesday; the stored
    // value stays Monday.
    if (text == shownText_)
        return dateValue_;
    if (text.trimmed().isEmpty())
        return QDateTime();
    // The typed day is returned but not stored; sendAction does the storing.
    const QDateTime typed = dateValueFromString(text);
    return typed.isValid() ? typed : dateValue_;
}

namespace {

// The value a field keeps for a day: its 08:00.
QDateTime standardized(const QDateTime& date)
{
    return date.isValid() ? EXDateFactory::standardizeDate(date, EXCalendar::currentCalendar())
                          : QDateTime();
}

} // namespace

void BVMacDateField::setDateValue(const QDateTime& date)
{
    dateValue_ = standardized(date);
    // Text and value are set as a pair: dateValue() and hasUnreadText() compare the field's text
    // with shownText_ to tell whether someone has typed since.
    shownText_ = EXDateFieldParser::displayStringForDate(dateValue_, outputFormat_);
    setStringValue(shownText_);
}

QString BVMacDateField::displayStringForDate(const QDateTime& date)
{
    return EXDateFieldParser::displayStringForDate(date, EXDateStyleFormat());
}

QString BVMacDateField::shownTextForDate(const QDateTime& date)
{
    // An invalid date has no day to build a key from, so it bypasses the stored texts.
    if (!date.isValid())
        return displayStringForDate(date);
    // A list's rows share a few days, and ICU takes a while to write one: each is written once
    // for as long as the day it is today, the zone, the locale and the words stay.
    struct Key {
        // Instant and UTC offset together fix the local date and time. Today is part of the key
        // because the words depend on it, so yesterday's entries no longer match after midnight.
        qint64 day;
        int dayOffset;
        qint64 today;
        int todayOffset;
        std::string locale;
        icu::UnicodeString zone;
        QString todayWord;
        bool operator==(const Key& other) const
        {
            return day == other.day && dayOffset == other.dayOffset && today == other.today
                && todayOffset == other.todayOffset && locale == other.locale
                && zone == other.zone && todayWord == other.todayWord;
        }
    };
    struct Written {
        Key key;
        QString text;
    };
    // Each thread has its own list, so no lock is needed.
    thread_local std::vector<Written> written;
    const EXCalendar calendar = EXCalendar::currentCalendar();
    // Brought to 08:00 before the lookup, so 09:00 and 17:00 of one day share an entry.
    const QDateTime day = EXDateFactory::standardizeDate(date, calendar);
    const QDateTime today = EXDateFactory::today(calendar);
    icu::UnicodeString zone;
    // createDefault() hands over ownership, hence the unique_ptr; on null the zone name stays
    // empty.
    if (const std::unique_ptr<icu::TimeZone> defaultZone(icu::TimeZone::createDefault());
        defaultZone)
        defaultZone->getID(zone);
    Key key {day.toMSecsSinceEpoch(),
             day.offsetFromUtc(),
             today.toMSecsSinceEpoch(),
             today.offsetFromUtc(),
             icu::Locale::getDefault().getName(),
             zone,
             EXLocalizable::localize(QStringLiteral("DateToday"))};
    for (const Written& known : written)
        if (known.key == key)
            return known.text;
    // Bounds the linear search: when 32 texts are held, the next new key empties the list and
    // starts it again with one entry. Outdated days go the same way.
    if (written.size() >= 32)
        written.clear();
    written.push_back({std::move(key), displayStringForDate(day)});
    return written.back().text;
}

void BVMacDateField::setDateStyle(int64_t style)
{
    // Text already shown stays as it is; the new style appears with the next setDateValue().
    outputFormat_.setDateStyle(style);
}

QDateTime BVMacDateField::dateValueFromString(const QString& text) const
{
    return EXDateFieldParser::dateFromDisplayString(text, outputFormat_);
}

void BVMacDateField::showDateChooserOverlay()
{
    popover_.open(this, [this](BVMacCalendarPopovers& popovers) {
        // The calendar is handed the stored day, not text still being typed, and reports its pick
        // to this field through didChooseDate.
        return popovers.createDateChooserContent(dateValue_, this);
    });
}

void BVMacDateField::hideDateChooserOverlay()
{
    popover_.hide();
}

bool BVMacDateField::becomeFirstResponder()
{
    // If the base refuses the focus, no calendar opens.
    if (!platform::TextField::becomeFirstResponder())
        return false;
    setNeedsDisplay();
    showDateChooserOverlay();
    return true;
}

void BVMacDateField::textDidEndEditing()
{
    // Opening the calendar can itself end an edit; hiding it at that moment would undo the
    // opening.
    if (!popover_.isBeingPresented())
        hideDateChooserOverlay();
    setNeedsDisplay();
    // Last, because ending the edit can send the action, and the calendar is dealt with before
    // handlers run.
    platform::TextField::textDidEndEditing();
}

bool BVMacDateField::sendAction()
{
    platform::log(QStringLiteral("[BVMacDateField sendAction:to:]"));
    const QString text = stringValue();
    if (text.trimmed().isEmpty()) {
        setDateValue(QDateTime());
    } else if (const QDateTime typed = dateValueFromString(text); typed.isValid()) {
        setDateValue(typed);
    } else {
        // A typo must not erase the day the task had: the field shows that day again.
        setDateValue(dateValue_);
        refuseTypedText();
    }
    // Sent in all three cases, after value and text agree again, so handlers read a settled day.
    return platform::TextField::sendAction();
}

void BVMacDateField::didChooseDate(BVMacDateChooser*, const QDateTime& date)
{
    platform::log(QStringLiteral("[BVMacDateField dateChooser:didChooseDate:]"));
    hideDateChooserOverlay();
    // Must come before sendAction(), which reads the day back from the text. The shown text
    // therefore has to parse to the day it was written for.
    setDateValue(date);
    sendAction();
}
