// The default log file manager over one folder.
#include "log/NXLogFileManagerDefault.h"

#include "log/NXLog.h"

#include "core/Log.h"

#include <QDir>
#include <QStandardPaths>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <errno.h> // program_invocation_short_name
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

// Lists, creates and prunes the log files of one folder. Every listing starts from
// unsortedLogFilePaths, which makes sure the folder exists and filters names; the sorted forms
// order the same infos by creation date. Creating a file ends with a prune, and so does changing
// the limit. No listing is cached, so files added or removed by others show up on the next call.
NXLogFileManagerDefault::NXLogFileManagerDefault(const QString& logsDirectory)
    : logsDirectory_(logsDirectory.isNull() ? defaultLogsDirectory() : logsDirectory)
{
}

QString NXLogFileManagerDefault::defaultLogsDirectory()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // An empty answer means no data location could be determined; the temporary folder stands in.
    if (base.isEmpty())
        base = QDir::tempPath();
    return base + QStringLiteral("/Logs/") + QString::fromLocal8Bit(program_invocation_short_name);
}

QString NXLogFileManagerDefault::logsDirectory()
{
    std::error_code error;
    const std::filesystem::path path(QFile::encodeName(logsDirectory_).toStdString());
    const bool exists = std::filesystem::is_directory(path, error);
    // create_directories also answers false when there was nothing to create, so only false
    // together with an error code counts as failure.
    if (!exists && !std::filesystem::create_directories(path, error) && error) {
        std::lock_guard<std::mutex> lock(reportMutex_);
        if (!reportedDirectoryError_) {
            reportedDirectoryError_ = true;
            platform::log(
                QStringLiteral("NXFileLogManagerDefault: Error creating logsDirectory: %1")
                    .arg(QString::fromStdString(error.message())));
        }
    } else {
        std::lock_guard<std::mutex> lock(reportMutex_);
        // Success rearms the report, so a later failure is logged again.
        reportedDirectoryError_ = false;
    }
    return logsDirectory_;
}

bool NXLogFileManagerDefault::isLogFile(const QString& fileName)
{
    // "log-" fills positions 0 to 3 and the loop reads 4 to 9, so at least 10 characters are
    // required before indexing.
    if (!fileName.startsWith(QLatin1String("log-")) || fileName.size() <= 9)
        return false;
    static const QString hexadecimal = QStringLiteral("0123456789ABCDEF");
    for (qsizetype i = 4; i < 10; ++i) {
        if (!hexadecimal.contains(fileName.at(i)))
            return false;
    }
    return true;
}

QStringList NXLogFileManagerDefault::unsortedLogFilePaths()
{
    const QDir folder(logsDirectory());
    QStringList paths;
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (isLogFile(name))
            paths.append(folder.filePath(name));
    }
    return paths;
}

QStringList NXLogFileManagerDefault::unsortedLogFileNames()
{
    QStringList names;
    for (const QString& path : unsortedLogFilePaths())
        names.append(QFileInfo(path).fileName());
    return names;
}

std::vector<std::shared_ptr<NXLogFileInfo>> NXLogFileManagerDefault::unsortedLogFileInfos()
{
    std::vector<std::shared_ptr<NXLogFileInfo>> infos;
    for (const QString& path : unsortedLogFilePaths())
        infos.push_back(NXLogFileInfo::logFileWithPath(path));
    return infos;
}

std::vector<std::shared_ptr<NXLogFileInfo>> NXLogFileManagerDefault::sortedLogFileInfos()
{
    auto infos = unsortedLogFileInfos();
    std::sort(infos.begin(), infos.end(), NXLogFileInfo::reverseCompareByCreationDate);
    return infos;
}

QStringList NXLogFileManagerDefault::sortedLogFilePaths()
{
    QStringList paths;
    for (const auto& info : sortedLogFileInfos())
        paths.append(info->filePath());
    return paths;
}

QStringList NXLogFileManagerDefault::sortedLogFileNames()
{
    QStringList names;
    for (const auto& info : sortedLogFileInfos())
        names.append(info->fileName());
    return names;
}

QString NXLogFileManagerDefault::generateShortUUID()
{
    // A UUID's first group has eight digits, so the six taken never include a dash: "3f2a9c1b-..."
    // gives "3F2A9C". Upper case matters, because isLogFile rejects lower-case digits.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).left(6).toUpper();
}

QString NXLogFileManagerDefault::createNewLogFile()
{
    const QDir folder(logsDirectory());
    QString path;
    do {
        path = folder.filePath(QStringLiteral("log-%1.txt").arg(generateShortUUID()));
    } while (QFileInfo::exists(path));
    // O_EXCL makes the open fail rather than reuse a file that appeared after the check above.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0)
        ::close(fd);
    deleteOldLogFiles();
    return path;
}

void NXLogFileManagerDefault::deleteOldLogFiles()
{
    // The limit is read once, so a change from another thread cannot alter it halfway through.
    const unsigned kept = maximumNumberOfLogFiles_;
    if (kept == 0)
        return;
    auto infos = sortedLogFileInfos();
    // The file in use does not count towards the limit. With 5 kept and 7 files, the newest
    // unarchived, 6 remain in the list and the one at index 5 is deleted, leaving 6 on disk.
    if (!infos.empty() && !infos.front()->isArchived())
        infos.erase(infos.begin());
    for (size_t i = kept; i < infos.size(); ++i)
        ::unlink(QFile::encodeName(infos[i]->filePath()).constData());
}

void NXLogFileManagerDefault::setMaximumNumberOfLogFiles(unsigned count)
{
    // The exchange stores and compares in one step, so an unchanged limit causes no prune.
    if (maximumNumberOfLogFiles_.exchange(count) == count)
        return;
    std::weak_ptr<NXLogFileManagerDefault> weak = weak_from_this();
    // Without a shared_ptr owner there is nothing to hold weakly, so the prune runs on the calling
    // thread.
    if (weak.expired()) {
        deleteOldLogFiles();
        return;
    }
    // The weak reference lets the manager be destroyed while the prune is still queued; the prune
    // is then skipped.
    NXLog::loggingQueue()->async([weak] {
        if (auto manager = weak.lock())
            manager->deleteOldLogFiles();
    });
}
