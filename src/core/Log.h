// The process-wide log: every line the system reports ("ERROR: ...", "WARNING: ...", "INFO: ...",
// "DEBUG: ...") goes through log(), to a sink, or else by its level (platform/LogLevel.h): errors
// and warnings to standard error and the system journal, the rest only when trace is asked for.
#pragma once

#include "core/LogLevel.h"

#include <QString>

#include <concepts>
#include <functional>

namespace platform {

// Receives each logged line (without a trailing newline). Called on the logging thread.
using LogSink = std::function<void(const QString& line)>;

// Writes one line. Thread-safe.
void log(const QString& line);

// A trace line, written only when trace lines reach anyone (log() would drop it only after its
// text was made): given as a callable, the line is not even built otherwise, which suits lines
// on busy paths that format numbers or names.
inline void trace(const QString& line)
{
    if (isLogged(LogLevel::Trace))
        log(line);
}
template <std::invocable Make>
void trace(Make&& make)
{
    if (isLogged(LogLevel::Trace))
        log(make());
}

// printf-style: the format is the line's own text; %s takes UTF-8 (use qUtf8Printable for QString),
// %d and %ld take int and long as usual.
void logf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Opens the system log under the process's identity ("brivanta", user facility) once; log() does
// this itself. Code that writes to syslog(3) directly calls it first, so that every line carries
// the one identity.
void openSystemLog();

// Installs a sink that receives every line, whatever its level, in place of standard error and
// the journal; an empty sink restores the normal output. Answers the previous sink.
LogSink setLogSink(LogSink sink);

} // namespace platform
