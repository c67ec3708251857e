// NXLoggerHop: how loggers read and change their settings from other threads: a synchronous hop
// through the logging queue and then the logger's queue to read, an asynchronous one to change,
// so that a change lands between two messages, in the order the changes were made.
#pragma once

#include "log/NXAbstractLogger.h"
#include "log/NXLog.h"

#include <QtGlobal>

#include <functional>
#include <memory>

class NXLoggerHop {
public:
    NXLoggerHop() = delete;

    // Reads `field` of `logger` on its queue; never called on the logging queue or that queue.
    template<class T>
    static T read(NXAbstractLogger& logger, const T& field)
    {
        Q_ASSERT_X(!logger.isOnGlobalLoggingQueue(), "NXLoggerHop",
                   "Core architecture requirement failure");
        Q_ASSERT_X(!logger.isOnInternalLoggerQueue(), "NXLoggerHop",
                   "MUST access ivar directly, NOT via self.* syntax.");
        T result {};
        NXLog::loggingQueue()->sync([&] { logger.loggerQueue()->sync([&] { result = field; }); });
        return result;
    }

    // Runs `change` at once on the logger's own queue, else by the asynchronous hop (never from
    // the logging queue). `logger` must be owned by a std::shared_ptr.
    template<class Logger>
    static void apply(Logger& logger, std::function<void(Logger&)> change)
    {
        if (logger.isOnInternalLoggerQueue()) {
            change(logger);
            return;
        }
        Q_ASSERT_X(!logger.isOnGlobalLoggingQueue(), "NXLoggerHop",
                   "Core architecture requirement failure");
        auto self = std::static_pointer_cast<Logger>(logger.shared_from_this());
        NXLog::loggingQueue()->async(
            [self, change] { self->loggerQueue()->async([self, change] { change(*self); }); });
    }
};
