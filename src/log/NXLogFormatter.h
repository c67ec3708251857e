// NXLogFormatter: turns a message record into the text a logger writes; a null text makes the
// logger skip the message.
#pragma once

#include <QString>

class NXLogMessage;
class NXLogger;

class NXLogFormatter {
public:
    virtual ~NXLogFormatter() = default;

    virtual QString formatLogMessage(const NXLogMessage& message) = 0;
    // Told when a logger starts or stops using the formatter (on the logger's queue).
    virtual void didAddToLogger(NXLogger* logger) { (void)logger; }
    virtual void willRemoveFromLogger(NXLogger* logger) { (void)logger; }
};
