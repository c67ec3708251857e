// Formatter access hops to the logging queue and then the logger's queue, so a change lands
// between two messages and never while one is being formatted.
#include "log/NXAbstractLogger.h"

#include "log/NXLog.h"

#include "core/SerialQueue.h"

#include <QtGlobal>

// Tags each logger's serial queue with the logger's own address, which lets
// isOnInternalLoggerQueue recognise the queue it is called from. The formatter has no lock: reads
// nest two synchronous hops, and changes follow the same route asynchronously.
NXAbstractLogger::NXAbstractLogger(const QString& name)
    : name_(name)
    , loggerQueue_(platform::SerialQueue::create(name))
{
    loggerQueue_->setSpecific(this, this);
}

NXAbstractLogger::~NXAbstractLogger() { loggerQueue_->setSpecific(this, nullptr); }

void NXAbstractLogger::logMessage(const std::shared_ptr<NXLogMessage>&) { }

bool NXAbstractLogger::isOnGlobalLoggingQueue() const { return NXLog::isOnLoggingQueue(); }

bool NXAbstractLogger::isOnInternalLoggerQueue() const
{
    return platform::Queue::currentSpecific(this) == this;
}

std::shared_ptr<NXLogFormatter> NXAbstractLogger::logFormatter()
{
    // Waiting synchronously on a serial queue from a block already running on it would deadlock,
    // hence both checks.
    Q_ASSERT_X(!isOnGlobalLoggingQueue(), "NXAbstractLogger", "Core architecture requirement failure");
    Q_ASSERT_X(!isOnInternalLoggerQueue(), "NXAbstractLogger",
               "MUST access ivar directly, NOT via self.* syntax.");
    std::shared_ptr<NXLogFormatter> result;
    NXLog::loggingQueue()->sync([&] { loggerQueue_->sync([&] { result = formatter_; }); });
    return result;
}

void NXAbstractLogger::setLogFormatter(std::shared_ptr<NXLogFormatter> formatter)
{
    Q_ASSERT_X(!isOnGlobalLoggingQueue(), "NXAbstractLogger", "Core architecture requirement failure");
    Q_ASSERT_X(!isOnInternalLoggerQueue(), "NXAbstractLogger",
               "MUST access ivar directly, NOT via self.* syntax.");
    // Keeps the logger alive across both queued hops.
    auto self = shared_from_this();
    NXLog::loggingQueue()->async([self, formatter] {
        self->loggerQueue_->async([self, formatter] {
            // Setting the formatter already in place sends it no notifications, so a formatter
            // that counts its loggers stays correct. In a real change the old one is told before
            // the new one.
            if (self->formatter_ == formatter)
                return;
            if (self->formatter_)
                self->formatter_->willRemoveFromLogger(self.get());
            self->formatter_ = formatter;
            if (formatter)
                formatter->didAddToLogger(self.get());
        });
    });
}
