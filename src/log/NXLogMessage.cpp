// Building a message record: the borrowed or copied source texts, the time, thread and queue.
#include "log/NXLogMessage.h"

#include "core/Queue.h"

#include <cstring>
#include <pthread.h>
#include <unistd.h>

// Builds a record on the reporting thread and derives display texts from it on demand. The
// constructor captures the clock, thread id, queue label and thread name, because a logger's queue
// reads the record later and would see its own thread. Nothing changes afterwards, so readers need
// no lock.
NXLogMessage::NXLogMessage(QString logMsg, int32_t level, int32_t flag, int32_t context,
                           const char* file, const char* function, int32_t line,
                           std::shared_ptr<void> tag, int32_t options)
    : logLevel_(level)
    , logFlag_(flag)
    , logContext_(context)
    , logMsg_(std::move(logMsg))
    , timestamp_(QDateTime::currentDateTimeUtc())
    , file_(file)
    , function_(function)
    , lineNumber_(line)
    , machThreadID_(uint32_t(::gettid()))
    , tag_(std::move(tag))
    , options_(options)
{
    // Without its option bit the caller's pointer is kept as it is and must outlive the record.
    // With it, file_ points into fileCopy_.
    if ((options & CopyFile) && file) {
        fileCopy_ = file;
        file_ = fileCopy_.c_str();
    }
    if ((options & CopyFunction) && function) {
        functionCopy_ = function;
        function_ = functionCopy_.c_str();
    }
    const QString label = platform::Queue::currentLabel();
    if (!label.isNull()) {
        queueLabel_ = label.toStdString();
        hasQueueLabel_ = true;
    }
    char name[64] = {};
    if (pthread_getname_np(pthread_self(), name, sizeof name) == 0 && name[0] != '\0')
        threadName_ = QString::fromUtf8(name);
}

QString NXLogMessage::threadID() const { return QString::number(machThreadID_, 16); }

QString NXLogMessage::fileName() const { return NXSourceFileName(file_, false); }

QString NXLogMessage::methodName() const
{
    return function_ ? QString::fromUtf8(function_) : QString();
}

QString NXSourceFileName(const char* path, bool copy)
{
    (void)copy;
    if (!path)
        return QString();
    const char* start = std::strrchr(path, '/');
    start = start ? start + 1 : path;
    // The dot is searched after the last slash, so "a.b/Makefile" gives "Makefile" and
    // "src/x.test.cpp" gives "x.test".
    const char* dot = std::strrchr(start, '.');
    const size_t length = dot ? size_t(dot - start) : std::strlen(start);
    return QString::fromUtf8(start, qsizetype(length));
}
