// NXAbstractLogger: the base of loggers: its own serial queue and a formatter that is read and
// changed through the logging queue and then the logger's queue.
#pragma once

#include "log/NXLogger.h"

class NXAbstractLogger : public NXLogger, public std::enable_shared_from_this<NXAbstractLogger> {
public:
    // `name` labels the logger's queue.
    explicit NXAbstractLogger(const QString& name = QStringLiteral("NXAbstractLogger"));
    ~NXAbstractLogger() override;

    void logMessage(const std::shared_ptr<NXLogMessage>& message) override;
    // Neither may be called on the logging queue or on this logger's queue. The setter returns
    // before the change is made; messages queued before it keep the old formatter.
    std::shared_ptr<NXLogFormatter> logFormatter() override;
    void setLogFormatter(std::shared_ptr<NXLogFormatter> formatter) override;
    std::shared_ptr<platform::Queue> loggerQueue() override { return loggerQueue_; }
    QString loggerName() override { return name_; }

    bool isOnGlobalLoggingQueue() const;
    bool isOnInternalLoggerQueue() const;

protected:
    // Read directly by subclasses while on the logger's queue.
    std::shared_ptr<NXLogFormatter> formatter_;

private:
    QString name_;
    std::shared_ptr<platform::Queue> loggerQueue_;
};
