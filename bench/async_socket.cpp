// Line round trips and a bulk transfer over loopback through NXAsyncSocket, against a plain
// blocking-socket loop doing the same in the same run.
#include "BenchLoopback.h"
#include "BenchRatio.h"

#include "network/NXAsyncSocket.h"

#include "core/SerialQueue.h"

#include <QCoreApplication>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <thread>

namespace {

// Each iteration starts a server on a port the system picks, connects a blocking client to it from
// the benchmark's own thread, runs the exchange, closes the client and lets the server go. In line
// mode the client waits for an echo before it sends the next line; in bulk mode the server writes
// as soon as it accepts and the client only reads. The client code is the same against both
// servers, and main() pairs their times for the printed ratios.
constexpr int kRoundTrips = 100000;
constexpr qsizetype kChunk = 1 << 20;
constexpr int kChunks = 256; // 256 MiB

int connectTo(uint16_t port)
{
    return connectLoopbackNoDelay(port);
}

// send() may take only part of the data, so the loop moves on by what it took. MSG_NOSIGNAL makes
// a write to a closed connection an error instead of a SIGPIPE that would end the process; an
// error ends the call without telling the caller.
void writeAll(int fd, const char* data, size_t length)
{
    while (length > 0) {
        const ssize_t n = ::send(fd, data, length, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        data += n;
        length -= size_t(n);
    }
}

// Reads one line ending in "\n" byte by byte from a small buffer the caller keeps.
struct LineReader {
    int fd;
    char buffer[4096];
    size_t start = 0;
    size_t end = 0;
    // The bytes from start to end are read but not yet handed out. If "pi" arrives first, end is 2
    // and no newline is found; "ng\n" is then read in behind it, the newline turns up at 4 and
    // start becomes 5. A line has to fit in the room left in the buffer.
    bool readLine()
    {
        for (;;) {
            for (size_t i = start; i < end; ++i) {
                if (buffer[i] == '\n') {
                    start = i + 1;
                    return true;
                }
            }
            // With everything handed out, the next read gets the whole buffer again; an unfinished
            // line stays where it is.
            if (start == end)
                start = end = 0;
            const ssize_t n = ::read(fd, buffer + end, sizeof buffer - end);
            if (n <= 0)
                return false;
            end += size_t(n);
        }
    }
};

void drain(int fd, uint64_t total)
{
    // Shared by all calls, so only one thread may drain at a time.
    static char buffer[1 << 16];
    uint64_t received = 0;
    while (received < total) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            return;
        received += uint64_t(n);
    }
}

// An echo server on NXAsyncSocket: each line read is written back; or, in bulk mode, 256 MiB
// are written on connection.
class AsyncServer : public NXAsyncSocketDelegate, public std::enable_shared_from_this<AsyncServer> {
public:
    explicit AsyncServer(bool bulk)
        : bulk_(bulk)
    {
    }
    // The object must already be owned by a shared_ptr, or weak_from_this() gives the listener an
    // empty delegate. IPv6 is off because the client connects to the IPv4 loopback address.
    uint16_t start()
    {
        listener_ = NXAsyncSocket::create(weak_from_this(), queue_);
        listener_->setIPv6Enabled(false);
        listener_->acceptOnInterface(QStringLiteral("localhost"), 0);
        return listener_->localPort();
    }
    void stop()
    {
        listener_->disconnect();
        for (auto& socket : children_)
            socket->disconnect();
    }
    void didAcceptNewSocket(NXAsyncSocket*, std::shared_ptr<NXAsyncSocket> socket) override
    {
        children_.push_back(socket);
        if (bulk_) {
            const QByteArray chunk(kChunk, 'b');
            for (int i = 0; i < kChunks; ++i)
                socket->writeData(chunk, -1, 0);
        } else {
            socket->readDataToData(NXAsyncSocket::LFData(), -1, 0);
        }
    }
    void didReadData(NXAsyncSocket* socket, const QByteArray& data, long) override
    {
        // The client looks for the newline, so it has to go back with the data. Each answer also
        // asks for the next line.
        socket->writeData(data, -1, 0);
        socket->readDataToData(NXAsyncSocket::LFData(), -1, 0);
    }

private:
    bool bulk_;
    std::shared_ptr<platform::Queue> queue_ = platform::SerialQueue::create(QStringLiteral("bench"));
    std::shared_ptr<NXAsyncSocket> listener_;
    std::vector<std::shared_ptr<NXAsyncSocket>> children_;
};

// The baseline: one blocking thread per connection.
class BlockingServer {
public:
    // Listening starts before the thread does, so a client can connect as soon as the constructor
    // returns: the connection waits in the backlog until accept(). Port 0 in the address lets the
    // system choose, and getsockname() tells which port it was.
    explicit BlockingServer(bool bulk)
    {
        listenFD_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listenFD_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listenFD_, 16);
        socklen_t length = sizeof address;
        ::getsockname(listenFD_, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        thread_ = std::thread([this, bulk] {
            const int fd = ::accept(listenFD_, nullptr, nullptr);
            int on = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            if (bulk) {
                const QByteArray chunk(kChunk, 'b');
                for (int i = 0; i < kChunks; ++i)
                    writeAll(fd, chunk.constData(), size_t(chunk.size()));
            } else {
                LineReader reader{fd, {}};
                while (reader.readLine())
                    writeAll(fd, "ping\n", 5);
            }
            ::close(fd);
        });
    }
    ~BlockingServer()
    {
        // Blocks until a client has connected and, in line mode, closed its socket, which ends the
        // thread's read loop. The benchmarks therefore close fd before the server leaves scope.
        thread_.join();
        ::close(listenFD_);
    }
    uint16_t port = 0;

private:
    int listenFD_ = -1;
    std::thread thread_;
};

void roundTrips(int fd)
{
    LineReader reader{fd, {}};
    for (int i = 0; i < kRoundTrips; ++i) {
        writeAll(fd, "ping\n", 5);
        reader.readLine();
    }
}

void BM_RoundTripsAsyncSocket(benchmark::State& state)
{
    for (auto _ : state) {
        auto server = std::make_shared<AsyncServer>(false);
        const int fd = connectTo(server->start());
        roundTrips(fd);
        ::close(fd);
        server->stop();
    }
    state.SetItemsProcessed(state.iterations() * kRoundTrips);
}

void BM_RoundTripsBlocking(benchmark::State& state)
{
    for (auto _ : state) {
        BlockingServer server(false);
        const int fd = connectTo(server.port);
        roundTrips(fd);
        ::close(fd);
    }
    state.SetItemsProcessed(state.iterations() * kRoundTrips);
}

void BM_TransferAsyncSocket(benchmark::State& state)
{
    for (auto _ : state) {
        auto server = std::make_shared<AsyncServer>(true);
        const int fd = connectTo(server->start());
        drain(fd, uint64_t(kChunk) * kChunks);
        ::close(fd);
        server->stop();
    }
    state.SetBytesProcessed(state.iterations() * kChunk * kChunks);
}

void BM_TransferBlocking(benchmark::State& state)
{
    for (auto _ : state) {
        BlockingServer server(true);
        const int fd = connectTo(server.port);
        drain(fd, uint64_t(kChunk) * kChunks);
        ::close(fd);
    }
    state.SetBytesProcessed(state.iterations() * kChunk * kChunks);
}

// The servers work on other threads, so wall time is measured, not the benchmark thread's CPU
// time.
BENCHMARK(BM_RoundTripsAsyncSocket)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_RoundTripsBlocking)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_TransferAsyncSocket)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_TransferBlocking)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Iterations(3) and UseRealTime() add the suffixes here; a name that does not match exactly
    // prints no ratio. At 1.50x NXAsyncSocket took half as long again as the baseline.
    return runBenchmarksWithRatios(
        argc, argv,
        {{"BM_RoundTripsAsyncSocket/iterations:3/real_time",
          "BM_RoundTripsBlocking/iterations:3/real_time"},
         {"BM_TransferAsyncSocket/iterations:3/real_time",
          "BM_TransferBlocking/iterations:3/real_time"}});
}
