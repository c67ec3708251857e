// NXDataCompressor: gzip encoding over zlib, of one buffer, chunk by chunk as a stream, or from
// one file into another. Failures are errors of NXHTTPRequestErrorDomain with code 11.
#pragma once

#include "httpclient/NXHTTPError.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

struct z_stream_s;

class NXDataCompressor {
public:
    // The stream is not set up yet; see setupStream() or compressor().
    NXDataCompressor();
    // Closes the stream when it is ready.
    ~NXDataCompressor();
    NXDataCompressor(const NXDataCompressor&) = delete;
    NXDataCompressor& operator=(const NXDataCompressor&) = delete;

    // A compressor whose stream is set up; null when zlib refuses.
    static std::unique_ptr<NXDataCompressor> compressor();

    // Null, or the error: sets the stream up unless it is ready already.
    NXHTTPErrorPtr setupStream();
    // Null, or the error: ends the stream when it is ready.
    NXHTTPErrorPtr closeStream();
    bool streamReady() const { return streamReady_; }

    // The gzip bytes this chunk gives (possibly none until more input or the finish), or nullopt
    // on failure with the error in *error when error is not null. A length of 0 answers nullopt
    // without an error. With shouldFinish the gzip stream ends after this chunk.
    std::optional<QByteArray> compressBytes(const char* bytes, size_t length,
                                            NXHTTPErrorPtr* error, bool shouldFinish);

    // The gzip form of `data`, or nullopt (empty data, or a failure with *error set).
    static std::optional<QByteArray> compressData(const QByteArray& data, NXHTTPErrorPtr* error);
    // Writes the gzip form of the file `source` to `destination` (replaced). False on failure
    // with the error in *error when error is not null; a missing source leaves `destination`
    // empty.
    static bool compressDataFromFile(const QString& source, const QString& destination,
                                     NXHTTPErrorPtr* error);

    // "Compression of data failed with code %i", with the stream's message underlying.
    static NXHTTPErrorPtr deflateErrorWithCode(int code, const char* message = nullptr);

private:
    // compressBytes() without the early answer for no input, so that a stream can be finished
    // after its last full chunk.
    std::optional<QByteArray> deflateChunk(const char* bytes, size_t length, NXHTTPErrorPtr* error,
                                           bool shouldFinish);

    std::unique_ptr<z_stream_s> stream_;
    bool streamReady_ = false;
};
