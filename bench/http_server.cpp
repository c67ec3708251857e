// Requests per second of a 13-byte reply over loopback with keep-alive, from one in-process load
// generator (N connections, each sending its next request as soon as the reply is in), against
// our server and against nginx (one worker, no access log, the same bytes) in the same run.
// Prints the rate ratio and the 50th and 99th latency percentiles of both.
#include "BenchLoopback.h"

#include "httpserver/NXHTTPConnection.h"
#include "httpserver/NXHTTPDataResponse.h"
#include "httpserver/NXHTTPServer.h"

#include "platform/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kSeconds = 3.0;
const QByteArray kBody = QByteArrayLiteral("Hello, world!");

class HelloConnection : public NXHTTPConnection {
public:
    using NXHTTPConnection::NXHTTPConnection;

protected:
    std::shared_ptr<NXHTTPResponse> httpResponseForMethod(const QString&, const QString&) override
    {
        return std::make_shared<NXHTTPDataResponse>(kBody);
    }
};

struct LoadResult {
    double requestsPerSecond = 0;
    double p50 = 0; // microseconds
    double p99 = 0;
    long errors = 0;
};

struct Client {
    int fd = -1;
    Clock::time_point sent;
    std::string buffer;
};

int connectTo(uint16_t port)
{
    return connectLoopbackNoDelay(port, SOCK_NONBLOCK);
}

// True once `buffer` starts with a whole reply; it is then removed.
bool takeReply(std::string& buffer)
{
    const size_t end = buffer.find("\r\n\r\n");
    if (end == std::string::npos)
        return false;
    size_t length = 0;
    const size_t field = buffer.find("Content-Length: ");
    if (field != std::string::npos && field < end)
        length = std::strtoul(buffer.c_str() + field + 16, nullptr, 10);
    if (buffer.size() < end + 4 + length)
        return false;
    buffer.erase(0, end + 4 + length);
    return true;
}

LoadResult runLoad(uint16_t port, int connections)
{
    static const char request[] = "GET /hello HTTP/1.1\r\nHost: bench\r\n\r\n";
    const int poller = ::epoll_create1(0);
    std::vector<Client> clients(static_cast<size_t>(connections));
    for (size_t i = 0; i < clients.size(); ++i) {
        clients[i].fd = connectTo(port);
        epoll_event event {};
        event.events = EPOLLIN;
        event.data.u64 = i;
        ::epoll_ctl(poller, EPOLL_CTL_ADD, clients[i].fd, &event);
    }
    std::vector<double> latencies;
    latencies.reserve(1 << 20);
    LoadResult result;
    const auto begin = Clock::now();
    const auto end = begin + std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<double>(kSeconds));
    for (Client& client : clients) {
        client.sent = Clock::now();
        ::send(client.fd, request, sizeof request - 1, MSG_NOSIGNAL);
    }
    epoll_event events[256];
    char data[16384];
    while (Clock::now() < end) {
        const int ready = ::epoll_wait(poller, events, 256, 100);
        for (int e = 0; e < ready; ++e) {
            Client& client = clients[events[e].data.u64];
            const ssize_t n = ::recv(client.fd, data, sizeof data, 0);
            if (n <= 0) {
                ++result.errors;
                ::epoll_ctl(poller, EPOLL_CTL_DEL, client.fd, nullptr);
                continue;
            }
            client.buffer.append(data, size_t(n));
            while (takeReply(client.buffer)) {
                const auto now = Clock::now();
                latencies.push_back(
                    std::chrono::duration<double, std::micro>(now - client.sent).count());
                client.sent = now;
                ::send(client.fd, request, sizeof request - 1, MSG_NOSIGNAL);
            }
        }
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
    for (Client& client : clients)
        ::close(client.fd);
    ::close(poller);
    std::sort(latencies.begin(), latencies.end());
    result.requestsPerSecond = double(latencies.size()) / elapsed;
    if (!latencies.empty()) {
        result.p50 = latencies[latencies.size() / 2];
        result.p99 = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
    }
    return result;
}

uint16_t freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

std::map<std::string, LoadResult>& results()
{
    static std::map<std::string, LoadResult> all;
    return all;
}

void report(benchmark::State& state, const LoadResult& result, const std::string& name)
{
    state.counters["req_per_s"] = result.requestsPerSecond;
    state.counters["p50_us"] = result.p50;
    state.counters["p99_us"] = result.p99;
    state.counters["errors"] = double(result.errors);
    results()[name + "/" + std::to_string(state.range(0))] = result;
}

void BM_OurServer(benchmark::State& state)
{
    auto server = std::make_shared<NXHTTPServer>();
    server->setInterface(QStringLiteral("127.0.0.1"));
    server->setConnectionClass(NXHTTPServer::connectionClass<HelloConnection>());
    if (!server->start()) {
        state.SkipWithError("the server did not start");
        return;
    }
    LoadResult result;
    for (auto _ : state)
        result = runLoad(server->listeningPort(), int(state.range(0)));
    server->stop();
    report(state, result, "ours");
}

void BM_Nginx(benchmark::State& state)
{
    const QString nginx = QStandardPaths::findExecutable(QStringLiteral("nginx"),
                                                         {QStringLiteral("/usr/sbin")});
    if (nginx.isEmpty()) {
        state.SkipWithError("nginx is not installed (Debian nginx-light)");
        return;
    }
    QTemporaryDir folder;
    const uint16_t port = freePort();
    const QString config = QStringLiteral(
        "daemon off; master_process off; worker_processes 1; pid %1/nginx.pid;\n"
        "error_log %1/error.log;\n"
        "events { worker_connections 1024; }\n"
        "http { access_log off; client_body_temp_path %1; proxy_temp_path %1;\n"
        "  fastcgi_temp_path %1; uwsgi_temp_path %1; scgi_temp_path %1;\n"
        "  server { listen 127.0.0.1:%2; keepalive_requests 100000000;\n"
        "    location / { default_type text/plain; return 200 \"Hello, world!\"; } } }\n")
        .arg(folder.path())
        .arg(port);
    QFile file(folder.filePath(QStringLiteral("nginx.conf")));
    file.open(QIODevice::WriteOnly);
    file.write(config.toUtf8());
    file.close();
    QProcess process;
    process.start(nginx, {QStringLiteral("-p"), folder.path(), QStringLiteral("-c"),
                          file.fileName()});
    // Ready once it accepts.
    bool ready = false;
    for (int i = 0; i < 500 && !ready; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ready = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        if (!ready)
            process.waitForFinished(10);
    }
    if (!ready) {
        state.SkipWithError("nginx did not start");
        return;
    }
    LoadResult result;
    for (auto _ : state)
        result = runLoad(port, int(state.range(0)));
    process.terminate();
    process.waitForFinished(5000);
    report(state, result, "nginx");
}

BENCHMARK(BM_Nginx)->Arg(1)->Arg(16)->Arg(64)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_OurServer)->Arg(1)->Arg(16)->Arg(64)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    platform::setLogSink([](const QString&) {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto& [key, ours] : results()) {
        if (key.rfind("ours/", 0) != 0)
            continue;
        const std::string connections = key.substr(5);
        const auto nginx = results().find("nginx/" + connections);
        if (nginx == results().end() || nginx->second.requestsPerSecond <= 0)
            continue;
        std::printf("%s connections: ours %.0f req/s (p50 %.0f us, p99 %.0f us), nginx %.0f req/s "
                    "(p50 %.0f us, p99 %.0f us): rate ratio %.2f, p99 ratio %.2f\n",
                    connections.c_str(), ours.requestsPerSecond, ours.p50, ours.p99,
                    nginx->second.requestsPerSecond, nginx->second.p50, nginx->second.p99,
                    ours.requestsPerSecond / nginx->second.requestsPerSecond,
                    nginx->second.p99 > 0 ? ours.p99 / nginx->second.p99 : 0.0);
    }
    return 0;
}
