// NXDispatchQueueLogFormatter: writes each message as "timestamp [label] text", the label being
// the reporting queue's (or, on the shared pool, the thread's name or id), optionally replaced,
// padded or cut.
#pragma once

#include "log/NXLogFormatter.h"

#include <QDateTime>
#include <QHash>

#include <unicode/smpdtfmt.h>

#include <atomic>
#include <memory>
#include <mutex>

class NXDispatchQueueLogFormatter : public NXLogFormatter {
public:
    // Replacements start with the main queue's label mapped to "main".
    NXDispatchQueueLogFormatter();
    ~NXDispatchQueueLogFormatter() override;

    // Labels shorter than the minimum are padded with blanks; longer than the maximum cut. 0: off.
    unsigned minQueueLength() const { return minQueueLength_; }
    void setMinQueueLength(unsigned length) { minQueueLength_ = length; }
    unsigned maxQueueLength() const { return maxQueueLength_; }
    void setMaxQueueLength(unsigned length) { maxQueueLength_ = length; }

    // Null when none; a null replacement removes the entry.
    QString replacementStringForQueueLabel(const QString& label) const;
    void setReplacementString(const QString& replacement, const QString& label);

    // "yyyy-MM-dd HH:mm:ss:SSS" in the local zone.
    QString stringFromDate(const QDateTime& date);
    QString queueThreadLabelForLogMessage(const NXLogMessage& message) const;
    QString formatLogMessage(const NXLogMessage& message) override;
    void didAddToLogger(NXLogger* logger) override;
    void willRemoveFromLogger(NXLogger* logger) override;

private:
    std::atomic<int32_t> atomicLoggerCount_{0};
    std::unique_ptr<icu::SimpleDateFormat> threadUnsafeDateFormatter_;
    mutable std::mutex lock_;
    unsigned minQueueLength_ = 0;
    unsigned maxQueueLength_ = 0;
    QHash<QString, QString> replacements_;
};
