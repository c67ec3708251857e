// NXLogMessage: one report of the logging facade, built on the reporting thread and immutable
// afterwards: text, level, flag, context, source place, time, thread and queue.
#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>

// The message flags and the levels built from them.
enum NXLogFlag : int32_t {
    NXLogFlagError = 1,
    NXLogFlagWarning = 2,
    NXLogFlagInfo = 4,
};
enum NXLogLevel : int32_t {
    NXLogLevelWarning = NXLogFlagError | NXLogFlagWarning,               // 3
    NXLogLevelInfo = NXLogFlagError | NXLogFlagWarning | NXLogFlagInfo, // 7
};

class NXLogMessage {
public:
    // Option bits: copy `file`, copy `function` (otherwise the caller's constants are kept).
    enum Options : int32_t { CopyFile = 1, CopyFunction = 2 };

    // `file` and `function` may be null; `tag` may be null.
    NXLogMessage(QString logMsg, int32_t level, int32_t flag, int32_t context, const char* file,
                 const char* function, int32_t line, std::shared_ptr<void> tag, int32_t options);
    NXLogMessage(const NXLogMessage&) = delete;
    NXLogMessage& operator=(const NXLogMessage&) = delete;

    int32_t logLevel() const { return logLevel_; }
    int32_t logFlag() const { return logFlag_; }
    int32_t logContext() const { return logContext_; }
    const QString& logMsg() const { return logMsg_; }
    const QDateTime& timestamp() const { return timestamp_; }
    const char* file() const { return file_; }
    const char* function() const { return function_; }
    int32_t lineNumber() const { return lineNumber_; }
    // The kernel id of the reporting thread.
    uint32_t machThreadID() const { return machThreadID_; }
    // The label of the queue the report was made on; null when it ran on none.
    const char* queueLabel() const { return hasQueueLabel_ ? queueLabel_.c_str() : nullptr; }
    // Null when the thread has no name.
    const QString& threadName() const { return threadName_; }
    const std::shared_ptr<void>& tag() const { return tag_; }
    int32_t options() const { return options_; }

    // machThreadID in lower-case hexadecimal.
    QString threadID() const;
    // The base name of `file` without its extension.
    QString fileName() const;
    // `function` as text; null when there is none.
    QString methodName() const;

private:
    int32_t logLevel_;
    int32_t logFlag_;
    int32_t logContext_;
    QString logMsg_;
    QDateTime timestamp_;
    const char* file_;
    const char* function_;
    int32_t lineNumber_;
    uint32_t machThreadID_;
    std::string queueLabel_;
    bool hasQueueLabel_ = false;
    QString threadName_;
    std::shared_ptr<void> tag_;
    int32_t options_;
    std::string fileCopy_;
    std::string functionCopy_;
};

// The file name of a source path: the text after the last "/" up to its last "."; null for a null
// path. (The text is always converted; `copy` is kept for callers that state it.)
QString NXSourceFileName(const char* path, bool copy = false);
