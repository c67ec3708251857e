// The multipart parser over a 64 MiB upload fed in 64 KiB pieces, beside a plain memmem scan for
// the boundary over the same pieces (the least any parser must do).
#include "BenchRatio.h"

#include "httpserver/NXMultipartFormDataParser.h"

#include <QRandomGenerator>

#include <cstring>

namespace {

// Held without the leading "--" of a delimiter line: body() and the memmem needle add it, while
// the parser is given the bare boundary.
const QByteArray Boundary = "----FormBoundary7MA4YWxkTrZu0gW";
constexpr qsizetype Piece = 64 * 1024;

const QByteArray& body()
{
    // Built once, on the first call. Both benchmarks call body() before their loops, so generating
    // the data is never timed.
    static const QByteArray bytes = [] {
        QByteArray content(64 * 1024 * 1024, Qt::Uninitialized);
        QRandomGenerator generator(7);
        // Writes 16,777,216 words of 4 bytes, exactly the 64 MiB left uninitialized above. The
        // fixed seed gives the same bytes in every run.
        generator.fillRange(reinterpret_cast<quint32*>(content.data()), content.size() / 4);
        // The CRLF before the closing delimiter belongs to the delimiter, so the file's content is
        // exactly 64 MiB.
        return "--" + Boundary
            + "\r\nContent-Disposition: form-data; name=\"file\"; "
              "filename=\"big.bin\"\r\nContent-Type: application/octet-stream\r\n\r\n"
            + content + "\r\n--" + Boundary + "--\r\n";
    }();
    return bytes;
}

class Counter : public NXMultipartFormDataParserDelegate {
public:
    void processContent(QByteArrayView data, const NXMultipartMessageHeader&) override
    {
        bytes += data.size();
    }
    qsizetype bytes = 0;
};

void BM_MultipartParser(benchmark::State& state)
{
    const QByteArray& data = body();
    for (auto _ : state) {
        // A parser carries its state from piece to piece, so each pass over the body needs a new
        // one.
        auto parser = NXMultipartFormDataParser::parserWithBoundary(QString::fromLatin1(Boundary));
        auto counter = std::make_shared<Counter>();
        parser->setDelegate(counter);
        for (qsizetype at = 0; at < data.size(); at += Piece)
            parser->appendData(QByteArrayView(data).sliced(at, std::min(Piece, data.size() - at)));
        // Guards the figure: a parser that dropped bytes, or passed on part of a delimiter, would
        // not arrive at 67,108,864.
        if (counter->bytes != 64 * 1024 * 1024)
            state.SkipWithError("content lost");
    }
    state.SetBytesProcessed(state.iterations() * body().size());
}

void BM_MemmemScan(benchmark::State& state)
{
    const QByteArray& data = body();
    const QByteArray needle = "\r\n--" + Boundary;
    for (auto _ : state) {
        qsizetype found = 0;
        // Each piece with the tail of the one before, as a streaming scan must.
        for (qsizetype at = 0; at < data.size(); at += Piece) {
            // The needle is 35 bytes, so the second piece is searched from 65,536 - 35 = 65,501
            // and a boundary split between two pieces is still found. The first piece has nothing
            // before it, hence the clamp to 0.
            const qsizetype from = std::max<qsizetype>(0, at - needle.size());
            const qsizetype end = std::min(at + Piece, data.size());
            found += memmem(data.constData() + from, size_t(end - from), needle.constData(),
                            size_t(needle.size()))
                != nullptr;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(state.iterations() * body().size());
}

// The iteration count and real time become part of the registered name. The pair in main spells
// out both names in full, so a change here must be made there too.
BENCHMARK(BM_MultipartParser)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_MemmemScan)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarksWithRatios(
        argc, argv,
        {{"BM_MultipartParser/iterations:5/real_time", "BM_MemmemScan/iterations:5/real_time"}});
}
