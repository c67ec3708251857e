// Parsing the largest REST replies the limits let through, and the hostile ones they refuse:
// time per parse and the heap the resulting node tree holds.
#include "BenchRatio.h"

#include "rest/EXRESTNode.h"
#include "rest/EXRESTResponse.h"

#include <malloc.h>

namespace {

// Heap bytes in use now (small blocks and mapped ones).
double heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd);
}

// "<r>" elements, each with `attributes` empty attributes, "</r>", up to `maxBytes` bytes and
// `maxElements` elements.
QByteArray reply(int attributes, qsizetype maxBytes, qsizetype maxElements)
{
    QByteArray element = "<e";
    for (int i = 0; i < attributes; ++i)
        element += " a" + QByteArray::number(i) + "=\"\"";
    element += "/>";
    const qsizetype count = std::min(maxElements, (maxBytes - 7) / element.size());
    return "<r>" + element.repeated(count) + "</r>";
}

void parse(benchmark::State& state, const QByteArray& data)
{
    double treeBytes = 0;
    bool parsed = false;
    for (auto _ : state) {
        const double before = heapInUse();
        auto root = EXRESTResponse(data).parseData();
        treeBytes = heapInUse() - before;
        parsed = root != nullptr;
        benchmark::DoNotOptimize(root);
    }
    state.counters["reply_MB"] = double(data.size()) / 1e6;
    state.counters["tree_MB"] = treeBytes / 1e6;
    state.counters["parsed"] = parsed ? 1 : 0;
}

// What the hostile reply was: 32 MiB of elements with 256 empty attributes each (about
// 5.6 million attributes). Refused by the total-attribute limit before the parse.
void BM_AttributeFlood(benchmark::State& state)
{
    static const QByteArray data = reply(EXRESTResponse::kMaximumAttributes,
                                         EXRESTResponse::kMaximumDataSize,
                                         EXRESTResponse::kMaximumNodes);
    parse(state, data);
}
BENCHMARK(BM_AttributeFlood)->Unit(benchmark::kMillisecond)->Iterations(3);

// The most attributes accepted, packed 256 to an element.
void BM_MostAttributesAccepted(benchmark::State& state)
{
    static const QByteArray data = reply(EXRESTResponse::kMaximumAttributes,
                                         EXRESTResponse::kMaximumDataSize,
                                         EXRESTResponse::kMaximumTotalAttributes
                                             / EXRESTResponse::kMaximumAttributes);
    parse(state, data);
}
BENCHMARK(BM_MostAttributesAccepted)->Unit(benchmark::kMillisecond)->Iterations(3);

// The most elements accepted, each with two attributes (the most attributes on average).
void BM_MostElementsAccepted(benchmark::State& state)
{
    static const QByteArray data = reply(2, EXRESTResponse::kMaximumDataSize,
                                         EXRESTResponse::kMaximumNodes - 1);
    parse(state, data);
}
BENCHMARK(BM_MostElementsAccepted)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same elements without attributes: the baseline of the tree itself.
void BM_MostElementsWithoutAttributes(benchmark::State& state)
{
    static const QByteArray data = reply(0, EXRESTResponse::kMaximumDataSize,
                                         EXRESTResponse::kMaximumNodes - 1);
    parse(state, data);
}
BENCHMARK(BM_MostElementsWithoutAttributes)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarksWithRatios(
        argc, argv, {{"BM_MostElementsAccepted/iterations:3",
                      "BM_MostElementsWithoutAttributes/iterations:3"}});
}
