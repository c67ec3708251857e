// NXLogFileManager: what a file logger asks of the folder of its log files: listing, creating a
// new file and how many files to keep. Called on the file logger's queue.
#pragma once

#include "log/NXLogFileInfo.h"

#include <QStringList>

#include <memory>
#include <vector>

class NXLogFileManager {
public:
    virtual ~NXLogFileManager() = default;

    virtual QString logsDirectory() = 0;
    virtual QStringList unsortedLogFilePaths() = 0;
    virtual QStringList unsortedLogFileNames() = 0;
    virtual std::vector<std::shared_ptr<NXLogFileInfo>> unsortedLogFileInfos() = 0;
    // Newest creation date first.
    virtual QStringList sortedLogFilePaths() = 0;
    virtual QStringList sortedLogFileNames() = 0;
    virtual std::vector<std::shared_ptr<NXLogFileInfo>> sortedLogFileInfos() = 0;
    // Creates an empty log file and answers its path.
    virtual QString createNewLogFile() = 0;
    // Archived files kept beside the current one; 0 keeps all.
    virtual unsigned maximumNumberOfLogFiles() const = 0;
    virtual void setMaximumNumberOfLogFiles(unsigned count) = 0;

    // Told after a file over a limit was found and archived, and after the logger rolled its file.
    virtual void didArchiveLogFile(const QString& logFilePath) { (void)logFilePath; }
    virtual void didRollAndArchiveLogFile(const QString& logFilePath) { (void)logFilePath; }
};
