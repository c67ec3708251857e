// Timestamps through ICU: one shared formatter while one logger uses this formatter, one per
// thread when several loggers (on several queues) may format at once.
#include "log/NXDispatchQueueLogFormatter.h"

#include "log/NXLogMessage.h"

#include "core/GlobalQueue.h"
#include "core/MainQueue.h"
#include "values/EXICU.h"

#include <unicode/smpdtfmt.h>

#include <cstring>

namespace {

// Builds each log line from a date, a bracketed label and the message text. The label passes
// through a replacement table, guarded by a mutex, and then the length limits. Loggers report
// being attached and detached, and that count picks the date formatter, because an ICU
// SimpleDateFormat must not be used by two threads at once. If ICU cannot create one, the date is
// null and the line begins with the bracketed part.
std::unique_ptr<icu::SimpleDateFormat> createDateFormatter()
{
    UErrorCode status = U_ZERO_ERROR;
    auto formatter = std::make_unique<icu::SimpleDateFormat>(
        icu::UnicodeString("yyyy-MM-dd HH:mm:ss:SSS"), icu::Locale::getDefault(), status);
    if (U_FAILURE(status))
        return nullptr;
    return formatter;
}

// Compares the characters, not the pointers. The pool's label does not identify a particular
// queue, so the caller prefers the thread's name.
bool isSharedPoolLabel(const char* label)
{
    return std::strcmp(label, platform::GlobalQueue::labelText()) == 0;
}

} // namespace

NXDispatchQueueLogFormatter::NXDispatchQueueLogFormatter()
{
    replacements_.insert(QString::fromLatin1(platform::MainQueue::labelText()),
                         QStringLiteral("main"));
}

NXDispatchQueueLogFormatter::~NXDispatchQueueLogFormatter() = default;

QString NXDispatchQueueLogFormatter::replacementStringForQueueLabel(const QString& label) const
{
    std::lock_guard<std::mutex> lock(lock_);
    return replacements_.value(label);
}

void NXDispatchQueueLogFormatter::setReplacementString(const QString& replacement,
                                                       const QString& label)
{
    std::lock_guard<std::mutex> lock(lock_);
    // Null and empty differ: an empty, non-null replacement is stored and blanks the label.
    if (replacement.isNull())
        replacements_.remove(label);
    else
        replacements_.insert(label, replacement);
}

QString NXDispatchQueueLogFormatter::stringFromDate(const QDateTime& date)
{
    icu::SimpleDateFormat* formatter;
    if (atomicLoggerCount_.load() > 1) {
        thread_local std::unique_ptr<icu::SimpleDateFormat> perThread = createDateFormatter();
        formatter = perThread.get();
    } else {
        // Created on first use and then kept, since building an ICU formatter is costly compared
        // with using it.
        if (!threadUnsafeDateFormatter_)
            threadUnsafeDateFormatter_ = createDateFormatter();
        formatter = threadUnsafeDateFormatter_.get();
    }
    if (!formatter)
        return QString();
    icu::UnicodeString text;
    formatter->format(EXICU::toUDate(date), text);
    return EXICU::fromUnicodeString(text);
}

QString NXDispatchQueueLogFormatter::queueThreadLabelForLogMessage(
    const NXLogMessage& message) const
{
    QString label;
    const char* queueLabel = message.queueLabel();
    if (queueLabel && !isSharedPoolLabel(queueLabel))
        label = QString::fromUtf8(queueLabel);
    else if (!message.threadName().isEmpty())
        label = message.threadName();

    if (!label.isEmpty()) {
        const QString replacement = replacementStringForQueueLabel(label);
        // The lookup yields null when the label has no entry, so the label stays. Thread ids, used
        // only when no name was found, are not looked up.
        if (!replacement.isNull())
            label = replacement;
    } else {
        label = message.threadID();
    }
    const unsigned maxLength = maxQueueLength_;
    const unsigned minLength = minQueueLength_;
    // Equal limits give a fixed-width column: with both at 6, "network" is cut to "networ" and
    // "main" gets two blanks.
    if (maxLength > 0 && unsigned(label.size()) > maxLength)
        return label.left(qsizetype(maxLength));
    if (unsigned(label.size()) < minLength)
        return label + QString(qsizetype(minLength) - label.size(), QLatin1Char(' '));
    return label;
}

QString NXDispatchQueueLogFormatter::formatLogMessage(const NXLogMessage& message)
{
    return stringFromDate(message.timestamp()) + QStringLiteral(" [")
           + queueThreadLabelForLogMessage(message) + QStringLiteral("] ") + message.logMsg();
}

void NXDispatchQueueLogFormatter::didAddToLogger(NXLogger*) { ++atomicLoggerCount_; }

void NXDispatchQueueLogFormatter::willRemoveFromLogger(NXLogger*) { --atomicLoggerCount_; }
