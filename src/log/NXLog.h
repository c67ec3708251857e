// NXLog: the class-level logging facade. Reports become message records that pass through the one
// serial queue "nx.log" to every added logger, each on its own queue. At most 1000 records are
// pending at once; an error report (asynchronous false) returns once every logger handled it.
#pragma once

#include "log/NXLogMessage.h"
#include "log/NXLogger.h"

#include "core/Queue.h"

#include <QStringList>

#include <functional>
#include <memory>

class NXLog {
public:
    NXLog() = delete;

    static std::shared_ptr<platform::Queue> loggingQueue();
    // True on the logging queue.
    static bool isOnLoggingQueue();

    // A null logger is ignored.
    static void addLogger(std::shared_ptr<NXLogger> logger);
    static void removeLogger(const std::shared_ptr<NXLogger>& logger);
    static void removeAllLoggers();

    // Builds a record of `text` (a null text does nothing) and queues it.
    static void log(bool asynchronous, int32_t level, int32_t flag, int32_t context,
                    const char* file, const char* function, int32_t line, std::shared_ptr<void> tag,
                    const QString& text);
    // Waits for a free place among the 1000, then hands the record to the logging queue: returns
    // at once when asynchronous, else after every logger has handled it.
    static void queueLogMessage(std::shared_ptr<NXLogMessage> message, bool asynchronous);
    // Returns when every logger has flushed. Also runs when the application is about to quit.
    static void flushLog();

    // Dynamic levels: C++ has no list of classes, so a class registers its level's getter and
    // setter under its name. No class of this system does.
    static void registerClass(const QString& name, std::function<int()> getter,
                              std::function<void(int)> setter);
    static bool isRegisteredClass(const QString& name);
    static QStringList registeredClassNames();
    // -1 for a class that is not registered.
    static int logLevelForClassWithName(const QString& name);
    static void setLogLevelForClassWithName(int level, const QString& name);

    // Test hook: pretend the host has this many processors (0 restores the real count).
    static void setProcessorCountForTesting(unsigned count);
};
