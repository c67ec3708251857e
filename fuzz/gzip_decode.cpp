// Fuzz target: the gzip decoder on hostile bodies. The first byte picks the chunk size the rest is
// fed in, as replies arrive in pieces; the output is bounded as the client bounds it. Decoding in
// chunks must agree with decoding at once, the bound check of a body decoded later must agree
// with both, and what decodes must survive a round trip.
#include "httpclient/NXDataCompressor.h"
#include "httpclient/NXDataDecompressor.h"

#include <cstdint>
#include <cstdlib>

namespace {

constexpr uint64_t OutputLimit = 1 << 20;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t chunk = size_t(data[0]) * 7 + 1;
    const char* body = reinterpret_cast<const char*>(data + 1);
    const size_t length = size - 1;

    auto decompressor = NXDataDecompressor::decompressor();
    decompressor->setMaximumOutputLength(OutputLimit);
    QByteArray chunked;
    bool chunkedFailed = false;
    for (size_t offset = 0; offset < length; offset += chunk) {
        NXHTTPErrorPtr error;
        const size_t piece = std::min(chunk, length - offset);
        std::optional<QByteArray> part = decompressor->uncompressBytes(body + offset, piece, &error);
        if (!part) {
            if (!error)
                abort(); // only empty input answers nothing without an error
            chunkedFailed = true;
            break;
        }
        chunked += *part;
    }
    if (uint64_t(chunked.size()) > OutputLimit)
        abort();

    NXHTTPErrorPtr error;
    const std::optional<QByteArray> whole = NXDataDecompressor::uncompressData(
        QByteArray::fromRawData(body, qsizetype(length)), &error, OutputLimit);
    if (whole && !chunkedFailed && *whole != chunked)
        abort();
    // The check made for a body decoded later agrees: it fails exactly when decoding at once
    // passes the bound.
    const bool overBound = !whole && error
        && error->localizedDescription()
               == NXDataDecompressor::outputLimitError(OutputLimit)->localizedDescription();
    if (NXDataDecompressor::decodedLengthFits(QByteArray::fromRawData(body, qsizetype(length)),
                                              OutputLimit)
        == overBound)
        abort();
    if (whole && !whole->isEmpty()) {
        const std::optional<QByteArray> again = NXDataCompressor::compressData(*whole, nullptr);
        if (!again || NXDataDecompressor::uncompressData(*again, nullptr) != *whole)
            abort();
    }
    return 0;
}
