/*
 * Turns dates into the XML text form and back with one ICU format and one strict calendar, both
 * set up in the constructor. Formatting works on the format's own copy of the calendar, while
 * parsing fills calendar_ and then asks it for the time. Both directions hold the same mutex while
 * they use ICU.
 */
#include "values/EXXMLDateFormatter.h"

#include "values/EXICU.h"

#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

EXXMLDateFormatter& EXXMLDateFormatter::shared()
{
    static EXXMLDateFormatter formatter;
    return formatter;
}

EXXMLDateFormatter::EXXMLDateFormatter()
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale("en_US");
    calendar_ = std::make_unique<icu::GregorianCalendar>(*icu::TimeZone::getGMT(), locale, status);
    format_ = std::make_unique<icu::SimpleDateFormat>(
        icu::UnicodeString(u"yyyy-MM-dd'T'HH:mm:ss'Z'"), locale, status);
    // ICU calls do nothing once status holds a failure, so one check covers both objects. A null
    // format_ then makes both conversions answer null or invalid.
    if (U_FAILURE(status)) {
        format_.reset();
        return;
    }
    calendar_->setLenient(false);
    format_->setCalendar(*calendar_); // a copy for formatting; parsing fills calendar_ itself
    format_->setLenient(false);
}

EXXMLDateFormatter::~EXXMLDateFormatter() = default;

QString EXXMLDateFormatter::stringFromDate(const QDateTime& date) const
{
    if (!date.isValid() || !format_)
        return QString();
    icu::UnicodeString text;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        format_->format(EXICU::toUDate(date), text);
    }
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

QDateTime EXXMLDateFormatter::dateFromString(QStringView text) const
{
    // ICU lets a literal at the very end of a pattern go missing; the "Z" belongs to the form.
    if (!text.endsWith(u'Z') || !format_)
        return QDateTime();
    const icu::UnicodeString source(false, reinterpret_cast<const UChar*>(text.utf16()),
                                    int32_t(text.size()));
    std::lock_guard<std::mutex> lock(mutex_);
    // Fields left from the previous parse would otherwise leak into this one.
    calendar_->clear();
    icu::ParsePosition position(0);
    format_->parse(source, *calendar_, position);
    // Text left over after the pattern, as in "2024-01-02T03:04:05Z Z", is refused here.
    if (position.getErrorIndex() >= 0 || position.getIndex() != source.length())
        return QDateTime();
    UErrorCode status = U_ZERO_ERROR;
    const UDate date = calendar_->getTime(status); // refuses a 13th month or a 30 February
    if (U_FAILURE(status))
        return QDateTime();
    return EXICU::fromUDate(date);
}
