// The process-wide log: every line the system reports ("ERROR: ...", "WARNING: ...", "INFO: ...",
// "DEBUG: ...") goes through log(), to a sink, or else by its level (platform/LogLevel.h): errors
// and warnings to standard error and the system journal, the rest only when trace is asked for.
#pragma once

#include <QString>

#include <functional>

namespace platform {

// Receives each logged line (without a trailing newline). Called on the logging thread.
using LogSink = std::function<void(const QString& line)>;

// Writes one line. Thread-safe.
void log(const QString& line);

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
