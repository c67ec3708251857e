// Asynchronous file replies. Linux cannot watch a regular file for readiness, so the read source
// is a block on the response's queue that runs while the source is resumed; each read suspends
// it again, and the connection's next request for data resumes it.
#include "httpserver/NXHTTPAsyncFileResponse.h"

#include "log/NXLogReport.h"

#include "core/SerialQueue.h"

#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kNXLogSourceLevel = NXLogLevelWarning;
const QString kThisFile = NXSourceFileName(__FILE__);

} // namespace

// The size found here becomes the content length for the life of the response. It is not looked up
// again when the file is opened later, on the first setOffset() or readDataOfLength().
std::shared_ptr<NXHTTPAsyncFileResponse> NXHTTPAsyncFileResponse::create(
    const QString& filePath, std::shared_ptr<NXHTTPResponseConnection> connection)
{
    if (filePath.isNull()) {
        NX_LOG_WARN("%@: Init failed - Nil filePath", kThisFile);
        return nullptr;
    }
    struct stat attributes;
    if (::stat(filePath.toUtf8().constData(), &attributes) != 0) {
        NX_LOG_WARN("%@: Init failed - Unable to get file attributes. filePath: %@", kThisFile,
                    filePath);
        return nullptr;
    }
    // The constructor is protected, which rules out std::make_shared. The response must be owned
    // by a shared_ptr, since resumeReadSource() calls shared_from_this().
    return std::shared_ptr<NXHTTPAsyncFileResponse>(
        new NXHTTPAsyncFileResponse(filePath, uint64_t(attributes.st_size), std::move(connection)));
}

NXHTTPAsyncFileResponse::NXHTTPAsyncFileResponse(
    QString path, uint64_t length, std::shared_ptr<NXHTTPResponseConnection> connection)
    : fileLength_(length)
    , filePath_(std::move(path))
    , connection_(std::move(connection))
{
}

NXHTTPAsyncFileResponse::~NXHTTPAsyncFileResponse()
{
    // connectionDidClose() sets the descriptor to -1 after closing it, so it is not closed twice.
    if (fileFD_ != -1)
        ::close(fileFD_);
}

void NXHTTPAsyncFileResponse::abort()
{
    if (connection_)
        connection_->responseDidAbort(this);
    // From here on openFileIfNeeded() refuses, so later calls start no new read.
    aborted_ = true;
}

bool NXHTTPAsyncFileResponse::openFileAndSetupReadSource()
{
    // O_CLOEXEC keeps the descriptor from being inherited by programs the process starts.
    fileFD_ = ::open(filePath_.toUtf8().constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fileFD_ == -1) {
        NX_LOG_ERROR("%@: Unable to open file. filePath: %@", kThisFile, filePath_);
        return false;
    }
    readQueue_ = platform::SerialQueue::create(QStringLiteral("NXHTTPAsyncFileResponse"));
    readSourceSuspended_ = true;
    return true;
}

bool NXHTTPAsyncFileResponse::openFileIfNeeded()
{
    if (aborted_)
        return false;
    if (fileFD_ != -1)
        return true;
    if (!openFileAndSetupReadSource()) {
        // Without data the connection would wait for ever: give up on the reply instead.
        abort();
        return false;
    }
    return true;
}

void NXHTTPAsyncFileResponse::setOffset(uint64_t offset)
{
    if (!openFileIfNeeded())
        return;
    // fileOffset_ counts the bytes handed to the connection, readOffset_ the bytes read from the
    // file. A seek sets both to the same place; afterwards readOffset_ runs ahead while a piece
    // waits in data_.
    fileOffset_ = offset;
    // The block may capture locals by reference because sync returns only after it has run.
    readQueue_->sync([&] {
        readOffset_ = offset;
        if (::lseek(fileFD_, off_t(offset), SEEK_SET) == -1) {
            NX_LOG_ERROR("%@[%p]: lseek failed - errno(%i) filePath(%@)", kThisFile, this, errno,
                         filePath_);
            abort();
        }
    });
}

// Each piece takes two calls: the first starts a read and returns null, and the second, made after
// responseHasAvailableData(), collects the piece. The length matters only to a call that starts a
// read; a waiting piece is handed out whole.
QByteArray NXHTTPAsyncFileResponse::readDataOfLength(uint64_t length)
{
    {
        std::lock_guard<std::mutex> lock(dataMutex_);
        if (!data_.isEmpty()) {
            QByteArray result = std::move(data_);
            data_ = QByteArray();
            fileOffset_ += uint64_t(result.size());
            return result;
        }
    }
    if (!openFileIfNeeded())
        return QByteArray();
    readQueue_->sync([&] {
        readRequestLength_ = length;
        Q_ASSERT_X(readSourceSuspended_, "NXHTTPAsyncFileResponse",
                   "Invalid logic - perhaps NXHTTPConnection has changed.");
        resumeReadSource();
    });
    return QByteArray();
}

// Compares what was handed out, not what was read, so a last piece still waiting in data_ keeps
// the reply unfinished.
bool NXHTTPAsyncFileResponse::isDone() { return fileOffset_ == fileLength_; }

void NXHTTPAsyncFileResponse::resumeReadSource()
{
    if (!readSourceSuspended_)
        return;
    readSourceSuspended_ = false;
    // The block holds a reference so that the response outlives a read that is still queued.
    auto self = shared_from_this();
    readQueue_->async([self] { self->doRead(); });
}

void NXHTTPAsyncFileResponse::doRead()
{
    // connectionDidClose() may have run between the queueing of this block and its turn; the file
    // is then closed already.
    if (readSourceSuspended_ || fileFD_ == -1)
        return;
    // Stops at zero instead of wrapping when the offset was set beyond the end of the file.
    const uint64_t remaining = fileLength_ > readOffset_ ? fileLength_ - readOffset_ : 0;
    // Bytes carried over in the buffer may be as many as the request or more: while the file has
    // unread bytes, still read (a fresh request's worth), never a wrapped or zero count that
    // would be taken for the end of the file.
    const uint64_t wanted = readRequestLength_ > readBufferOffset_
                                ? readRequestLength_ - readBufferOffset_
                                : std::max<uint64_t>(readRequestLength_, 1);
    // With a request of 1000 bytes and 200 carried over, 800 are wanted; if the file has only 500
    // left, 500 are read and placed after the 200.
    const uint64_t toRead = std::min(wanted, remaining);
    // The buffer only grows, so later reads of the same size reuse its memory.
    if (readBuffer_.size() < readBufferOffset_ + toRead)
        readBuffer_.resize(readBufferOffset_ + toRead);
    const ssize_t result = toRead > 0 ? ::read(fileFD_, readBuffer_.data() + readBufferOffset_,
                                               size_t(toRead))
                                      : 0;
    // One resume pays for one read. Suspending before the result is looked at covers the failure
    // paths too, and readDataOfLength() asserts this state before it resumes.
    readSourceSuspended_ = true;
    if (result < 0) {
        NX_LOG_ERROR("%@: Error(%i) reading file(%@)", kThisFile, errno, filePath_);
        abort();
        return;
    }
    // The length dates from creation, so a file shortened since then ends early here. The
    // announced length can no longer be met, and the reply is aborted.
    if (result == 0) {
        NX_LOG_ERROR("%@: Read EOF on file(%@)", kThisFile, filePath_);
        abort();
        return;
    }
    readOffset_ += uint64_t(result);
    readBufferOffset_ += uint64_t(result);
    processReadBuffer();
}

// An override may leave bytes in the buffer by keeping readBufferOffset_ above zero; doRead() then
// appends after them. This version passes on everything and starts again at zero.
void NXHTTPAsyncFileResponse::processReadBuffer()
{
    {
        // The lock covers only the handover and is released before the connection is told.
        std::lock_guard<std::mutex> lock(dataMutex_);
        data_ = QByteArray(readBuffer_.data(), qsizetype(readBufferOffset_));
    }
    readBufferOffset_ = 0;
    notifyDataAvailable();
}

void NXHTTPAsyncFileResponse::notifyDataAvailable()
{
    if (connection_)
        connection_->responseHasAvailableData(this);
}

void NXHTTPAsyncFileResponse::connectionDidClose()
{
    if (!readQueue_)
        return;
    // Waits for a read in progress to finish, so the descriptor is not closed under it. Dropping
    // the connection on the same queue means no later read reports to it.
    readQueue_->sync([&] {
        connection_.reset();
        readSourceSuspended_ = true;
        if (fileFD_ != -1) {
            ::close(fileFD_);
            fileFD_ = -1;
        }
    });
}
