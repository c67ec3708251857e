// The HTTP client on loopback: a GET on a kept-alive connection and a 10 KB POST on a fresh
// connection (time per request; a delayed-acknowledgement stall would show as ~40 ms), against
// a blocking raw-socket exchange with the same server as baseline; decoding a 1 MB gzip body; and
// downloads of 1, 16 and 64 MiB into memory, whose time per megabyte must not grow with the size.
#include "BenchRatio.h"
#include "LoopbackHTTPServer.h"

#include "httpclient/NXDataCompressor.h"
#include "httpclient/NXDataDecompressor.h"
#include "httpclient/NXHTTPRequest.h"

#include <map>
#include <mutex>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// One server for the whole process, started by the first call and shared by the benchmarks that
// call this. It answers every path and method with the same two-byte body, and both run() and the
// raw-socket loop check for exactly that body, so the three must change together.
std::shared_ptr<LoopbackHTTPServer> server()
{
    static std::shared_ptr<LoopbackHTTPServer> instance =
        LoopbackHTTPServer::start([](const LoopbackHTTPServer::Request&) {
            return LoopbackHTTPServer::Reply{
                LoopbackHTTPServer::reply("200 OK", "Content-Type: text/plain\r\n", "ok")};
        });
    return instance;
}

// Times one complete synchronous request per iteration. A new request object is made each time,
// and setUp shapes it before it starts, so its work counts in the measured time.
void run(benchmark::State& state, const std::function<void(NXHTTPRequest&)>& setUp)
{
    // Asking for the URL here starts the server before the loop, which keeps its start-up out of
    // the timing.
    const QUrl url(server()->url(QStringLiteral("/sync")));
    for (auto _ : state) {
        auto request = NXHTTPRequest::requestWithURL(url);
        request->setUseCookiePersistence(false);
        setUp(*request);
        request->startSynchronous();
        // The body is compared as well, so a quick reply with the wrong content ends the benchmark
        // instead of passing as a fast result.
        if (request->error() || request->responseData() != "ok") {
            state.SkipWithError("request failed");
            return;
        }
    }
}

void BM_KeptAliveGet(benchmark::State& state)
{
    run(state, [](NXHTTPRequest&) {});
}

void BM_FreshConnectionPost10KB(benchmark::State& state)
{
    // Built once outside the timed loop; the lambda may hold it by reference because run() returns
    // before it goes out of scope.
    const QByteArray body(10 * 1024, 'x');
    run(state, [&](NXHTTPRequest& request) {
        request.appendPostData(body);
        request.setRequestMethod(QStringLiteral("POST"));
    });
}

// Baseline: the same GET written and read with blocking calls on one kept-alive socket.
void BM_BlockingSocketGet(benchmark::State& state)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(server()->port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        state.SkipWithError("connect failed");
        return;
    }
    // HTTP/1.1 keeps a connection open unless told otherwise, so this one message can be sent
    // again on the same socket in each iteration.
    const QByteArray message = "GET /sync HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    char buffer[4096];
    for (auto _ : state) {
        ::send(fd, message.constData(), size_t(message.size()), MSG_NOSIGNAL);
        QByteArray reply;
        // A read may bring only part of a reply, so reading goes on until the blank line after the
        // head and the fixed body are both in.
        while (!reply.endsWith("\r\n\r\nok")) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) {
                state.SkipWithError("read failed");
                ::close(fd);
                return;
            }
            reply.append(buffer, n);
        }
    }
    ::close(fd);
}

// Serves "/mib/<n>" as n MiB of body.
std::shared_ptr<LoopbackHTTPServer> downloads()
{
    static std::shared_ptr<LoopbackHTTPServer> instance =
        LoopbackHTTPServer::start([](const LoopbackHTTPServer::Request& request) {
            static std::mutex mutex;
            static std::map<int, QByteArray> replies;
            // For "GET /mib/16 HTTP/1.1" the second word is "/mib/16"; dropping its first five
            // characters leaves 16.
            const QByteArray path = request.head.split(' ').value(1);
            const int mebibytes = path.mid(5).toInt();
            // The map is shared by all calls of this handler, so lookup, filling and the copy into
            // the reply happen under the lock.
            std::lock_guard<std::mutex> lock(mutex);
            QByteArray& bytes = replies[mebibytes];
            // Each size is built on its first request and reused afterwards. A stored reply
            // includes its head, so it is never empty once made.
            if (bytes.isEmpty())
                bytes = LoopbackHTTPServer::reply("200 OK", "Content-Type: application/octet-stream\r\n",
                                                  QByteArray(mebibytes << 20, 'd'));
            return LoopbackHTTPServer::Reply{bytes};
        });
    return instance;
}

void BM_DownloadIntoMemory(benchmark::State& state)
{
    const int64_t mebibytes = state.range(0);
    const QUrl url(downloads()->url(QStringLiteral("/mib/%1").arg(mebibytes)));
    for (auto _ : state) {
        auto request = NXHTTPRequest::requestWithURL(url);
        request->setUseCookiePersistence(false);
        request->setTimeOutSeconds(600);
        request->startSynchronous();
        // The shift turns MiB into bytes: 16 gives 16,777,216. A download of any other length ends
        // the benchmark.
        if (request->error() || request->rawResponseData().size() != (mebibytes << 20)) {
            state.SkipWithError("download failed");
            return;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * (mebibytes << 20));
}

void BM_GunzipOneMegabyte(benchmark::State& state)
{
    QByteArray text;
    // The loop stops on the size of the text, not on a count of lines, and the last line may
    // overshoot; the truncation then makes it exactly 1,048,576 bytes.
    for (int i = 0; text.size() < 1024 * 1024; ++i)
        text += "task " + QByteArray::number(i) + " due tomorrow, context home\n";
    text.truncate(1024 * 1024);
    // A failed compression becomes an empty input, which the size check in the loop then reports.
    const QByteArray zipped = NXDataCompressor::compressData(text, nullptr).value_or(QByteArray());
    for (auto _ : state) {
        auto inflated = NXDataDecompressor::uncompressData(zipped, nullptr);
        if (!inflated || inflated->size() != text.size()) {
            state.SkipWithError("decoding failed");
            return;
        }
        benchmark::DoNotOptimize(inflated);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size());
}

} // namespace

// Wall time is used because the client spends much of a request waiting, which CPU time would
// leave out. It also adds "/real_time" to the benchmark's name.
BENCHMARK(BM_KeptAliveGet)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_BlockingSocketGet)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_FreshConnectionPost10KB)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_GunzipOneMegabyte)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DownloadIntoMemory)->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The pairs must match the registered names in full, suffix included. Both client cases are set
// against the same raw-socket GET.
int main(int argc, char** argv)
{
    return runBenchmarksWithRatios(
        argc, argv,
        {{"BM_KeptAliveGet/real_time", "BM_BlockingSocketGet/real_time"},
         {"BM_FreshConnectionPost10KB/real_time", "BM_BlockingSocketGet/real_time"}});
}
