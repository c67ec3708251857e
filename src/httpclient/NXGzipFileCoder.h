// NXGzipFileCoder: the file-to-file loop the compressor and the decompressor share: reads the
// source in chunks of 262144 bytes, codes each and writes the result to the destination.
#pragma once

#include "NXHTTPError.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace NXGzipFileCoder {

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
