// Captures the lines of the process-wide log for the lifetime of the object.
#pragma once

#include "core/Log.h"

#include <QStringList>

#include <mutex>

// Swaps in a log sink that appends to a mutex-guarded list and puts the previous sink back on
// destruction, so nested captures must end in reverse order.
class LogCapture {
public:
    LogCapture()
    {
        // The lambda keeps `this`, so the object must stay in place; it passes nothing on to the
        // previous sink.
        previous_ = platform::setLogSink([this](const QString& line) {
            std::lock_guard<std::mutex> lock(mutex_);
            lines_.append(line);
        });
    }
    ~LogCapture() { platform::setLogSink(std::move(previous_)); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }
    // Matches a whole line, case-sensitively, not a part of one.
    bool contains(const QString& line) const { return lines().contains(line); }
    int count(const QString& line) const { return int(lines().count(line)); }
    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.clear();
    }

private:
    mutable std::mutex mutex_;
    QStringList lines_;
    platform::LogSink previous_;
};
