// NXHTTPRequest: replies downloaded to a file. The bytes go to a temporary file with a fresh,
// exclusive name readable by this account only; a download that may resume appends to what an
// earlier run left when the server answers the range it was asked for.
#include "httpclient/NXHTTPRequest.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

namespace {

NXHTTPErrorPtr moveError(const QString& from, const QString& to)
{
    return NXHTTPError::requestError(
        8, QStringLiteral("Failed to move file from '%1' to '%2'").arg(from, to));
}

NXHTTPErrorPtr deleteError(const QString& path)
{
    return NXHTTPError::requestError(
        8, QStringLiteral("Failed to delete file at path '%1'").arg(path));
}

NXHTTPErrorPtr writeError(const QString& path, const QString& reason)
{
    // The reason travels as an underlying error with code 0, so the caller gets error 8 with its
    // cause attached.
    return NXHTTPError::requestError(
        8, QStringLiteral("Failed to write to file at path '%1'").arg(path),
        std::make_shared<const NXHTTPError>(NXPOSIXErrorDomain, 0, reason));
}

// Opens `path` for the download, or a new temporary file when it is null (then `path` names it).
std::unique_ptr<QFile> openDownloadFile(QString* path, bool append)
{
    if (path->isNull()) {
        auto file = std::make_unique<QTemporaryFile>(QDir::tempPath()
                                                     + QStringLiteral("/nxhttp-download-XXXXXX"));
        // The file must outlive this object: closeDownloadFiles() destroys the object, and
        // finishFileDownload() then works on what is left on disk.
        file->setAutoRemove(false);
        if (!file->open())
            return nullptr;
        *path = file->fileName();
        return file;
    }
    auto file = std::make_unique<QFile>(*path);
    const QIODevice::OpenMode mode =
        QIODevice::WriteOnly | (append ? QIODevice::Append : QIODevice::Truncate);
    // The permissions count only when this call creates the file; one that is already there keeps
    // its own.
    if (!file->open(mode, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return nullptr;
    return file;
}

bool removeIfPresent(const QString& path)
{
    // exists() follows links, so a link whose target is gone looks absent to it; isSymLink()
    // catches that case. A path with nothing there counts as success.
    const QFileInfo info(path);
    return !(info.exists() || info.isSymLink()) || QFile::remove(path);
}

} // namespace

// The first call of a run opens the files, and later calls write on to them. False means the
// request has already been failed here, so the caller only has to stop.
bool NXHTTPRequest::writeDownloadedBytes(const QByteArray& raw, const QByteArray& inflated)
{
    const bool inflating = isResponseCompressed() && !shouldWaitToInflate_;
    if (!downloadFile_) {
        const bool rangeSent = requestHeaders().contains(QStringLiteral("Range"));
        const bool rangeAnswered = responseHeaders().contains(QStringLiteral("Content-Range"));
        // All three are needed to append. If one is missing, a file that is already there is
        // truncated.
        const bool append = allowResumeForFileDownloads_ && rangeSent && rangeAnswered;
        if (rangeSent && !rangeAnswered && partialDownloadSize_ != 0) {
            // The server sends the whole file again: start it over.
            incrementDownloadSizeBy(-int64_t(partialDownloadSize_));
            // With 1000 bytes kept from before and no Content-Range in the reply, the announced
            // size has just dropped by 1000; clearing the count makes progress start from zero as
            // well.
            partialDownloadSize_ = 0;
        }
        QString path = temporaryFileDownloadPath();
        downloadFile_ = openDownloadFile(&path, append);
        // Stored before the check below, so that a retry opens this file again rather than a new
        // one.
        setTemporaryFileDownloadPath(path);
        if (!downloadFile_) {
            failWithError(writeError(path, QStringLiteral("cannot open the file")));
            return false;
        }
        if (inflating) {
            QString inflatedPath = temporaryUncompressedDataDownloadPath();
            inflatedDownloadFile_ = openDownloadFile(&inflatedPath, append);
            setTemporaryUncompressedDataDownloadPath(inflatedPath);
            if (!inflatedDownloadFile_) {
                failWithError(writeError(inflatedPath, QStringLiteral("cannot open the file")));
                return false;
            }
        }
    }
    // The bytes are kept as received even while inflating. A short write counts as a failure.
    if (downloadFile_->write(raw) != raw.size()) {
        failWithError(writeError(downloadFile_->fileName(), downloadFile_->errorString()));
        return false;
    }
    if (inflatedDownloadFile_ && inflatedDownloadFile_->write(inflated) != inflated.size()) {
        failWithError(
            writeError(inflatedDownloadFile_->fileName(), inflatedDownloadFile_->errorString()));
        return false;
    }
    return true;
}

// Null means success or that there was nothing to finish.
NXHTTPErrorPtr NXHTTPRequest::finishFileDownload()
{
    const QString temporary = temporaryFileDownloadPath();
    if (temporary.isNull() || downloadDestinationPath().isNull())
        return nullptr;
    // Closing writes out what QFile still buffers, so it has to come before the file is read or
    // moved by name.
    closeDownloadFiles(false);
    // The redirect's own body was dropped on receipt in this case, so the file holds an earlier
    // run's part and stays for the next request.
    if (shouldRedirect_ && needsRedirect_ && allowResumeForFileDownloads_)
        return nullptr;
    const QString destination = downloadDestinationPath();
    NXHTTPErrorPtr error;
    if (isResponseCompressed()) {
        if (shouldWaitToInflate_) {
            NXHTTPErrorPtr inflateError;
            if (!NXDataDecompressor::uncompressDataFromFile(temporary, destination, &inflateError))
                error = inflateError;
        } else {
            const QString inflated = temporaryUncompressedDataDownloadPath();
            // QFile::rename() does not replace an existing file, so the destination has to go
            // first.
            if (!removeIfPresent(destination))
                error = deleteError(destination);
            else if (!QFile::rename(inflated, destination))
                error = moveError(inflated, destination);
            setTemporaryUncompressedDataDownloadPath(QString());
        }
        // The received, still compressed file is no longer needed; an earlier error takes
        // precedence over failing to delete it.
        if (!removeIfPresent(temporary) && !error)
            error = deleteError(temporary);
    } else if (!removeIfPresent(destination)) {
        error = deleteError(destination);
    } else if (!QFile::rename(temporary, destination)) {
        error = moveError(temporary, destination);
    }
    setTemporaryFileDownloadPath(QString());
    return error;
}

// With false only the handles are closed and both files stay, as a retry needs. With true the
// files of an incomplete reply go too, except a received part that may be resumed.
void NXHTTPRequest::closeDownloadFiles(bool removeUnfinished)
{
    downloadFile_.reset();
    inflatedDownloadFile_.reset();
    if (!removeUnfinished || complete())
        return;
    if (!allowResumeForFileDownloads_) {
        QString path = temporaryFileDownloadPath();
        // The path is forgotten only once the file is gone.
        if (!path.isNull() && removeIfPresent(path))
            setTemporaryFileDownloadPath(QString());
    }
    QString inflated = temporaryUncompressedDataDownloadPath();
    if (!inflated.isNull() && removeIfPresent(inflated))
        setTemporaryUncompressedDataDownloadPath(QString());
}
