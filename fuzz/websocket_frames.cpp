// Fuzz target of the WebSocket's wire side: any bytes read in either framing, whole and cut
// where the first byte says, give the same messages and end; the key arithmetic of any field
// answers without fault.
#include "httpserver/NXWebSocketFrames.h"

#include <cstdint>
#include <cstdlib>

using namespace NXWebSocketFrames;

namespace {

std::vector<Reader::Event> read(Framing framing, QByteArrayView bytes, qsizetype cut)
{
    Reader reader(framing);
    std::vector<Reader::Event> events;
    if (cut < 0) {
        reader.feed(bytes, events);
    } else {
        for (qsizetype at = 0; at < bytes.size(); at += cut)
            reader.feed(bytes.sliced(at, std::min(cut, bytes.size() - at)), events);
    }
    return events;
}

bool same(const std::vector<Reader::Event>& a, const std::vector<Reader::Event>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t index = 0; index < a.size(); ++index)
        if (a[index].kind != b[index].kind || a[index].text != b[index].text)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArrayView bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const qsizetype cut = 1 + data[0] % 64;
    for (const Framing framing : {Framing::RFC6455, Framing::PreStandard}) {
        const auto whole = read(framing, bytes, -1);
        if (!same(whole, read(framing, bytes, cut)))
            std::abort();
        // At most one end, and always last.
        for (size_t index = 0; index + 1 < whole.size(); ++index)
            if (whole[index].kind == Reader::Event::Kind::Close)
                std::abort();
    }
    const qsizetype half = bytes.size() / 2;
    (void)version76Answer(bytes.first(half), bytes.sliced(half),
                          bytes.first(std::min<qsizetype>(8, half)));
    return 0;
}
