/*
 * Decodes a gzip or zlib stream with inflate into a growing buffer and stops as soon as the output
 * passes an optional bound. A stream is set up once and then fed chunk by chunk; zlib's own state
 * carries the window and the running output count from call to call, so the bound covers the
 * stream as a whole. The static entry points each use a decompressor of their own, set the bound
 * before feeding it, and share uncompressBytes() as the one decoding loop.
 */
#include "httpclient/NXDataDecompressor.h"

#include "httpclient/NXGzipFileCoder.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace {

// Window bits 15 with automatic detection of a gzip or zlib header.
constexpr int AutomaticWindowBits = 47;

} // namespace

NXDataDecompressor::NXDataDecompressor() : stream_(std::make_unique<z_stream>())
{
}

// Does nothing after an explicit closeStream(); call that one where an error from closing matters,
// as it is dropped here.
NXDataDecompressor::~NXDataDecompressor()
{
    closeStream();
}

std::unique_ptr<NXDataDecompressor> NXDataDecompressor::decompressor()
{
    auto result = std::make_unique<NXDataDecompressor>();
    if (result->setupStream())
        return nullptr;
    return result;
}

NXHTTPErrorPtr NXDataDecompressor::setupStream()
{
    if (streamReady_)
        return nullptr;
    NXGzipFileCoder::resetStream(*stream_);
    const int status = inflateInit2(stream_.get(), AutomaticWindowBits);
    if (status != Z_OK)
        return inflateErrorWithCode(status, stream_->msg);
    streamReady_ = true;
    // closeStream() leaves this flag alone, so it can still be read after closing. Without the
    // reset here, the input of the next stream would be skipped as coming after the end.
    streamEnded_ = false;
    return nullptr;
}

NXHTTPErrorPtr NXDataDecompressor::closeStream()
{
    if (!streamReady_)
        return nullptr;
    streamReady_ = false;
    const int status = inflateEnd(stream_.get());
    if (status != Z_OK)
        return inflateErrorWithCode(status, stream_->msg);
    return nullptr;
}

std::optional<QByteArray>
NXDataDecompressor::uncompressBytes(const char* bytes, size_t length, NXHTTPErrorPtr* error)
{
    if (length == 0)
        return std::nullopt;
    if (!streamReady_) {
        if (error)
            *error = inflateErrorWithCode(Z_STREAM_ERROR);
        return std::nullopt;
    }
    const size_t growth = std::max(length / 2, NXGzipFileCoder::MinimumGrowth);
    // Starts empty; the first round of the inner loop gives it its size.
    QByteArray output;
    size_t produced = 0;
    size_t offset = 0;
    // Once the stream has ended, a further chunk skips this loop and gives an empty array, not
    // nullopt, so trailing bytes are no failure.
    while (offset < length && !streamEnded_) {
        const size_t feed = std::min(length - offset, NXGzipFileCoder::LargestFeed);
        stream_->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes + offset));
        stream_->avail_in = uInt(feed);
        // Input may be used up while output is still held back in the stream's window, so the
        // loop also runs while the last call filled all the room it had.
        for (;;) {
            if (produced == size_t(output.size())) {
                // The first guess is one and a half times the input, so 100,000 bytes get room for
                // at least 150,000; later rounds add at least half of what was produced.
                const size_t more = std::max({growth, produced / 2, length + length / 2});
                output.resize(qsizetype(produced + more));
            }
            size_t room = std::min(size_t(output.size()) - produced, size_t(UINT_MAX));
            // total_out counts over all calls on this stream. With a bound of 10 and 8 bytes
            // already out, 3 more are allowed, and the third of them makes 11 and trips the test
            // below.
            if (maximumOutputLength_ != 0) {
                // One byte past the bound is enough to see that the bound is passed.
                const uint64_t allowed = maximumOutputLength_ + 1 - stream_->total_out;
                room = size_t(std::min<uint64_t>(room, allowed));
            }
            stream_->next_out = reinterpret_cast<Bytef*>(output.data() + produced);
            stream_->avail_out = uInt(room);
            const int status = inflate(stream_.get(), Z_NO_FLUSH);
            produced += room - stream_->avail_out;
            // Tested before the status, so a stream that ends exactly on the byte past the bound
            // still fails.
            if (maximumOutputLength_ != 0 && stream_->total_out > maximumOutputLength_) {
                if (error)
                    *error = outputLimitError(maximumOutputLength_);
                return std::nullopt;
            }
            if (status == Z_STREAM_END) {
                streamEnded_ = true;
                break;
            }
            // No progress was possible: all input is used and nothing is held back.
            if (status == Z_BUF_ERROR && stream_->avail_in == 0)
                break;
            if (status != Z_OK) {
                if (error)
                    *error = inflateErrorWithCode(status, stream_->msg);
                return std::nullopt;
            }
            // Room left over with no input left means that inflate has given all it can for this
            // piece.
            if (stream_->avail_in == 0 && stream_->avail_out != 0)
                break;
        }
        offset += feed;
    }
    output.truncate(qsizetype(produced));
    return output;
}

std::optional<QByteArray> NXDataDecompressor::uncompressData(const QByteArray& data,
                                                             NXHTTPErrorPtr* error,
                                                             uint64_t maximumOutputLength)
{
    NXDataDecompressor decompressor;
    decompressor.setMaximumOutputLength(maximumOutputLength);
    if (NXHTTPErrorPtr setupError = decompressor.setupStream()) {
        if (error)
            *error = setupError;
        return std::nullopt;
    }
    return decompressor.uncompressBytes(data.constData(), size_t(data.size()), error);
}

bool NXDataDecompressor::decodedLengthFits(const QByteArray& data, uint64_t bound)
{
    NXDataDecompressor decompressor;
    decompressor.setMaximumOutputLength(bound);
    // A set-up that fails says nothing about the size, so it is answered like data that can't be
    // decoded.
    if (decompressor.setupStream())
        return true;
    // 40,000 bytes are decoded as pieces of 16384, 16384 and 7232; each piece's output is dropped
    // before the next one starts, while total_out keeps the sum.
    constexpr qsizetype kPiece = 16384;
    for (qsizetype offset = 0; offset < data.size() && !decompressor.streamEnded();
         offset += kPiece) {
        NXHTTPErrorPtr error;
        const qsizetype length = std::min(kPiece, data.size() - offset);
        // The length is above 0 here, so nullopt means a failure. Errors for the bound and for
        // broken data share one type, so the description tells them apart, and only the one for
        // the bound answers false.
        if (!decompressor.uncompressBytes(data.constData() + offset, size_t(length), &error))
            return !(error && error->localizedDescription()
                                  == outputLimitError(bound)->localizedDescription());
    }
    return true;
}

bool NXDataDecompressor::uncompressDataFromFile(const QString& source, const QString& destination,
                                                NXHTTPErrorPtr* error, uint64_t maximumOutputLength)
{
    NXDataDecompressor decompressor;
    decompressor.setMaximumOutputLength(maximumOutputLength);
    if (NXHTTPErrorPtr setupError = decompressor.setupStream()) {
        if (error)
            *error = setupError;
        return false;
    }
    return NXGzipFileCoder::codeFile(
        source, destination, "Decompression",
        [&decompressor](const char* bytes, size_t length, bool, NXHTTPErrorPtr* chunkError) {
            // The flag for the last chunk goes unused, because a gzip or zlib stream marks its own
            // end.
            return decompressor.uncompressBytes(bytes, length, chunkError);
        },
        [&decompressor] { return decompressor.closeStream(); }, error);
}

NXHTTPErrorPtr NXDataDecompressor::inflateErrorWithCode(int code, const char* message)
{
    return NXGzipFileCoder::zlibError("Decompression", code, message);
}

// decodedLengthFits() recognises this failure by its text, so the wording must stay different from
// what inflateErrorWithCode() gives.
NXHTTPErrorPtr NXDataDecompressor::outputLimitError(uint64_t limit)
{
    return NXHTTPError::requestError(
        11,
        QStringLiteral("Decompression of data failed because it exceeds the limit of %1 bytes")
            .arg(limit));
}
