// NXLogger: what the logging facade hands messages to. Every call but the formatter accessors
// runs on the logger's own serial queue.
#pragma once

#include "log/NXLogFormatter.h"
#include "log/NXLogMessage.h"

#include "core/Queue.h"

#include <memory>

class NXLogger {
public:
    virtual ~NXLogger() = default;

    virtual void logMessage(const std::shared_ptr<NXLogMessage>& message) = 0;
    virtual std::shared_ptr<NXLogFormatter> logFormatter() = 0;
    virtual void setLogFormatter(std::shared_ptr<NXLogFormatter> formatter) = 0;

    virtual void didAddLogger() { }
    virtual void willRemoveLogger() { }
    virtual void flush() { }
    // The queue to call the logger on; null lets the facade make one.
    virtual std::shared_ptr<platform::Queue> loggerQueue() { return nullptr; }
    // A label for the queue the facade makes; null for none.
    virtual QString loggerName() { return QString(); }
};
