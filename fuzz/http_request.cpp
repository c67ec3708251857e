// Fuzz target of what the server reads from a peer, without sockets: the head lines as the
// connection cuts them (CRLF, at most 8190 bytes, at most 100 lines), fed line by line and in
// one piece, its body framing decision and the chunk-size lines after the head. Checks that a
// framing is coherent: a length only for a length body, within the bound, and a reason for every
// refusal.
#include "httpserver/NXHTTPConnection.h"
#include "httpserver/NXHTTPMessage.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    // The same lines twice: as slices of one buffer, which the request keeps (as the
    // connection feeds them), and as copies; both must read the same.
    auto request = NXHTTPMessage::emptyRequest();
    auto copied = NXHTTPMessage::emptyRequest();
    // And the same lines in one piece, as the connection hands over a whole head: it must stop
    // within the line where the piecewise parse ended, with the same outcome.
    const auto wholeAgrees = [&bytes](qsizetype lineStart, qsizetype lineEnd, bool accepted,
                                      const NXHTTPMessage& piecewise) {
        auto whole = NXHTTPMessage::emptyRequest();
        qsizetype stoppedAt = -1;
        if (whole->appendData(bytes, 0, lineEnd, &stoppedAt) != accepted)
            return false;
        if (accepted && (!whole->isHeaderComplete() || whole->url() != piecewise.url()
                         || whole->allHeaderFields() != piecewise.allHeaderFields()))
            return false;
        return stoppedAt >= lineStart && stoppedAt < lineEnd;
    };
    qsizetype position = 0;
    uint32_t lines = 0;
    while (!request->isHeaderComplete()) {
        const qsizetype end = NXHTTPConnection::indexOfCRLF(bytes, position);
        if (end != bytes.indexOf("\r\n", position))
            std::abort();
        if (end < 0 || end + 2 - position > qsizetype(NXHTTPConnection::kMaximumHeaderLineLength))
            return 0;
        const bool sliced = request->appendData(bytes, position, end + 2 - position);
        if (sliced != copied->appendData(bytes.mid(position, end + 2 - position)))
            std::abort();
        if (!sliced) {
            if (!wholeAgrees(position, end + 2, false, *request))
                std::abort();
            return 0;
        }
        if (request->isHeaderComplete() && !wholeAgrees(position, end + 2, true, *request))
            std::abort();
        position = end + 2;
        if (!request->isHeaderComplete() && ++lines > NXHTTPConnection::kMaximumHeaderLines)
            return 0;
    }
    if (!copied->isHeaderComplete() || copied->url() != request->url()
        || copied->allHeaderFields() != request->allHeaderFields()
        || copied->messageData() != request->messageData())
        std::abort();
    if (request->method().isEmpty() || request->version().isEmpty())
        std::abort();
    // Every field is found by its name, in either case, and its first value is the one found.
    for (const auto& [name, value] : request->allHeaderFields()) {
        const QByteArray bytes = name.toLatin1();
        const QByteArrayView found = request->headerFieldView(bytes.toUpper());
        const QByteArray first = request->headerFieldValues(bytes.toLower()).value(0);
        if (found.isNull() || QByteArrayView(first) != found)
            std::abort();
    }
    constexpr uint64_t bound = 1024;
    for (bool expectsBody : {false, true}) {
        const auto framing = NXHTTPConnection::bodyFraming(
            request->headerFieldValues("Content-Length"),
            request->headerFieldValues("Transfer-Encoding"), expectsBody, bound);
        using F = NXHTTPConnection::BodyFraming;
        if (framing.kind == F::Invalid && !framing.warning)
            std::abort();
        if (framing.kind == F::Length && framing.length > bound)
            std::abort();
        if (!expectsBody && (framing.kind == F::Length || framing.kind == F::Chunked))
            std::abort();
        if (framing.kind == F::Chunked && !request->headerFieldValues("Content-Length").isEmpty())
            std::abort();
    }
    // The rest as chunk-size lines.
    while (position < bytes.size()) {
        qsizetype end = bytes.indexOf("\r\n", position);
        if (end < 0)
            end = bytes.size();
        const QByteArray line = bytes.mid(position, end - position);
        uint64_t chunk = 0;
        if (NXHTTPConnection::parseChunkSize(line, &chunk)) {
            const QByteArray hex = QByteArray::number(qulonglong(chunk), 16);
            if (!line.toLower().startsWith(hex) && !line.startsWith('0'))
                std::abort();
        }
        position = end + 2;
    }
    return 0;
}
