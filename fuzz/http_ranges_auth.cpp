// Fuzz target of the texts a peer sends for ranges and authentication: a Range field against a
// length from the input (every accepted range lies inside it, sorted, none overlapping), the
// Authorization field, and Base64 decoding.
#include "httpserver/NXData.h"
#include "httpserver/NXHTTPAuthenticationRequest.h"
#include "httpserver/NXHTTPRanges.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 8)
        return 0;
    uint64_t length = 0;
    std::memcpy(&length, data, 8);
    length %= uint64_t(1) << (data[0] % 64);
    const QByteArray rest(reinterpret_cast<const char*>(data + 8), qsizetype(size - 8));
    const QString text = QString::fromLatin1(rest);

    if (const auto ranges = NXHTTPRanges::parse(text, length)) {
        for (size_t index = 0; index < ranges->size(); ++index) {
            const NXRange& range = (*ranges)[index];
            if (range.length == 0 || range.location >= length
                || range.length > length - range.location)
                std::abort();
            if (index > 0
                && (*ranges)[index - 1].location + (*ranges)[index - 1].length > range.location)
                std::abort();
        }
    }
    const auto request = NXHTTPAuthenticationRequest::fromAuthorizationField(text);
    if (request.isBasic() && request.isDigest())
        std::abort();
    (void)NXData::base64Decoded(rest);
    return 0;
}
