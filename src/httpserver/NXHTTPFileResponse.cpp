// Synchronous file replies. Every failure is logged and aborts the response, which makes the
// connection close after what it has already queued.
#include "httpserver/NXHTTPFileResponse.h"

#include "log/NXLogReport.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kNXLogSourceLevel = NXLogLevelWarning;
const QString kThisFile = NXSourceFileName(__FILE__);

} // namespace

std::shared_ptr<NXHTTPFileResponse> NXHTTPFileResponse::create(
    const QString& filePath, std::weak_ptr<NXHTTPResponseConnection> connection)
{
    if (filePath.isNull()) {
        NX_LOG_WARN("%@: Init failed - Nil filePath", kThisFile);
        return nullptr;
    }
    Found found = Found::Nothing;
    auto response = createIfFile(filePath, std::move(connection), &found);
    if (found == Found::Nothing)
        NX_LOG_WARN("%@: Init failed - Unable to get file attributes. filePath: %@", kThisFile,
                    filePath);
    else if (found == Found::Folder)
        NX_LOG_WARN("%@: Init failed - A folder is no file. filePath: %@", kThisFile, filePath);
    return response;
}

std::shared_ptr<NXHTTPFileResponse> NXHTTPFileResponse::createIfFile(
    const QString& filePath, std::weak_ptr<NXHTTPResponseConnection> connection, Found* found)
{
    *found = Found::Nothing;
    if (filePath.isNull())
        return nullptr;
    // The file is opened here and its length taken from the descriptor, so the file read is the
    // file examined whatever happens to the path's links later, without resolving each of them.
    // One that is there but cannot be opened now is still tried at the first read, which then
    // aborts.
    const QByteArray encoded = filePath.toUtf8();
    const int fd = ::open(encoded.constData(), O_RDONLY | O_CLOEXEC);
    const bool absent = fd == -1 && (errno == ENOENT || errno == ENOTDIR);
    struct stat attributes;
    if (absent
        || (fd != -1 ? ::fstat(fd, &attributes) : ::stat(encoded.constData(), &attributes)) != 0) {
        if (fd != -1)
            ::close(fd);
        return nullptr;
    }
    if (S_ISDIR(attributes.st_mode)) {
        *found = Found::Folder;
        if (fd != -1)
            ::close(fd);
        return nullptr;
    }
    *found = Found::File;
    auto response = std::shared_ptr<NXHTTPFileResponse>(
        new NXHTTPFileResponse(filePath, uint64_t(attributes.st_size), std::move(connection)));
    response->fileFD_ = fd;
    return response;
}

const QString& NXHTTPFileResponse::filePath() const
{
    if (!pathResolved_) {
        pathResolved_ = true;
        char resolved[PATH_MAX];
        if (::realpath(filePath_.toUtf8().constData(), resolved))
            filePath_ = QString::fromUtf8(resolved);
    }
    return filePath_;
}

NXHTTPFileResponse::NXHTTPFileResponse(QString path, uint64_t length,
                                       std::weak_ptr<NXHTTPResponseConnection> connection)
    : connection_(std::move(connection))
    , filePath_(std::move(path))
    , fileLength_(length)
{
}

NXHTTPFileResponse::~NXHTTPFileResponse()
{
    if (fileFD_ != -1)
        ::close(fileFD_);
}

void NXHTTPFileResponse::abort()
{
    if (auto connection = connection_.lock())
        connection->responseDidAbort(this);
    aborted_ = true;
}

bool NXHTTPFileResponse::openFileIfNeeded()
{
    if (aborted_)
        return false;
    if (fileFD_ != -1)
        return true;
    fileFD_ = ::open(filePath_.toUtf8().constData(), O_RDONLY | O_CLOEXEC);
    if (fileFD_ == -1) {
        NX_LOG_ERROR("%@[%p]: Unable to open file. filePath: %@", kThisFile, this, filePath_);
        abort();
        return false;
    }
    return true;
}

void NXHTTPFileResponse::setOffset(uint64_t offset)
{
    if (!openFileIfNeeded())
        return;
    // Reads say where they read from, so the offset needs no seek of its own.
    fileOffset_ = offset;
}

QByteArray NXHTTPFileResponse::readDataOfLength(uint64_t length)
{
    if (!openFileIfNeeded())
        return QByteArray();
    const uint64_t remaining = fileLength_ > fileOffset_ ? fileLength_ - fileOffset_ : 0;
    const uint64_t toRead = std::min(length, remaining);
    // Read straight into the bytes handed out: no buffer of our own and no copy.
    QByteArray data(qsizetype(toRead), Qt::Uninitialized);
    const ssize_t result = ::pread(fileFD_, data.data(), size_t(toRead), off_t(fileOffset_));
    if (result < 0) {
        NX_LOG_ERROR("%@: Error(%i) reading file(%@)", kThisFile, errno, filePath_);
        abort();
        return QByteArray();
    }
    if (result == 0) {
        NX_LOG_ERROR("%@: Read EOF on file(%@)", kThisFile, filePath_);
        abort();
        return QByteArray();
    }
    fileOffset_ += uint64_t(result);
    if (uint64_t(result) < toRead)
        data.truncate(qsizetype(result));
    return data;
}
