// Standard error and the system journal by level, or a test's sink; one mutex keeps lines whole
// across threads.
#include "core/Log.h"
#include "core/LogLevel.h"

#include <QRegularExpression>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <syslog.h>

namespace platform {
namespace {

// Passes each line to an installed sink or, without one, to standard error and the journal by the
// level its text gives. log() does this under one mutex, which the setters also take to swap
// outputs. The mutex is not recursive and is held while a sink or writer runs, so these must not
// call log() or a setter themselves. Verbosity and the sink flag are atomics, so isLogged()
// answers without the lock.
std::mutex& logMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Guarded by logMutex(). An empty function stands for the real output, or for no sink.
struct Outputs {
    LogSink sink;
    StandardErrorWriter standardError;
    JournalWriter journal;
};

Outputs& outputs()
{
    static Outputs o;
    return o;
}

// Mirrors whether outputs().sink is set, for readers that do not hold the mutex.
std::atomic<bool> sinkInstalled {false};

LogLevel verbosityFromEnvironment()
{
    // Trimmed and lowercased, so " Debug " counts as "debug"; an unset or unknown value ends at
    // Warning.
    const QByteArray wanted = qgetenv("BRIVANTA_LOG").trimmed().toLower();
    if (wanted == "trace" || wanted == "debug" || wanted == "all")
        return LogLevel::Trace;
    if (wanted == "info")
        return LogLevel::Info;
    if (wanted == "error")
        return LogLevel::Error;
    return LogLevel::Warning;
}

std::atomic<int>& verbosityValue()
{
    static std::atomic<int> value {int(verbosityFromEnvironment())};
    return value;
}

bool startsWithLevel(const QString& line, qsizetype from, QLatin1String word)
{
    return QStringView(line).mid(from).startsWith(word);
}

} // namespace

LogLevel levelOfLine(const QString& line)
{
    qsizetype from = 0;
    // "[BVMacContainerView applyLayout] WARNING: ..." names its method first.
    if (line.startsWith(QLatin1Char('['))) {
        // For "[A b] WARNING: x" the bracket closes at 4 and the level word is sought from 6.
        // Without "] " the search stays at 0, and the line ends as Trace.
        const qsizetype close = line.indexOf(QLatin1String("] "));
        if (close > 0)
            from = close + 2;
    }
    if (startsWithLevel(line, from, QLatin1String("ERROR: "))
        || startsWithLevel(line, from, QLatin1String("FATAL")))
        return LogLevel::Error;
    if (startsWithLevel(line, from, QLatin1String("WARNING: ")))
        return LogLevel::Warning;
    // Tested at the very start of the line, so "[A b] INFO: x" is Trace.
    if (line.startsWith(QLatin1String("INFO: ")))
        return LogLevel::Info;
    return LogLevel::Trace;
}

QString redactedForJournal(const QString& line)
{
    // A header-like secret runs to the end of the line ("Authorization: Basic abc"); a named
    // value ends at white space or a separator ("password=abc&", "token: abc").
    static const QRegularExpression header(
        QStringLiteral("\\b(authorization|proxy-authorization|cookie|set-cookie)\\s*:\\s*\\S.*$"),
        QRegularExpression::CaseInsensitiveOption);
    // The affixes around the word let "access_token" match too, and a quoted value is taken whole,
    // spaces included. "token=abc&x=1" becomes "token=****&x=1".
    static const QRegularExpression named(
        QStringLiteral("\\b([a-z_-]*(?:password|passwd|passsword|token|secret|cookie|sessionid)"
                       "[a-z_-]*)(\\s*[=:]\\s*)(\"[^\"]*\"|'[^']*'|[^\\s&;,]+)"),
        QRegularExpression::CaseInsensitiveOption);
    QString text = line;
    text.replace(header, QStringLiteral("\\1: ****"));
    text.replace(named, QStringLiteral("\\1\\2****"));
    return text;
}

void log(const QString& line)
{
    std::lock_guard<std::mutex> lock(logMutex());
    Outputs& o = outputs();
    // A sink gets the line as it came, unredacted and at whatever level, and nothing else is
    // written.
    if (o.sink) {
        o.sink(line);
        return;
    }
    const LogLevel level = levelOfLine(line);
    // A higher number is less important: at Warning (1), an Info line (2) is dropped.
    if (int(level) <= verbosityValue().load()) {
        const QByteArray utf8 = line.toUtf8();
        if (o.standardError)
            o.standardError(utf8);
        else
            std::fprintf(stderr, "%s\n", utf8.constData());
    }
    // Independent of verbosity: at verbosity Error a warning skips standard error but still
    // reaches the journal.
    if (level != LogLevel::Error && level != LogLevel::Warning)
        return;
    const int priority = level == LogLevel::Error ? LOG_ERR : LOG_WARNING;
    const QByteArray utf8 = redactedForJournal(line).toUtf8();
    if (o.journal) {
        o.journal(priority, utf8);
        return;
    }
    openSystemLog();
    // The line is passed as an argument, so a percent sign in it is not read as a format.
    syslog(priority, "%s", utf8.constData());
}

void openSystemLog()
{
    static std::once_flag opened;
    // syslog may keep the identity pointer, which a string literal satisfies. The once flag needs
    // no logMutex(), so log() can call this while holding it.
    std::call_once(opened, [] { openlog("brivanta", LOG_PID, LOG_USER); });
}

void logf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const QString line = QString::vasprintf(format, args);
    va_end(args);
    log(line);
}

LogLevel verbosity()
{
    return LogLevel(verbosityValue().load());
}

void setVerbosity(LogLevel level)
{
    verbosityValue().store(int(level));
}

bool isLogged(LogLevel level)
{
    return sinkInstalled.load() || int(level) <= verbosityValue().load();
}

LogSink setLogSink(LogSink sink)
{
    // log() calls the sink under this mutex, so once this returns no thread is still inside the
    // old sink by way of log().
    std::lock_guard<std::mutex> lock(logMutex());
    LogSink previous = std::move(outputs().sink);
    outputs().sink = std::move(sink);
    sinkInstalled.store(bool(outputs().sink));
    return previous;
}

StandardErrorWriter setStandardErrorWriter(StandardErrorWriter writer)
{
    std::lock_guard<std::mutex> lock(logMutex());
    StandardErrorWriter previous = std::move(outputs().standardError);
    outputs().standardError = std::move(writer);
    return previous;
}

JournalWriter setJournalWriter(JournalWriter writer)
{
    std::lock_guard<std::mutex> lock(logMutex());
    JournalWriter previous = std::move(outputs().journal);
    outputs().journal = std::move(writer);
    return previous;
}

} // namespace platform
