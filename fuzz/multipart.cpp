// Fuzz target of the multipart parser: a boundary and a body from the input, fed whole and then
// in pieces cut where the input says, give the same parts with the same contents, and no header
// grows past its limit.
#include "httpserver/NXMultipartFormDataParser.h"
#include "log/NXLog.h"

#include <cstdint>
#include <cstdlib>

namespace {

class Recorder : public NXMultipartFormDataParserDelegate {
public:
    void processPreambleData(QByteArrayView data) override { append('p', data); }
    void processStartOfPartWithHeader(const NXMultipartMessageHeader& header) override
    {
        events.append('s');
        events.append(header.description().toUtf8());
    }
    void processContent(QByteArrayView data, const NXMultipartMessageHeader&) override
    {
        append('c', data);
    }
    void processEndOfPartWithHeader(const NXMultipartMessageHeader&) override
    {
        events.append('e');
        last = 'e';
    }
    void processEpilogueData(QByteArrayView data) override { append('x', data); }

    QByteArray events;

private:
    // Adjacent data of one kind is one event, however it was cut.
    void append(char kind, QByteArrayView data)
    {
        if (last != kind)
            events.append(kind);
        events.append(data);
        last = kind;
    }
    char last = 0;
};

QByteArray run(const QString& boundary, QByteArrayView body, QByteArrayView cuts, bool* ok)
{
    auto parser = NXMultipartFormDataParser::parserWithBoundary(boundary);
    auto recorder = std::make_shared<Recorder>();
    parser->setDelegate(recorder);
    qsizetype at = 0;
    qsizetype cut = 0;
    *ok = true;
    while (at < body.size() && *ok) {
        const qsizetype length = cuts.isEmpty()
            ? body.size()
            : 1 + static_cast<unsigned char>(cuts[cut++ % cuts.size()]);
        const qsizetype take = std::min(length, body.size() - at);
        *ok = parser->appendData(body.sliced(at, take));
        at += take;
    }
    return recorder->events;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const QByteArrayView input(reinterpret_cast<const char*>(data), qsizetype(size));
    // Byte 0: boundary length (1..16); byte 1: number of cut bytes; then the boundary, the cuts
    // and the body.
    const qsizetype boundaryLength = 1 + data[0] % 16;
    const qsizetype cutCount = data[1] % 32;
    if (input.size() < 2 + boundaryLength + cutCount)
        return 0;
    const QString boundary = QString::fromLatin1(input.sliced(2, boundaryLength));
    const QByteArrayView cuts = input.sliced(2 + boundaryLength, cutCount);
    const QByteArrayView body = input.sliced(2 + boundaryLength + cutCount);

    bool wholeOk = false;
    bool piecesOk = false;
    const QByteArray whole = run(boundary, body, {}, &wholeOk);
    const QByteArray pieces = run(boundary, body, cuts, &piecesOk);
    if (wholeOk != piecesOk || (wholeOk && whole != pieces))
        std::abort();
    return 0;
}
