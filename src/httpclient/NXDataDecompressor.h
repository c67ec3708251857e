// NXDataDecompressor: gzip or zlib decoding over zlib, of one buffer, chunk by chunk as a stream,
// or from one file into another, with an optional bound on the decoded size so that a small
// hostile body cannot expand without end. Failures are errors of NXHTTPRequestErrorDomain, 11.
#pragma once

#include "httpclient/NXHTTPError.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

struct z_stream_s;

class NXDataDecompressor {
public:
    // The stream is not set up yet; see setupStream() or decompressor().
    NXDataDecompressor();
    // Closes the stream when it is ready.
    ~NXDataDecompressor();
    NXDataDecompressor(const NXDataDecompressor&) = delete;
    NXDataDecompressor& operator=(const NXDataDecompressor&) = delete;

    // A decompressor whose stream is set up; null when zlib refuses.
    static std::unique_ptr<NXDataDecompressor> decompressor();

    // Null, or the error: sets the stream up unless it is ready already.
    NXHTTPErrorPtr setupStream();
    // Null, or the error: ends the stream when it is ready.
    NXHTTPErrorPtr closeStream();
    bool streamReady() const { return streamReady_; }
    // True once the compressed stream has reached its end; later input is ignored.
    bool streamEnded() const { return streamEnded_; }

    // The most bytes the whole stream may decode to; 0 (the default) means no bound. Output
    // beyond it fails the call that reaches it.
    void setMaximumOutputLength(uint64_t bytes) { maximumOutputLength_ = bytes; }
    uint64_t maximumOutputLength() const { return maximumOutputLength_; }

    // The bytes this chunk decodes to (possibly none), continuing one stream over successive
    // calls; nullopt on failure with the error in *error when error is not null. A length of 0
    // answers nullopt without an error.
    std::optional<QByteArray> uncompressBytes(const char* bytes, size_t length,
                                              NXHTTPErrorPtr* error);

    // The decoded form of `data`, at most `maximumOutputLength` bytes (0: no bound), or nullopt
    // (empty data, or a failure with *error set).
    static std::optional<QByteArray> uncompressData(const QByteArray& data, NXHTTPErrorPtr* error,
                                                    uint64_t maximumOutputLength = 0);
    // False when `data` decodes to more than `bound` bytes; decoded piece by piece and not kept,
    // so the check holds no more than a piece's output. Data that fails to decode fits.
    static bool decodedLengthFits(const QByteArray& data, uint64_t bound);
    // Writes the decoded form of the file `source` to `destination` (replaced). False on failure
    // with the error in *error when error is not null; a missing source leaves `destination`
    // empty.
    static bool uncompressDataFromFile(const QString& source, const QString& destination,
                                       NXHTTPErrorPtr* error, uint64_t maximumOutputLength = 0);

    // "Decompression of data failed with code %i", with the stream's message underlying.
    static NXHTTPErrorPtr inflateErrorWithCode(int code, const char* message = nullptr);
    // The failure of a stream that decodes to more than `limit` bytes.
    static NXHTTPErrorPtr outputLimitError(uint64_t limit);

private:
    std::unique_ptr<z_stream_s> stream_;
    bool streamReady_ = false;
    bool streamEnded_ = false;
    uint64_t maximumOutputLength_ = 0;
};
