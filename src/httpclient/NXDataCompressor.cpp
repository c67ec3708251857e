/*
 * Turns plain bytes into one gzip stream by running zlib's deflate into a buffer that grows as
 * needed. setupStream() has to come first, then the chunks in order, the last one with the finish
 * flag; closeStream() or the destructor then gives zlib's state back. The static entry points for
 * a buffer and for a file each build a compressor of their own and end up in the same
 * deflateChunk(). The ready flag records whether a deflateEnd is still owed.
 */
#include "httpclient/NXDataCompressor.h"

#include "httpclient/NXGzipFileCoder.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace {

// Window bits 15 with a gzip header and trailer.
constexpr int GzipWindowBits = 31;

} // namespace

// Defined here because the header only forward-declares z_stream_s, and unique_ptr needs the
// complete type to create and delete it.
NXDataCompressor::NXDataCompressor() : stream_(std::make_unique<z_stream>())
{
}

NXDataCompressor::~NXDataCompressor()
{
    closeStream();
}

std::unique_ptr<NXDataCompressor> NXDataCompressor::compressor()
{
    auto result = std::make_unique<NXDataCompressor>();
    if (result->setupStream())
        return nullptr;
    return result;
}

NXHTTPErrorPtr NXDataCompressor::setupStream()
{
    if (streamReady_)
        return nullptr;
    // deflateInit2 reads the allocator fields of the struct, so the reset has to come before it.
    NXGzipFileCoder::resetStream(*stream_);
    const int status = deflateInit2(stream_.get(), Z_DEFAULT_COMPRESSION, Z_DEFLATED,
                                    GzipWindowBits, 8, Z_DEFAULT_STRATEGY);
    if (status != Z_OK)
        return deflateErrorWithCode(status, stream_->msg);
    streamReady_ = true;
    return nullptr;
}

NXHTTPErrorPtr NXDataCompressor::closeStream()
{
    if (!streamReady_)
        return nullptr;
    // Cleared before deflateEnd, so that the destructor does not end the stream a second time,
    // even after an error.
    streamReady_ = false;
    const int status = deflateEnd(stream_.get());
    // Z_DATA_ERROR only says the stream was ended before it was finished.
    if (status != Z_OK && status != Z_DATA_ERROR)
        return deflateErrorWithCode(status, stream_->msg);
    return nullptr;
}

std::optional<QByteArray> NXDataCompressor::compressBytes(const char* bytes, size_t length,
                                                          NXHTTPErrorPtr* error, bool shouldFinish)
{
    // Comes before the finish flag is looked at: an empty chunk can't finish a stream through this
    // method.
    if (length == 0)
        return std::nullopt;
    return deflateChunk(bytes, length, error, shouldFinish);
}

std::optional<QByteArray> NXDataCompressor::deflateChunk(const char* bytes, size_t length,
                                                         NXHTTPErrorPtr* error, bool shouldFinish)
{
    if (!streamReady_) {
        if (error)
            *error = deflateErrorWithCode(Z_STREAM_ERROR);
        return std::nullopt;
    }
    const size_t growth = std::max(length / 2, NXGzipFileCoder::MinimumGrowth);
    QByteArray output(qsizetype(std::max(length / 2, NXGzipFileCoder::MinimumGrowth)),
                      Qt::Uninitialized);
    size_t produced = 0;
    size_t offset = 0;
    for (;;) {
        // avail_in is an unsigned int, so a very large chunk goes in by pieces. Only the final
        // piece may carry Z_FINISH, since no input can follow it in the same stream.
        const size_t feed = std::min(length - offset, NXGzipFileCoder::LargestFeed);
        const bool lastFeed = offset + feed == length;
        stream_->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes + offset));
        stream_->avail_in = uInt(feed);
        const int flush = shouldFinish && lastFeed ? Z_FINISH : Z_NO_FLUSH;
        int status = Z_OK;
        // A full output buffer may mean that deflate has more to give, so it is called again until
        // it leaves room unused with all input taken, or reports the end of the stream.
        do {
            // Growing by at least half of what is already there keeps reallocations few: at
            // 8,000,000 bytes produced, the buffer gains 4,000,000 or more.
            if (produced == size_t(output.size()))
                output.resize(output.size() + qsizetype(std::max(growth, produced / 2)));
            const size_t room = std::min(size_t(output.size()) - produced, size_t(UINT_MAX));
            stream_->next_out = reinterpret_cast<Bytef*>(output.data() + produced);
            stream_->avail_out = uInt(room);
            status = deflate(stream_.get(), flush);
            produced += room - stream_->avail_out;
            if (status != Z_OK && status != Z_STREAM_END) {
                if (error)
                    *error = deflateErrorWithCode(status, stream_->msg);
                return std::nullopt;
            }
        } while (status != Z_STREAM_END && (stream_->avail_out == 0 || stream_->avail_in > 0));
        offset += feed;
        if (lastFeed)
            break;
    }
    output.truncate(qsizetype(produced));
    return output;
}

std::optional<QByteArray>
NXDataCompressor::compressData(const QByteArray& data, NXHTTPErrorPtr* error)
{
    NXDataCompressor compressor;
    if (NXHTTPErrorPtr setupError = compressor.setupStream()) {
        if (error)
            *error = setupError;
        return std::nullopt;
    }
    // Empty data comes back from here as nullopt with *error untouched, so a caller can't take
    // nullopt alone as a sign that an error was set.
    return compressor.compressBytes(data.constData(), size_t(data.size()), error, true);
}

bool NXDataCompressor::compressDataFromFile(const QString& source, const QString& destination,
                                            NXHTTPErrorPtr* error)
{
    NXDataCompressor compressor;
    if (NXHTTPErrorPtr setupError = compressor.setupStream()) {
        if (error)
            *error = setupError;
        return false;
    }
    return NXGzipFileCoder::codeFile(
        source, destination, "Compression",
        [&compressor](const char* bytes, size_t length, bool last, NXHTTPErrorPtr* chunkError) {
            // The last call always finishes the stream, even with no bytes left.
            return compressor.deflateChunk(bytes, length, chunkError, last);
        },
        [&compressor] { return compressor.closeStream(); }, error);
}

NXHTTPErrorPtr NXDataCompressor::deflateErrorWithCode(int code, const char* message)
{
    return NXGzipFileCoder::zlibError("Compression", code, message);
}
