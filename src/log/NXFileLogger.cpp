// The file logger. Everything but the settings' hops runs on the logger's own queue, including
// the age timer, so the file and its descriptor need no lock. A file that cannot be opened or
// written (a full disk, an unwritable folder) is reported once and the messages are dropped
// until writing works again.
#include "log/NXFileLogger.h"

#include "log/NXLogFileFormatterDefault.h"
#include "log/NXLogFileManagerDefault.h"
#include "log/NXLogText.h"
#include "log/NXLoggerHop.h"

#include "core/Log.h"
#include "core/TimerSource.h"

#include <QDateTime>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

// Appends each message to a current log file that is chosen or created on the first write and then
// cached with its descriptor. When the file reaches its size or age limit it is closed, marked
// archived and reported to the file manager, and the cache is cleared so that the next message
// looks for a file again. Size is checked after each completed write, age by a timer armed when
// the file is opened. A limit of 0 turns that check off, and a null manager is replaced by the
// default one.
NXFileLogger::NXFileLogger(std::shared_ptr<NXLogFileManager> logFileManager)
    : NXAbstractLogger(QStringLiteral("nx.log.fileLogger")),
      logFileManager_(logFileManager ? std::move(logFileManager)
                                     : std::make_shared<NXLogFileManagerDefault>())
{
    formatter_ = std::make_shared<NXLogFileFormatterDefault>();
}

// Closes the file without archiving it, so a later logger can go on with it; willRemoveLogger, in
// contrast, rolls it.
NXFileLogger::~NXFileLogger()
{
    closeHandle();
    if (rollingTimer_)
        rollingTimer_->cancel();
}

uint64_t NXFileLogger::maximumFileSize()
{
    return NXLoggerHop::read(*this, maximumFileSize_);
}

void NXFileLogger::setMaximumFileSize(uint64_t bytes)
{
    NXLoggerHop::apply<NXFileLogger>(*this, [bytes](NXFileLogger& logger) {
        logger.maximumFileSize_ = bytes;
        // A lowered limit may already be exceeded by the open file, so it is applied now and not
        // at the next message.
        logger.maybeRollLogFileDueToSize();
    });
}

double NXFileLogger::rollingFrequency()
{
    return NXLoggerHop::read(*this, rollingFrequency_);
}

void NXFileLogger::setRollingFrequency(double seconds)
{
    NXLoggerHop::apply<NXFileLogger>(*this, [seconds](NXFileLogger& logger) {
        logger.rollingFrequency_ = seconds;
        logger.maybeRollLogFileDueToAge();
    });
}

void NXFileLogger::rollLogFile()
{
    NXLoggerHop::apply<NXFileLogger>(*this, [](NXFileLogger& logger) { logger.rollLogFileNow(); });
}

void NXFileLogger::willRemoveLogger()
{
    rollLogFileNow();
}

void NXFileLogger::reportFailureOnce(const QString& what, int error)
{
    if (reportedFailure_)
        return;
    reportedFailure_ = true;
    const QString name = currentLogFileInfo_ ? currentLogFileInfo_->filePath() : QString();
    platform::log(QStringLiteral("NXFileLogger: %1 (%2): %3")
                      .arg(what, name, QString::fromLocal8Bit(std::strerror(error))));
}

void NXFileLogger::logMessage(const std::shared_ptr<NXLogMessage>& message)
{
    QString text = formatter_ ? formatter_->formatLogMessage(*message) : message->logMsg();
    // Null is a formatter's way to drop a message; an empty, non-null text still goes on and gets
    // its newline.
    if (text.isNull())
        return;
    text = NXLogText::escapingControlCharacters(text);
    if (!text.endsWith(u'\n'))
        text.append(u'\n');
    const QByteArray bytes = text.toUtf8();

    const int fd = currentLogFileHandle();
    if (fd < 0)
        return;
    qsizetype written = 0;
    // A write may take only part of the data: if 60 of 100 bytes went out, the next call starts at
    // byte 60 with 40 left. A call interrupted by a signal is simply repeated.
    while (written < bytes.size()) {
        const ssize_t result
            = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (result < 0 && errno == EINTR)
            continue;
        if (result <= 0) {
            // A result of 0 sets no errno, so a full disk is reported in its place.
            reportFailureOnce(QStringLiteral("Error writing log file"),
                              result < 0 ? errno : ENOSPC);
            return;
        }
        written += result;
    }
    // Re-arms the report, so a new failure after a successful write is logged again.
    reportedFailure_ = false;
    maybeRollLogFileDueToSize();
}

// Without a cached file, the first one the manager lists is continued if it is not archived and
// within both limits, which lets a restarted program keep its file. One at or over a limit is
// archived here: with a limit of 1000 bytes, 999 is reused and 1000 is not.
std::shared_ptr<NXLogFileInfo> NXFileLogger::currentLogFileInfo()
{
    if (currentLogFileInfo_)
        return currentLogFileInfo_;
    const auto infos = logFileManager_->sortedLogFileInfos();
    if (!infos.empty() && !infos.front()->isArchived()) {
        const auto& newest = infos.front();
        const bool overSize = maximumFileSize_ > 0 && newest->fileSize() >= maximumFileSize_;
        const bool overAge = rollingFrequency_ > 0 && newest->age() >= rollingFrequency_;
        if (overSize || overAge) {
            newest->setIsArchived(true);
            logFileManager_->didArchiveLogFile(newest->filePath());
        } else {
            currentLogFileInfo_ = newest;
        }
    }
    if (!currentLogFileInfo_)
        currentLogFileInfo_ = NXLogFileInfo::logFileWithPath(logFileManager_->createNewLogFile());
    return currentLogFileInfo_;
}

int NXFileLogger::currentLogFileHandle()
{
    if (currentLogFileHandle_ >= 0)
        return currentLogFileHandle_;
    const auto info = currentLogFileInfo();
    if (!info)
        return -1;
    // Appending keeps every write at the end even if the file was truncated meanwhile; a file
    // removed behind the logger's back is made again.
    const int fd = ::open(QFile::encodeName(info->filePath()).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        reportFailureOnce(QStringLiteral("Error opening log file"), errno);
        return -1;
    }
    currentLogFileHandle_ = fd;
    // Armed here because each newly opened file has its own due time.
    scheduleTimerToRollLogFileDueToAge();
    return fd;
}

void NXFileLogger::scheduleTimerToRollLogFileDueToAge()
{
    if (rollingTimer_) {
        rollingTimer_->cancel();
        rollingTimer_.reset();
    }
    if (!currentLogFileInfo_ || rollingFrequency_ <= 0)
        return;
    // Age runs from the file's creation, not from its opening: a file made 20 hours ago with a
    // frequency of 24 hours is due in 4 hours. Without a valid creation date the count starts now.
    const QDateTime created = currentLogFileInfo_->creationDate();
    const QDateTime due = (created.isValid() ? created : QDateTime::currentDateTimeUtc())
                              .addMSecs(qint64(rollingFrequency_ * 1000));
    const double delay
        = std::max(0.0, double(QDateTime::currentDateTimeUtc().msecsTo(due)) / 1000.0);
    rollingTimer_ = platform::TimerSource::create(loggerQueue());
    // Held weakly, as the logger owns the timer and a strong pointer would keep both alive.
    std::weak_ptr<NXAbstractLogger> weak = weak_from_this();
    rollingTimer_->setEventHandler([weak] {
        if (auto self = weak.lock())
            static_cast<NXFileLogger&>(*self).maybeRollLogFileDueToAge();
    });
    rollingTimer_->schedule(delay);
    rollingTimer_->resume();
}

// Serves both the timer and a changed frequency. If the file is not old enough yet, the timer is
// set again for the time that remains, or just removed when the frequency is 0.
void NXFileLogger::maybeRollLogFileDueToAge()
{
    if (rollingFrequency_ > 0 && currentLogFileInfo_
        && currentLogFileInfo_->age() >= rollingFrequency_)
        rollLogFileNow();
    else
        scheduleTimerToRollLogFileDueToAge();
}

void NXFileLogger::maybeRollLogFileDueToSize()
{
    if (maximumFileSize_ == 0 || currentLogFileHandle_ < 0)
        return;
    // After an appending write the offset is the end of the file, so earlier contents count too:
    // 900 bytes already there plus 200 written gives 1100.
    const off_t offset = ::lseek(currentLogFileHandle_, 0, SEEK_CUR);
    if (offset >= 0 && uint64_t(offset) >= maximumFileSize_)
        rollLogFileNow();
}

void NXFileLogger::closeHandle()
{
    if (currentLogFileHandle_ < 0)
        return;
    ::fsync(currentLogFileHandle_);
    ::close(currentLogFileHandle_);
    currentLogFileHandle_ = -1;
}

void NXFileLogger::rollLogFileNow()
{
    // An open descriptor implies a cached file info, since the path came from it, so the info
    // needs no null check below. With no file open there is nothing to roll.
    if (currentLogFileHandle_ < 0)
        return;
    // The file is synced and closed before the manager hears of it, so the manager gets a file
    // this logger no longer writes to.
    closeHandle();
    currentLogFileInfo_->setIsArchived(true);
    logFileManager_->didRollAndArchiveLogFile(currentLogFileInfo_->filePath());
    currentLogFileInfo_.reset();
    // This timer belongs to the archived file; opening the next one arms a new timer.
    if (rollingTimer_) {
        rollingTimer_->cancel();
        rollingTimer_.reset();
    }
}
