/*
 * Both functions stat the path first and create what is missing with a narrow mode from the start.
 * Whatever already exists, even if another process made it meanwhile, goes through a type check
 * and then tighten.
 */
#include "core/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr mode_t OthersAccess = S_IRWXG | S_IRWXO;

// Takes group and other access away from what `path` names, when it has any.
bool tighten(const QByteArray& path, const struct stat& status)
{
    // The 07777 mask drops the file type bits, so a regular file at 0644 becomes 0600; one already
    // at 0600 needs no chmod.
    return (status.st_mode & OthersAccess) == 0
        || ::chmod(path.constData(), status.st_mode & 07777 & ~OthersAccess) == 0;
}

} // namespace

bool platform::makePrivateFolder(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    struct stat status;
    if (::stat(path.constData(), &status) != 0) {
        const QString parent = QFileInfo(folder).dir().path();
        if (!QDir().mkpath(parent))
            return false;
        if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
            return false;
        // Reads the mode of the folder actually there, which on EEXIST is not the one asked for
        // above.
        if (::stat(path.constData(), &status) != 0)
            return false;
    }
    return S_ISDIR(status.st_mode) && tighten(path, status);
}

bool platform::makePrivateFile(const QString& file, bool create)
{
    const QByteArray path = QFile::encodeName(file);
    struct stat status;
    if (::stat(path.constData(), &status) != 0) {
        // Any other error does not prove the file missing.
        if (errno != ENOENT)
            return false;
        if (!create)
            return true;
        // O_EXCL: a file made meanwhile by another process is not truncated.
        const int descriptor = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                                      0600);
        if (descriptor >= 0)
            return ::close(descriptor) == 0;
        if (errno != EEXIST || ::stat(path.constData(), &status) != 0)
            return false;
    }
    // The type is tested first, so a folder keeps its mode.
    return S_ISREG(status.st_mode) && tighten(path, status);
}
