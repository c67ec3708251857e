// NXASLLogger: the one logger that sends each message to the system log (syslog), at a priority
// chosen by the message's flag.
#pragma once

#include "log/NXAbstractLogger.h"

#include <QByteArray>

#include <functional>

class NXASLLogger : public NXAbstractLogger {
public:
    // Receives each message's priority (facility and level) and its UTF-8 text.
    using Writer = std::function<void(int priority, const QByteArray& text)>;

    static std::shared_ptr<NXASLLogger> sharedInstance();

    // Errors are critical, warnings errors, info warnings and anything else a notice.
    static int levelForFlag(int32_t flag);

    void logMessage(const std::shared_ptr<NXLogMessage>& message) override;

    // Tests: route the messages to `writer` in place of syslog (an empty writer restores it).
    static void setWriterForTesting(Writer writer);

private:
    NXASLLogger();
};
