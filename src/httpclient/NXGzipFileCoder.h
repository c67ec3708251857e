// NXGzipFileCoder: what the compressor and the decompressor share: the file-to-file loop (reads the
// source in chunks of 262144 bytes, codes each and writes the result), buffer sizes and errors.
#pragma once

#include "httpclient/NXHTTPError.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

typedef struct z_stream_s z_stream;

namespace NXGzipFileCoder {

// The output grows by at least this much at a time, so that tiny inputs (a single byte gives
// a half of 0) still make room, and by half of what it holds, so that growth stays linear.
constexpr size_t MinimumGrowth = 4096;
// zlib counts in 32-bit units; larger inputs are fed in pieces.
constexpr size_t LargestFeed = size_t(1) << 30;

// Clears a stream for deflateInit2/inflateInit2: default allocators, no input.
void resetStream(z_stream& stream);

// The error of a failed zlib call: "<word> of data failed with code <code>", with zlib's own
// message (or the code's text when zlib gave none) as the underlying error.
NXHTTPErrorPtr zlibError(const char* word, int code, const char* message);

// Codes one chunk; `last` is true for the call after the source's final byte (with no bytes),
// so that a coder can end its stream even when the source is a whole number of chunks long.
using ChunkCoder = std::function<std::optional<QByteArray>(const char* bytes, size_t length,
                                                           bool last, NXHTTPErrorPtr* error)>;

// Runs the loop; `word` is "Compression" or "Decompression" for the messages, `close` ends the
// coder's stream (null, or its error). False with *error set (when not null) on failure.
bool codeFile(const QString& source, const QString& destination, const char* word,
              const ChunkCoder& code, const std::function<NXHTTPErrorPtr()>& close,
              NXHTTPErrorPtr* error);

} // namespace NXGzipFileCoder
