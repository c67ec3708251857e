// Log file lines through one ICU date formatter.
#include "log/NXLogFileFormatterDefault.h"

#include "log/NXLogMessage.h"

#include "values/EXICU.h"

#include <unicode/smpdtfmt.h>

// Turns a message into a line of timestamp, two spaces and text, using the formatter passed in or
// one built for the default locale. If building fails the formatter stays null, and lines carry an
// empty timestamp.
NXLogFileFormatterDefault::NXLogFileFormatterDefault(std::unique_ptr<icu::DateFormat> dateFormatter)
    : dateFormatter_(std::move(dateFormatter))
{
    if (!dateFormatter_) {
        UErrorCode status = U_ZERO_ERROR;
        auto formatter = std::make_unique<icu::SimpleDateFormat>(
            icu::UnicodeString("yyyy/MM/dd HH:mm:ss:SSS"), icu::Locale::getDefault(), status);
        if (U_SUCCESS(status))
            dateFormatter_ = std::move(formatter);
    }
}

NXLogFileFormatterDefault::~NXLogFileFormatterDefault() = default;

QString NXLogFileFormatterDefault::formatLogMessage(const NXLogMessage& message)
{
    icu::UnicodeString date;
    {
        // Only the ICU call needs the lock; the line is joined outside it.
        std::lock_guard<std::mutex> lock(mutex_);
        if (dateFormatter_)
            dateFormatter_->format(EXICU::toUDate(message.timestamp()), date);
    }
    return EXICU::fromUnicodeString(date) + QStringLiteral("  ") + message.logMsg();
}
