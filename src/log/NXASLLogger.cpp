// The system-log logger writes under the identity the process log opened, in the user facility
// (the system log has no counterpart of a console facility here).
#include "log/NXASLLogger.h"

#include "core/Log.h"

#include <mutex>
#include <syslog.h>

namespace {

std::mutex writerMutex;
NXASLLogger::Writer testWriter;

} // namespace

std::shared_ptr<NXASLLogger> NXASLLogger::sharedInstance()
{
    static const std::shared_ptr<NXASLLogger> instance(new NXASLLogger());
    return instance;
}

NXASLLogger::NXASLLogger() : NXAbstractLogger(QStringLiteral("nx.log.aslLogger"))
{
    platform::openSystemLog();
}

int NXASLLogger::levelForFlag(int32_t flag)
{
    switch (flag) {
    case 1:
        return LOG_CRIT;
    case 2:
        return LOG_ERR;
    case 4:
        return LOG_WARNING;
    default:
        return LOG_NOTICE;
    }
}

void NXASLLogger::logMessage(const std::shared_ptr<NXLogMessage>& message)
{
    const QString text = formatter_ ? formatter_->formatLogMessage(*message) : message->logMsg();
    if (text.isNull())
        return;
    const QByteArray utf8 = text.toUtf8();
    const int priority = LOG_USER | levelForFlag(message->logFlag());
    {
        std::lock_guard<std::mutex> lock(writerMutex);
        if (testWriter) {
            testWriter(priority, utf8);
            return;
        }
    }
    syslog(priority, "%s", utf8.constData());
}

void NXASLLogger::setWriterForTesting(Writer writer)
{
    std::lock_guard<std::mutex> lock(writerMutex);
    testWriter = std::move(writer);
}
