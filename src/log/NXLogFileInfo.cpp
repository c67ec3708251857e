// File facts through statx (birth time where the file system keeps it) and the archived mark
// through the file's extended attributes.
#include "log/NXLogFileInfo.h"

#include "core/Log.h"

#include <QDir>
#include <QFileInfo>
#include <QTimeZone>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace {

// Answers questions about one log file from a single cached statx result, and reads or writes its
// archived mark directly on disk each time. Dates are kept twice, in milliseconds for callers and
// in nanoseconds for sorting. The name, the attributes and the size are cached separately: reset
// drops the first two, while fileSize refreshes the attributes itself as long as its own value is
// 0.
QDateTime dateOf(const struct statx_timestamp& time)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(time.tv_sec) * 1000 + time.tv_nsec / 1000000,
                                          Qt::UTC);
}

int64_t nanosecondsOf(const struct statx_timestamp& time)
{
    // For 5 s and 250000000 ns this gives 5250000000, where dateOf gives 5250 ms.
    return int64_t(time.tv_sec) * 1000000000 + time.tv_nsec;
}

} // namespace

std::shared_ptr<NXLogFileInfo> NXLogFileInfo::logFileWithPath(const QString& filePath)
{
    return std::make_shared<NXLogFileInfo>(filePath);
}

NXLogFileInfo::NXLogFileInfo(QString filePath) : filePath_(std::move(filePath))
{
}

QString NXLogFileInfo::fileName()
{
    if (fileName_.isNull())
        fileName_ = QFileInfo(filePath_).fileName();
    return fileName_;
}

const NXLogFileInfo::Attributes& NXLogFileInfo::fileAttributes()
{
    // A failed statx is cached too, with exists false, invalid dates and zero times, until reset
    // or a fileSize call that still holds 0.
    if (!attributes_) {
        Attributes attributes;
        struct statx buffer;
        const QByteArray path = QFile::encodeName(filePath_);
        if (::statx(AT_FDCWD, path.constData(), 0, STATX_BASIC_STATS | STATX_BTIME, &buffer) == 0) {
            attributes.exists = true;
            attributes.modification = dateOf(buffer.stx_mtime);
            // The mask tells whether the file system really supplied a birth time; without that
            // bit the field must not be used.
            attributes.creation = (buffer.stx_mask & STATX_BTIME) ? dateOf(buffer.stx_btime)
                                                                  : attributes.modification;
            attributes.modificationNs = nanosecondsOf(buffer.stx_mtime);
            attributes.creationNs = (buffer.stx_mask & STATX_BTIME)
                ? nanosecondsOf(buffer.stx_btime)
                : attributes.modificationNs;
            attributes.size = buffer.stx_size;
        }
        attributes_ = attributes;
    }
    return *attributes_;
}

QDateTime NXLogFileInfo::creationDate()
{
    return fileAttributes().creation;
}

QDateTime NXLogFileInfo::modificationDate()
{
    return fileAttributes().modification;
}

uint64_t NXLogFileInfo::fileSize()
{
    // 0 doubles as "not read yet", so an empty file is measured again on each call. Once nonzero,
    // the value stays even if the file grows; a new info object is needed to see the later size.
    if (fileSize_ == 0) {
        attributes_.reset();
        fileSize_ = fileAttributes().size;
    }
    return fileSize_;
}

double NXLogFileInfo::age()
{
    const QDateTime created = creationDate();
    if (!created.isValid())
        return 0;
    // A creation time 1500 ms ago gives 1.5; one ahead of the system clock gives a negative age.
    return double(created.msecsTo(QDateTime::currentDateTimeUtc())) / 1000.0;
}

QString NXLogFileInfo::description()
{
    const auto date = [](const QDateTime& d) {
        return d.isValid() ? d.toString(Qt::ISODateWithMs) : QStringLiteral("(null)");
    };
    return QStringLiteral("{\n    age = %1;\n    creationDate = %2;\n    fileAttributes = %3;\n"
                          "    fileName = \"%4\";\n    filePath = \"%5\";\n    fileSize = %6;\n"
                          "    isArchived = %7;\n    modificationDate = %8;\n}")
        .arg(QString::number(age()), date(creationDate()),
             fileAttributes().exists ? QStringLiteral("{...}") : QStringLiteral("(null)"),
             fileName(), filePath_, QString::number(fileSize()),
             QString::number(isArchived() ? 1 : 0), date(modificationDate()));
}

bool NXLogFileInfo::isArchived()
{
    return hasExtendedAttributeWithName(archivedAttributeName());
}

void NXLogFileInfo::setIsArchived(bool archived)
{
    if (archived)
        addExtendedAttributeWithName(archivedAttributeName());
    else
        removeExtendedAttributeWithName(archivedAttributeName());
}

void NXLogFileInfo::reset()
{
    fileName_ = QString();
    attributes_.reset();
}

void NXLogFileInfo::renameFile(const QString& newFileName)
{
    // The same name leaves file and caches untouched.
    if (newFileName == fileName())
        return;
    const QString newPath = QFileInfo(filePath_).dir().filePath(newFileName);
    // rename replaces an existing file of the new name without asking.
    if (::rename(QFile::encodeName(filePath_).constData(), QFile::encodeName(newPath).constData())
        != 0) {
        // errno is saved first because building the message may overwrite it.
        const int error = errno;
        platform::log(QStringLiteral("NXLogFileInfo: Error renaming file (%1): %2")
                          .arg(fileName(), QString::fromLocal8Bit(std::strerror(error))));
    }
    filePath_ = newPath;
    // The cached name belongs to the old path, so it must go together with the attributes.
    reset();
}

bool NXLogFileInfo::hasExtendedAttributeWithName(const char* name) const
{
    // A null buffer of size 0 asks only for the value's length. The mark is empty, so length 0
    // means present and only a negative result means absent or unreadable.
    return ::getxattr(QFile::encodeName(filePath_).constData(), name, nullptr, 0) >= 0;
}

void NXLogFileInfo::addExtendedAttributeWithName(const char* name)
{
    // Flags of 0 create the attribute or replace it, so marking a file twice succeeds.
    const int result = ::setxattr(QFile::encodeName(filePath_).constData(), name, "", 0, 0);
    if (result < 0) {
        platform::log(QStringLiteral("NXLogFileInfo: setxattr(%1, %2): error = %3")
                          .arg(QString::fromUtf8(name), fileName(), QString::number(result)));
    }
}

void NXLogFileInfo::removeExtendedAttributeWithName(const char* name)
{
    const int result = ::removexattr(QFile::encodeName(filePath_).constData(), name);
    // ENODATA means the attribute was not there, which is the wanted end state and is not
    // reported.
    if (result < 0 && errno != ENODATA) {
        platform::log(QStringLiteral("NXLogFileInfo: removexattr(%1, %2): error = %3")
                          .arg(QString::fromUtf8(name), fileName(), QString::number(result)));
    }
}

bool NXLogFileInfo::reverseCompareByCreationDate(const std::shared_ptr<NXLogFileInfo>& a,
                                                 const std::shared_ptr<NXLogFileInfo>& b)
{
    // Both sides come from the cache once read, so the order cannot shift during a sort even if
    // the files change. A file that could not be read counts as time 0 and sorts behind those with
    // later times.
    const int64_t first = a->fileAttributes().creationNs;
    const int64_t second = b->fileAttributes().creationNs;
    if (first != second)
        return first > second;
    // Equal times fall back to the path, so different files get a definite order and listings are
    // repeatable.
    return a->filePath_ > b->filePath_;
}

bool NXLogFileInfo::reverseCompareByModificationDate(const std::shared_ptr<NXLogFileInfo>& a,
                                                     const std::shared_ptr<NXLogFileInfo>& b)
{
    const int64_t first = a->fileAttributes().modificationNs;
    const int64_t second = b->fileAttributes().modificationNs;
    if (first != second)
        return first > second;
    return a->filePath_ > b->filePath_;
}
