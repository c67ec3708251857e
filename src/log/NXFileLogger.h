// NXFileLogger: appends each message as a line to the current log file of its manager's folder,
// rolls to a new file at a size or an age limit, and marks rolled files archived.
#pragma once

#include "log/NXAbstractLogger.h"
#include "log/NXLogFileManager.h"

namespace platform {
class TimerSource;
}

class NXFileLogger : public NXAbstractLogger {
public:
    // Must be owned by a std::shared_ptr. A null manager gets a default one over the default
    // logs folder. The formatter starts as a NXLogFileFormatterDefault.
    explicit NXFileLogger(std::shared_ptr<NXLogFileManager> logFileManager = nullptr);
    ~NXFileLogger() override;

    // Read by the hop through the logging queue and then this logger's queue, set by the
    // asynchronous hop; none may be called on either queue. A lowered limit rolls at once when
    // the current file is over it. 0 turns either limit off.
    uint64_t maximumFileSize();
    void setMaximumFileSize(uint64_t bytes);
    double rollingFrequency();
    void setRollingFrequency(double seconds);

    // Rolls at once on this logger's queue; elsewhere (never on the logging queue) by the hop.
    void rollLogFile();
    const std::shared_ptr<NXLogFileManager>& logFileManager() const { return logFileManager_; }

    void logMessage(const std::shared_ptr<NXLogMessage>& message) override;
    // Rolls the current file: a removed logger leaves it archived.
    void willRemoveLogger() override;

    // On this logger's queue only.
    void rollLogFileNow();
    void maybeRollLogFileDueToAge();
    void maybeRollLogFileDueToSize();
    void scheduleTimerToRollLogFileDueToAge();
    // The file being written; null when none can be found or made.
    std::shared_ptr<NXLogFileInfo> currentLogFileInfo();
    // The open descriptor of the current file, -1 when it cannot be opened.
    int currentLogFileHandle();

private:
    void reportFailureOnce(const QString& what, int error);
    void closeHandle();

    uint64_t maximumFileSize_ = 1024 * 1024;
    double rollingFrequency_ = 60 * 60 * 24;
    std::shared_ptr<NXLogFileManager> logFileManager_;
    int currentLogFileHandle_ = -1;
    std::shared_ptr<platform::TimerSource> rollingTimer_;
    std::shared_ptr<NXLogFileInfo> currentLogFileInfo_;
    bool reportedFailure_ = false; // one report until writing works again
};
