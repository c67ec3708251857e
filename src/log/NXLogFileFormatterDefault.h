// NXLogFileFormatterDefault: the line layout of log files, "timestamp  text", the timestamp
// "yyyy/MM/dd HH:mm:ss:SSS" in the local zone.
#pragma once

#include "log/NXLogFormatter.h"

#include <unicode/datefmt.h>

#include <memory>
#include <mutex>

class NXLogFileFormatterDefault : public NXLogFormatter {
public:
    // A null `dateFormatter` uses the default pattern.
    explicit NXLogFileFormatterDefault(std::unique_ptr<icu::DateFormat> dateFormatter = nullptr);
    ~NXLogFileFormatterDefault() override;

    // Safe to call from several loggers' queues at once.
    QString formatLogMessage(const NXLogMessage& message) override;

private:
    std::mutex mutex_; // ICU formatters must not format on two threads at once
    std::unique_ptr<icu::DateFormat> dateFormatter_;
};
