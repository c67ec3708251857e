// Synchronous file replies. Every failure is logged and aborts the response, which makes the
// connection close after what it has already queued.
#include "httpserver/NXHTTPFileResponse.h"

#include "log/NXLogReport.h"

#include <QFileInfo>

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
    // Links are resolved so that the path read is the path checked.
    QString path = filePath;
    char resolved[PATH_MAX];
    if (::realpath(filePath.toUtf8().constData(), resolved))
        path = QString::fromUtf8(resolved);
    struct stat attributes;
    if (::stat(path.toUtf8().constData(), &attributes) != 0) {
        NX_LOG_WARN("%@: Init failed - Unable to get file attributes. filePath: %@", kThisFile,
                    path);
        return nullptr;
    }
    return std::shared_ptr<NXHTTPFileResponse>(
        new NXHTTPFileResponse(path, uint64_t(attributes.st_size), std::move(connection)));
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
    fileOffset_ = offset;
    if (::lseek(fileFD_, off_t(offset), SEEK_SET) == -1) {
        NX_LOG_ERROR("%@[%p]: lseek failed - errno(%i) filePath(%@)", kThisFile, this, errno,
                     filePath_);
        abort();
    }
}

QByteArray NXHTTPFileResponse::readDataOfLength(uint64_t length)
{
    if (!openFileIfNeeded())
        return QByteArray();
    const uint64_t remaining = fileLength_ > fileOffset_ ? fileLength_ - fileOffset_ : 0;
    const uint64_t toRead = std::min(length, remaining);
    if (buffer_.size() < toRead)
        buffer_.resize(toRead); // the buffer only grows and is reused
    const ssize_t result = ::read(fileFD_, buffer_.data(), size_t(toRead));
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
    return QByteArray(buffer_.data(), qsizetype(result));
}
