// Standard error plus syslog, or a test's sink; one mutex keeps lines whole across threads.
#include "platform/Log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <syslog.h>

namespace platform {
namespace {

// Passes each line either to the installed sink or to standard error and syslog, never to both,
// with the sink and the output guarded by one mutex.
std::mutex& logMutex()
{
    static std::mutex mutex;
    return mutex;
}

LogSink& currentSink()
{
    static LogSink sink;
    return sink;
}

// Only a prefix at the very start counts, in capitals: "ERROR: x" is LOG_ERR, "error: x" is
// LOG_INFO.
int syslogPriority(const QString& line)
{
    if (line.startsWith(QLatin1String("ERROR: ")))
        return LOG_ERR;
    if (line.startsWith(QLatin1String("WARNING: ")))
        return LOG_WARNING;
    if (line.startsWith(QLatin1String("DEBUG: ")))
        return LOG_DEBUG;
    return LOG_INFO;
}

} // namespace

void log(const QString& line)
{
    std::lock_guard<std::mutex> lock(logMutex());
    if (currentSink()) {
        // The sink runs with the mutex held, and the mutex is not recursive, so a sink must not
        // call log() or setLogSink().
        currentSink()(line);
        return;
    }
    openSystemLog();
    const QByteArray utf8 = line.toUtf8();
    std::fprintf(stderr, "%s\n", utf8.constData());
    syslog(syslogPriority(line), "%s", utf8.constData());
}

void openSystemLog()
{
    static std::once_flag opened;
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

LogSink setLogSink(LogSink sink)
{
    // Waiting for the mutex means no thread is still inside the old sink when this returns.
    std::lock_guard<std::mutex> lock(logMutex());
    LogSink previous = std::move(currentSink());
    currentSink() = std::move(sink);
    return previous;
}

} // namespace platform
