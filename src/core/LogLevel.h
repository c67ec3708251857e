// The levels of the process-wide log (platform/Log.h) and where each goes: errors and warnings
// to standard error and the system journal; information and trace lines (SQL, layout, tool
// switches, exported XML, sync traffic) to standard error only when the user asks for them
// (BRIVANTA_LOG=trace, or --verbose), never to the journal. A test's sink hears every level.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace platform {

enum class LogLevel {
    Error,   // a failure a user or administrator must see
    Warning, // a refusal or fault that did not stop the work
    Info,    // progress of the work ("INFO: ...")
    Trace,   // everything else: SQL, layout, commands, sync traffic, exported XML
};

// The level a line's text gives it: "ERROR: " (or "FATAL") is an error, "WARNING: " a warning,
// each also after a leading "[Class method] "; "INFO: " information; anything else trace.
LogLevel levelOfLine(const QString& line);

// The least important level that reaches standard error: Warning unless the user asked for more.
// Read once from BRIVANTA_LOG ("trace" or "debug": everything, "info": information too, "error":
// errors only); setVerbosity() overrides it (the --verbose flag sets Trace).
LogLevel verbosity();
void setVerbosity(LogLevel level);

// True when a line of `level` reaches anyone (standard error at the verbosity, or a sink):
// callers that build costly lines (a copy of exported XML) skip the work otherwise.
bool isLogged(LogLevel level);

// The two outputs behind the sink, replaceable so that tests see what would reach them. A
// standard-error writer gets the line's UTF-8 without newline; a journal writer gets a syslog(3)
// priority (LOG_ERR, LOG_WARNING) and the UTF-8. Empty restores the real output. Each answers the
// previous writer.
using StandardErrorWriter = std::function<void(const QByteArray& line)>;
using JournalWriter = std::function<void(int priority, const QByteArray& line)>;
StandardErrorWriter setStandardErrorWriter(StandardErrorWriter writer);
JournalWriter setJournalWriter(JournalWriter writer);

// The text a journal line carries: secrets that slipped into an error's text (a password, token,
// cookie or authorization value after its name) replaced by "****".
QString redactedForJournal(const QString& line);

} // namespace platform
