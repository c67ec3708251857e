// NXLogFileManagerDefault: log files named "log-XXXXXX.txt" in one folder (by default the data
// folder's "Logs/<process name>"), of which a bounded number of archived ones are kept.
#pragma once

#include "log/NXLogFileManager.h"

#include <atomic>
#include <mutex>

class NXLogFileManagerDefault : public NXLogFileManager,
                                public std::enable_shared_from_this<NXLogFileManagerDefault> {
public:
    // A null `logsDirectory` uses the default folder.
    explicit NXLogFileManagerDefault(const QString& logsDirectory = QString());

    // Creates the folder when missing; a failure is reported once to the process log and the
    // path is answered all the same.
    QString logsDirectory() override;
    static QString defaultLogsDirectory();
    // "log-", then six characters of "0123456789ABCDEF", then anything (at least 10 in all).
    static bool isLogFile(const QString& fileName);

    // Every listing reads the folder afresh; an unreadable folder lists nothing.
    QStringList unsortedLogFilePaths() override;
    QStringList unsortedLogFileNames() override;
    std::vector<std::shared_ptr<NXLogFileInfo>> unsortedLogFileInfos() override;
    QStringList sortedLogFilePaths() override;
    QStringList sortedLogFileNames() override;
    std::vector<std::shared_ptr<NXLogFileInfo>> sortedLogFileInfos() override;

    // Creates the file under a fresh name, prunes, and answers the path (also when the file
    // could not be created: the logger then finds it cannot open it).
    QString createNewLogFile() override;
    // Deletes the archived files beyond the number kept; the newest file is spared while it is
    // not archived. Errors are ignored.
    void deleteOldLogFiles();
    // The first six characters of a new UUID, upper-case hexadecimal.
    static QString generateShortUUID();

    // Default 5. Changing it prunes on the logging queue.
    unsigned maximumNumberOfLogFiles() const override { return maximumNumberOfLogFiles_; }
    void setMaximumNumberOfLogFiles(unsigned count) override;

private:
    std::atomic<unsigned> maximumNumberOfLogFiles_ {5};
    QString logsDirectory_;
    std::mutex reportMutex_;
    bool reportedDirectoryError_ = false;
};
