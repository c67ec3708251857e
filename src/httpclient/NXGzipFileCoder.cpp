/*
 * Runs a file through a chunk coder into another file and turns file and zlib failures into
 * request errors of code 11. codeFile() opens both files, hands the source to `code` piece by
 * piece and writes what comes back, until a short read marks the end. It stops at the first
 * failure, which is the one the caller gets. Each way out of codeFile() calls `close` exactly
 * once, so the coder's stream is ended whether the run worked or not.
 */
#include "httpclient/NXGzipFileCoder.h"

#include <QFile>
#include <QFileInfo>

#include <zlib.h>

#include <cerrno>

namespace {

constexpr qint64 ChunkSize = 262144;

void store(NXHTTPErrorPtr* error, NXHTTPErrorPtr value)
{
    if (error)
        *error = std::move(value);
}

NXHTTPErrorPtr fileError(const QString& text, const QFile& file)
{
    return NXHTTPError::requestError(11, text,
                                     std::make_shared<const NXHTTPError>(NXPOSIXErrorDomain,
                                                                         int64_t(file.error()),
                                                                         file.errorString()));
}

} // namespace

bool NXGzipFileCoder::codeFile(const QString& source, const QString& destination, const char* word,
                               const ChunkCoder& code, const std::function<NXHTTPErrorPtr()>& close,
                               NXHTTPErrorPtr* error)
{
    const QString what = QString::fromLatin1(word);
    QFile output(destination);
    if (!output.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        // The arg() call with several strings fills every place in one pass, so a path that itself
        // holds "%3" is not expanded again.
        store(error,
              NXHTTPError::requestError(
                  11,
                  QStringLiteral("%1 of %2 failed because we were to create a file at %3")
                      .arg(what, source, destination)));
        // An error from close() is dropped here and on the other early exits: the failure already
        // stored came first.
        close();
        return false;
    }
    if (!QFileInfo::exists(source)) {
        store(error,
              NXHTTPError::requestError(
                  11, QStringLiteral("%1 of %2 failed the file does not exist").arg(what, source)));
        close();
        return false;
    }
    QFile input(source);
    if (!input.open(QIODevice::ReadOnly)) {
        store(error,
              fileError(QStringLiteral("%1 of %2 failed because we were unable to read from "
                                       "the source data file")
                            .arg(what, source),
                        input));
        close();
        return false;
    }
    QByteArray chunk(ChunkSize, Qt::Uninitialized);
    for (;;) {
        const qint64 read = input.read(chunk.data(), ChunkSize);
        if (read < 0) {
            store(error,
                  fileError(QStringLiteral("%1 of %2 failed because we were unable to read "
                                           "from the source data file")
                                .arg(what, source),
                            input));
            close();
            return false;
        }
        // A short read is the end of the source. 300000 bytes give calls of 262144 and 37856
        // bytes, the second with `last` set; exactly 262144 bytes give one full call and then one
        // of 0 bytes with `last` set.
        const bool last = read < ChunkSize;
        NXHTTPErrorPtr chunkError;
        const std::optional<QByteArray> coded
            = code(chunk.constData(), size_t(read), last, &chunkError);
        // No result without an error counts as no output for this chunk, and the loop goes on.
        if (!coded && chunkError) {
            store(error, chunkError);
            close();
            return false;
        }
        if (coded && !coded->isEmpty() && output.write(*coded) != coded->size()) {
            store(error,
                  fileError(QStringLiteral("%1 of %2 failed because we were unable to write "
                                           "to the destination data file at %3")
                                .arg(what, source, destination),
                            output));
            close();
            return false;
        }
        if (last)
            break;
    }
    input.close();
    // QFile buffers its writes, so a full disk may show only here; QFile::close() returns nothing
    // to test.
    if (!output.flush()) {
        store(error,
              fileError(QStringLiteral("%1 of %2 failed because we were unable to write to "
                                       "the destination data file at %3")
                            .arg(what, source, destination),
                        output));
        close();
        return false;
    }
    output.close();
    if (NXHTTPErrorPtr closeError = close()) {
        store(error, closeError);
        return false;
    }
    return true;
}

void NXGzipFileCoder::resetStream(z_stream& stream)
{
    // Overwrites the whole struct, including zlib's pointer to its state, so use it only before an
    // init call or after the matching end call. Null allocators make zlib use its own.
    stream = z_stream {};
    stream.zalloc = Z_NULL;
    stream.zfree = Z_NULL;
    stream.opaque = Z_NULL;
    stream.next_in = Z_NULL;
    stream.avail_in = 0;
}

NXHTTPErrorPtr NXGzipFileCoder::zlibError(const char* word, int code, const char* message)
{
    return NXHTTPError::requestError(
        11,
        QStringLiteral("%1 of data failed with code %2").arg(QString::fromLatin1(word)).arg(code),
        std::make_shared<const NXHTTPError>(NXZlibErrorDomain, code,
                                            QString::fromUtf8(message ? message : zError(code))));
}
