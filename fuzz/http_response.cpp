// Fuzz target: reading a response from a hostile server, without a socket. The first byte picks
// the piece size and whether the request was a HEAD request; the rest is the server's bytes. The
// head must stay within its bounds, a complete response must read the same in any pieces, and
// the helpers (reuse, charset, progress length, cookies) must take whatever the head holds.
#include "httpclient/NXDataDecompressor.h"
#include "httpclient/NXHTTPCookie.h"
#include "httpclient/NXHTTPResponseReader.h"

#include <QUrl>

#include <cstdint>
#include <cstdlib>

namespace {

struct Outcome {
    NXHTTPResponseReader::State state;
    QByteArray body;
    qsizetype used = 0;
};

Outcome readInPieces(const char* data, qsizetype size, qsizetype piece, bool head)
{
    NXHTTPResponseReader reader(head);
    Outcome outcome;
    for (qsizetype offset = 0; offset < size; offset += piece) {
        const qsizetype length = std::min(piece, size - offset);
        const qsizetype used = reader.feed(data + offset, length, &outcome.body);
        if (used < 0)
            break;
        if (used > length)
            abort();
        outcome.used += used;
        if (used < length)
            break;
    }
    reader.finishAtClose();
    outcome.state = reader.state();
    if (reader.isHeadComplete()) {
        const NXHTTPResponseReader::Head& parsed = reader.head();
        if (parsed.headers.size() > NXHTTPResponseReader::MaximumHeaderLines)
            abort();
        NXHTTPResponseReader::connectionReuse(parsed);
        QString mime;
        QByteArray charset;
        NXHTTPResponseReader::parseMimeType(&mime, &charset,
                                            parsed.headers.value(QStringLiteral("Content-Type")));
        NXHTTPResponseReader::contentLengthForProgress(
            parsed.headers.value(QStringLiteral("Content-Length")));
        for (const QByteArray& value : parsed.setCookieValues)
            NXHTTPCookie::parseCookies(value);
        if (parsed.headers.value(QStringLiteral("Content-Encoding")).contains(QLatin1String("gzip")))
            NXDataDecompressor::uncompressData(outcome.body, nullptr, 1 << 20);
    }
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const bool head = data[0] & 0x80;
    const qsizetype piece = (data[0] & 0x7f) + 1;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const qsizetype length = qsizetype(size - 1);

    const Outcome pieces = readInPieces(bytes, length, piece, head);
    const Outcome whole = readInPieces(bytes, length, std::max<qsizetype>(length, 1), head);
    if (pieces.state != whole.state)
        abort();
    if (whole.state == NXHTTPResponseReader::State::Complete
        && (pieces.body != whole.body || pieces.used != whole.used))
        abort();
    return 0;
}
