// Our HTTP server against nginx (one worker, no access log, the same bytes) in the same run:
// - requests per second of a 13-byte reply over loopback with keep-alive, from one in-process
//   load generator (N connections, each sending its next request as soon as the reply is in),
//   in plain text and over TLS (same certificate, same client), and with a new connection for
//   every request; with each, the context switches and CPU time of the server per reply;
// - the resident memory of 1,000 idle keep-alive connections (each after one request);
// - requests per second of a 1 KiB range of a 1 MiB file;
// - throughput of a 64 MiB range against the plain download of the same 64 MiB (ours), and of a
//   256 MiB download over TLS (ours and nginx).
// Each case is measured for both servers one right after the other. Prints the ratios after the
// run, with the 50th and 99th latency percentiles; the hello loads and the 1 KiB file and range
// replies also run as rounds of both servers in turn, whose ratios hold up on a busy machine.
#include "BenchLoopback.h"
#include "TestCertificates.h"

#include "httpserver/NXHTTPConnection.h"
#include "httpserver/NXHTTPDataResponse.h"
#include "httpserver/NXHTTPServer.h"

#include "core/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>
#include <QFile>
#include <QProcess>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kSeconds = 3.0;
constexpr uint64_t kMiB = 1024 * 1024;
const QByteArray kBody = QByteArrayLiteral("Hello, world!");

// ---- The shared world: files, a certificate, the client's TLS context -------------------------

struct World {
    QTemporaryDir folder;
    QString root; // the document root both servers serve
    testcert::Issued identity;
    SSL_CTX* clientContext = nullptr;

    World()
    {
        root = folder.filePath(QStringLiteral("www"));
        QDir().mkpath(root);
        const testcert::Authority authority;
        identity = authority.issue({QStringLiteral("localhost")});
        write(folder.filePath(QStringLiteral("cert.pem")), identity.certificate);
        write(folder.filePath(QStringLiteral("key.pem")), identity.key);
        // The client trusts what it is given: the figures are about the servers.
        clientContext = SSL_CTX_new(TLS_client_method());
        SSL_CTX_set_verify(clientContext, SSL_VERIFY_NONE, nullptr);
    }

    // The files served, written on first need (the hello cases need none).
    void ensureFiles()
    {
        if (filesWritten)
            return;
        filesWritten = true;
        writeFile(QStringLiteral("1k.bin"), 1024);
        writeFile(QStringLiteral("1m.bin"), 1 * kMiB);
        writeFile(QStringLiteral("64m.bin"), 64 * kMiB);
        writeFile(QStringLiteral("80m.bin"), 80 * kMiB);
        writeFile(QStringLiteral("256m.bin"), 256 * kMiB);
    }
    bool filesWritten = false;

    static void write(const QString& path, const QByteArray& data)
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(data);
    }

    // Bytes that do not compress, the same on every run.
    void writeFile(const QString& name, uint64_t length) const
    {
        QByteArray block(int(kMiB), Qt::Uninitialized);
        uint32_t state = 12345;
        for (char& byte : block) {
            state = state * 1103515245u + 12345u;
            byte = char(state >> 24);
        }
        QFile file(QDir(root).filePath(name));
        file.open(QIODevice::WriteOnly);
        for (uint64_t written = 0; written < length; written += kMiB)
            file.write(block.constData(), qint64(std::min(kMiB, length - written)));
    }
};

World& world()
{
    static World instance;
    return instance;
}

// ---- Our connections ---------------------------------------------------------------------

class HelloConnection : public NXHTTPConnection {
public:
    using NXHTTPConnection::NXHTTPConnection;

protected:
    std::shared_ptr<NXHTTPResponse> httpResponseForMethod(const QString&, const QString&) override
    {
        return std::make_shared<NXHTTPDataResponse>(kBody);
    }
};

class SecureHelloConnection : public HelloConnection {
public:
    using HelloConnection::HelloConnection;
    bool isSecureServer() override { return true; }
    QVariantList sslIdentityAndCertificates() override { return {world().identity.identity()}; }
};

// Files from the document root, over TLS.
class SecureFileConnection : public NXHTTPConnection {
public:
    using NXHTTPConnection::NXHTTPConnection;
    bool isSecureServer() override { return true; }
    QVariantList sslIdentityAndCertificates() override { return {world().identity.identity()}; }
};

std::shared_ptr<NXHTTPServer> startOurServer(NXHTTPServer::ConnectionFactory factory)
{
    auto server = std::make_shared<NXHTTPServer>();
    server->setInterface(QStringLiteral("127.0.0.1"));
    // Every client comes from one address here, in numbers no single peer reaches in use.
    server->setMaximumConnections(4096);
    server->setMaximumConnectionsPerPeer(0);
    server->setDocumentRoot(world().root);
    server->setConnectionClass(std::move(factory));
    if (!server->start())
        return nullptr;
    return server;
}

// ---- nginx -------------------------------------------------------------------------------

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

// One nginx worker in the foreground, stopped when this goes.
class Nginx {
public:
    // `tls`: the listener speaks TLS with the world's certificate. `hello`: every path answers
    // the 13-byte body; else files from the world's document root.
    Nginx(bool tls, bool hello)
    {
        const QString binary = QStandardPaths::findExecutable(QStringLiteral("nginx"),
                                                              {QStringLiteral("/usr/sbin")});
        if (binary.isEmpty()) {
            error_ = "nginx is not installed (Debian nginx-light)";
            return;
        }
        port_ = freePort();
        const QString state = folder_.path();
        const QString listen = tls ? QStringLiteral("listen 127.0.0.1:%1 ssl; "
                                                    "ssl_certificate %2/cert.pem; "
                                                    "ssl_certificate_key %2/key.pem;")
                                         .arg(port_)
                                         .arg(world().folder.path())
                                   : QStringLiteral("listen 127.0.0.1:%1;").arg(port_);
        const QString location =
            hello ? QStringLiteral("default_type text/plain; return 200 \"Hello, world!\";")
                  : QStringLiteral("root %1;").arg(world().root);
        const QString config =
            QStringLiteral(
                "daemon off; master_process off; worker_processes 1; pid %1/nginx.pid;\n"
                "error_log %1/error.log;\n"
                "events { worker_connections 4096; }\n"
                "http { access_log off; client_body_temp_path %1; proxy_temp_path %1;\n"
                "  fastcgi_temp_path %1; uwsgi_temp_path %1; scgi_temp_path %1; sendfile on;\n"
                "  server { %2 keepalive_requests 100000000;\n"
                "    location / { %3 } } }\n")
                .arg(state, listen, location);
        World::write(folder_.filePath(QStringLiteral("nginx.conf")), config.toUtf8());
        process_.start(binary, {QStringLiteral("-p"), state, QStringLiteral("-c"),
                                folder_.filePath(QStringLiteral("nginx.conf"))});
        // Ready once it accepts.
        for (int i = 0; i < 500; ++i) {
            const int fd = connectLoopbackNoDelay(port_);
            sockaddr_in peer {};
            socklen_t length = sizeof peer;
            const bool connected =
                ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0;
            ::close(fd);
            if (connected)
                return;
            if (process_.waitForFinished(10))
                break;
        }
        error_ = "nginx did not start";
    }
    ~Nginx()
    {
        process_.terminate();
        process_.waitForFinished(5000);
    }

    const char* error() const { return error_; }
    uint16_t port() const { return port_; }
    pid_t pid() const { return pid_t(process_.processId()); }

private:
    QTemporaryDir folder_;
    QProcess process_;
    uint16_t port_ = 0;
    const char* error_ = nullptr;
};

// ---- The client: plain or TLS connections ------------------------------------------------

struct Connection {
    int fd = -1;
    SSL* ssl = nullptr;
    Clock::time_point sent;
    std::string buffer;

    ~Connection() { close(); }
    void close()
    {
        if (ssl)
            SSL_free(ssl);
        if (fd != -1)
            ::close(fd);
        ssl = nullptr;
        fd = -1;
    }

    // Connects (and shakes hands) blocking; then the socket is non-blocking when asked.
    bool open(uint16_t port, SSL_CTX* tls, bool nonBlocking)
    {
        fd = connectLoopbackNoDelay(port);
        if (fd == -1)
            return false;
        if (tls) {
            ssl = SSL_new(tls);
            SSL_set_fd(ssl, fd);
            SSL_set_tlsext_host_name(ssl, "localhost");
            if (SSL_connect(ssl) != 1)
                return false;
        }
        if (nonBlocking)
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        return true;
    }

    bool send(const char* data, size_t length)
    {
        while (length > 0) {
            const ssize_t n = ssl ? SSL_write(ssl, data, int(length))
                                  : ::send(fd, data, length, MSG_NOSIGNAL);
            if (n > 0) {
                data += n;
                length -= size_t(n);
            } else if (!(ssl ? SSL_get_error(ssl, int(n)) == SSL_ERROR_WANT_WRITE
                             : errno == EAGAIN)) {
                return false;
            }
        }
        return true;
    }

    // Bytes read; 0 when nothing is there now; -1 when the connection ended.
    ssize_t receive(char* data, size_t capacity)
    {
        if (!ssl) {
            const ssize_t n = ::recv(fd, data, capacity, 0);
            return n > 0 ? n : (n < 0 && errno == EAGAIN ? 0 : -1);
        }
        const int n = SSL_read(ssl, data, int(capacity));
        if (n > 0)
            return n;
        return SSL_get_error(ssl, n) == SSL_ERROR_WANT_READ ? 0 : -1;
    }
};

struct LoadResult {
    double requestsPerSecond = 0;
    double p50 = 0; // microseconds
    double p99 = 0;
    long errors = 0;
    double megabytesPerSecond = 0; // downloads only
    double switchesPerReply = 0;
    double cpuMicrosecondsPerReply = 0; // the server's threads, on a CPU
    double userMicrosecondsPerReply = 0; // of that, in user space
    double kibPerConnection = 0; // idle connections only
    double heapKibPerConnection = 0; // ours only
};

// ---- What the server spends: context switches and resident memory --------------------------

// The server under measure: another process, or (0) this one without the calling thread, which
// is the load generator.
long statusField(const std::string& path, const char* field)
{
    std::ifstream file(path);
    std::string line;
    long value = 0;
    const size_t length = std::strlen(field);
    while (std::getline(file, line)) {
        if (line.compare(0, length, field) == 0)
            value += std::strtol(line.c_str() + length, nullptr, 10);
    }
    return value;
}

long contextSwitches(pid_t pid)
{
    const auto ofTask = [](const std::string& status) {
        return statusField(status, "voluntary_ctxt_switches:")
            + statusField(status, "nonvoluntary_ctxt_switches:");
    };
    if (pid != 0)
        return ofTask("/proc/" + std::to_string(pid) + "/status");
    const QString self = QString::number(long(::syscall(SYS_gettid)));
    long total = 0;
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (task != self)
            total += ofTask("/proc/self/task/" + task.toStdString() + "/status");
    }
    return total;
}

// Calls `visit` with the /proc folder of each of the server's threads (the calling thread left
// out when the server is this process).
template<class Visit>
void forEachServerTask(pid_t pid, Visit visit)
{
    const QString base = pid != 0 ? QStringLiteral("/proc/%1/task").arg(pid)
                                  : QStringLiteral("/proc/self/task");
    const QString self = QString::number(long(::syscall(SYS_gettid)));
    for (const QString& task : QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (pid == 0 && task == self)
            continue;
        visit((base + QLatin1Char('/') + task).toStdString());
    }
}

// Nanoseconds the server's threads spent on a CPU (the first field of each task's schedstat).
long long cpuNanoseconds(pid_t pid)
{
    long long total = 0;
    forEachServerTask(pid, [&total](const std::string& task) {
        std::ifstream file(task + "/schedstat");
        long long onCPU = 0;
        if (file >> onCPU)
            total += onCPU;
    });
    return total;
}

// Nanoseconds of that in user space (each task's utime, counted in clock ticks: over a load of
// a second or more, close enough to tell user-space work from the kernel's).
long long userNanoseconds(pid_t pid)
{
    static const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    long long ticks = 0;
    forEachServerTask(pid, [&ticks](const std::string& task) {
        std::ifstream file(task + "/stat");
        std::string line;
        std::getline(file, line);
        // The fields after the command's name, which may hold spaces: state first, utime 12th.
        const size_t nameEnd = line.rfind(')');
        if (nameEnd == std::string::npos)
            return;
        std::istringstream fields(line.substr(nameEnd + 1));
        std::string field;
        for (int i = 0; i < 12; ++i)
            fields >> field;
        if (fields)
            ticks += std::strtoll(field.c_str(), nullptr, 10);
    });
    return ticksPerSecond > 0 ? ticks * 1000000000LL / ticksPerSecond : 0;
}

long residentKiB(pid_t pid)
{
    return statusField(pid != 0 ? "/proc/" + std::to_string(pid) + "/status"
                                : std::string("/proc/self/status"),
                       "VmRSS:");
}

// Where the head ends and the body's length, once the whole head is in `buffer`.
bool parseHead(const std::string& buffer, size_t* headEnd, uint64_t* length)
{
    const size_t end = buffer.find("\r\n\r\n");
    if (end == std::string::npos)
        return false;
    *length = 0;
    const size_t field = buffer.find("Content-Length: ");
    if (field != std::string::npos && field < end)
        *length = std::strtoull(buffer.c_str() + field + 16, nullptr, 10);
    *headEnd = end + 4;
    return true;
}

// True once `buffer` starts with a whole reply; it is then removed.
bool takeReply(std::string& buffer)
{
    size_t headEnd = 0;
    uint64_t length = 0;
    if (!parseHead(buffer, &headEnd, &length) || buffer.size() < headEnd + length)
        return false;
    buffer.erase(0, headEnd + length);
    return true;
}

// True when `buffer` starts with a whole reply (left in place).
bool takeReplyAhead(const std::string& buffer)
{
    size_t headEnd = 0;
    uint64_t length = 0;
    return parseHead(buffer, &headEnd, &length) && buffer.size() >= headEnd + length;
}

void percentiles(std::vector<double>& latencies, LoadResult& result)
{
    std::sort(latencies.begin(), latencies.end());
    if (!latencies.empty()) {
        result.p50 = latencies[latencies.size() / 2];
        result.p99 = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
    }
}

// `reconnect`: every request on a new connection (the request asks to close it).
LoadResult runLoad(uint16_t port, int connections, const std::string& request, SSL_CTX* tls,
                   bool reconnect = false, double seconds = kSeconds)
{
    const int poller = ::epoll_create1(0);
    std::vector<Connection> clients(static_cast<size_t>(connections));
    LoadResult result;
    for (size_t i = 0; i < clients.size(); ++i) {
        if (!clients[i].open(port, tls, true)) {
            ++result.errors;
            continue;
        }
        epoll_event event {};
        event.events = EPOLLIN;
        event.data.u64 = i;
        ::epoll_ctl(poller, EPOLL_CTL_ADD, clients[i].fd, &event);
    }
    std::vector<double> latencies;
    latencies.reserve(1 << 20);
    const auto begin = Clock::now();
    const auto end = begin + std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<double>(seconds));
    for (Connection& client : clients) {
        client.sent = Clock::now();
        if (client.fd != -1)
            client.send(request.data(), request.size());
    }
    epoll_event events[256];
    std::vector<char> data(65536);
    while (Clock::now() < end) {
        const int ready = ::epoll_wait(poller, events, 256, 100);
        for (int e = 0; e < ready; ++e) {
            Connection& client = clients[events[e].data.u64];
            ssize_t n;
            // TLS keeps decrypted bytes of its own: read until nothing is left.
            while ((n = client.receive(data.data(), data.size())) > 0)
                client.buffer.append(data.data(), size_t(n));
            // A reply on a connection that closes may arrive together with its end.
            if (n < 0 && !(reconnect && takeReplyAhead(client.buffer))) {
                ++result.errors;
                ::epoll_ctl(poller, EPOLL_CTL_DEL, client.fd, nullptr);
                continue;
            }
            while (takeReply(client.buffer)) {
                const auto now = Clock::now();
                latencies.push_back(
                    std::chrono::duration<double, std::micro>(now - client.sent).count());
                client.sent = now;
                if (reconnect) {
                    ::epoll_ctl(poller, EPOLL_CTL_DEL, client.fd, nullptr);
                    client.close();
                    client.buffer.clear();
                    if (!client.open(port, tls, true)) {
                        ++result.errors;
                        break;
                    }
                    epoll_event event {};
                    event.events = EPOLLIN;
                    event.data.u64 = events[e].data.u64;
                    ::epoll_ctl(poller, EPOLL_CTL_ADD, client.fd, &event);
                }
                client.send(request.data(), request.size());
            }
        }
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
    ::close(poller);
    result.requestsPerSecond = double(latencies.size()) / elapsed;
    percentiles(latencies, result);
    return result;
}

// One request on one connection, its whole body read; the median throughput of enough runs to
// move 1 GiB (at least three), since one short download is at the mercy of the scheduler.
LoadResult runDownload(uint16_t port, const std::string& request, uint64_t expected, SSL_CTX* tls)
{
    std::vector<double> rates;
    LoadResult result;
    std::vector<char> data(256 * 1024);
    const int runs = int(std::max<uint64_t>(3, 1024 * kMiB / expected));
    for (int run = 0; run < runs; ++run) {
        Connection client;
        if (!client.open(port, tls, false)) {
            ++result.errors;
            continue;
        }
        const auto begin = Clock::now();
        client.send(request.data(), request.size());
        std::string head;
        size_t headEnd = 0;
        uint64_t length = 0;
        while (!parseHead(head, &headEnd, &length)) {
            const ssize_t n = client.receive(data.data(), data.size());
            if (n <= 0)
                break;
            head.append(data.data(), size_t(n));
        }
        uint64_t body = head.size() - std::min(head.size(), headEnd);
        while (body < length) {
            const ssize_t n = client.receive(data.data(), data.size());
            if (n <= 0)
                break;
            body += uint64_t(n);
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
        if (length != expected || body != expected) {
            ++result.errors;
            continue;
        }
        rates.push_back(double(expected) / double(kMiB) / seconds);
    }
    std::sort(rates.begin(), rates.end());
    if (!rates.empty())
        result.megabytesPerSecond = rates[rates.size() / 2];
    return result;
}

const std::string kHello = "GET /hello HTTP/1.1\r\nHost: bench\r\n\r\n";
const std::string kHelloClose =
    "GET /hello HTTP/1.1\r\nHost: bench\r\nConnection: close\r\n\r\n";

// Resident memory per connection of `count` keep-alive connections left idle after one request
// each, in KiB (the client's own memory is set aside before the first measure).
LoadResult runIdle(uint16_t port, int count, pid_t server)
{
    LoadResult result;
    std::vector<Connection> clients(static_cast<size_t>(count));
    for (Connection& client : clients)
        client.buffer.reserve(512);
    std::vector<char> data(4096);
    QThread::msleep(200);
    const long before = residentKiB(server);
    const size_t heapBefore = mallinfo2().uordblks;
    for (Connection& client : clients) {
        if (!client.open(port, nullptr, false) || !client.send(kHello.data(), kHello.size())) {
            ++result.errors;
            continue;
        }
        while (!takeReply(client.buffer)) {
            const ssize_t n = client.receive(data.data(), data.size());
            if (n <= 0) {
                ++result.errors;
                break;
            }
            client.buffer.append(data.data(), size_t(n));
        }
    }
    // Whatever the server does after a reply is done by now.
    QThread::msleep(500);
    result.kibPerConnection = double(residentKiB(server) - before) / double(count);
    if (server == 0) // the heap in use, without the pages the allocator keeps around it
        result.heapKibPerConnection =
            (double(mallinfo2().uordblks) - double(heapBefore)) / 1024.0 / double(count);
    return result;
}

// ---- Benchmarks ---------------------------------------------------------------------------

std::map<std::string, LoadResult>& results()
{
    static std::map<std::string, LoadResult> all;
    return all;
}

void report(benchmark::State& state, const LoadResult& result, const std::string& name)
{
    if (result.megabytesPerSecond > 0) {
        state.counters["MB_per_s"] = result.megabytesPerSecond;
    } else if (result.kibPerConnection != 0) {
        state.counters["KiB_per_conn"] = result.kibPerConnection;
        if (result.heapKibPerConnection != 0)
            state.counters["heap_KiB_per_conn"] = result.heapKibPerConnection;
    } else {
        state.counters["switches_per_reply"] = result.switchesPerReply;
        state.counters["cpu_us_per_reply"] = result.cpuMicrosecondsPerReply;
        state.counters["user_us_per_reply"] = result.userMicrosecondsPerReply;
        state.counters["req_per_s"] = result.requestsPerSecond;
        state.counters["p50_us"] = result.p50;
        state.counters["p99_us"] = result.p99;
    }
    state.counters["errors"] = double(result.errors);
    results()[name] = result;
}

const std::string kSmallRange =
    "GET /1m.bin HTTP/1.1\r\nHost: bench\r\nRange: bytes=4096-5119\r\n\r\n";
const std::string kSmallFile = "GET /1k.bin HTTP/1.1\r\nHost: bench\r\n\r\n";
const std::string kLargeRange =
    "GET /80m.bin HTTP/1.1\r\nHost: bench\r\nRange: bytes=1048576-68157439\r\n\r\n";
const std::string kPlain64 = "GET /64m.bin HTTP/1.1\r\nHost: bench\r\n\r\n";
const std::string kPlain256 = "GET /256m.bin HTTP/1.1\r\nHost: bench\r\n\r\n";

enum Kind {
    Hello,
    SecureHello,
    SmallRange,
    LargeRange,
    Plain64,
    SecureDownload,
    SmallFile,
    HelloNewConnection,
    IdleMemory,
};

const char* kindName(Kind kind)
{
    static const char* const names[] = {"hello", "tls_hello", "range_1k", "range_64m",
                                        "plain_64m", "tls_256m", "file_1k", "hello_new_conn",
                                        "idle_keepalive"};
    return names[kind];
}

// `seconds`: how long a load of requests runs (downloads and idle connections take their time).
LoadResult measureLoad(Kind kind, uint16_t port, int connections, pid_t server,
                       double seconds = kSeconds)
{
    SSL_CTX* tls = world().clientContext;
    if (kind != Hello && kind != SecureHello && kind != HelloNewConnection && kind != IdleMemory)
        world().ensureFiles();
    switch (kind) {
    case IdleMemory: return runIdle(port, connections, server);
    case HelloNewConnection:
        return runLoad(port, connections, kHelloClose, nullptr, true, seconds);
    case Hello: return runLoad(port, connections, kHello, nullptr, false, seconds);
    case SecureHello: return runLoad(port, connections, kHello, tls);
    case SmallRange: return runLoad(port, connections, kSmallRange, nullptr);
    case LargeRange: return runDownload(port, kLargeRange, 64 * kMiB, nullptr);
    case Plain64: return runDownload(port, kPlain64, 64 * kMiB, nullptr);
    case SecureDownload: return runDownload(port, kPlain256, 256 * kMiB, tls);
    case SmallFile: return runLoad(port, connections, kSmallFile, nullptr);
    }
    return {};
}

// The load, with the server's context switches per reply.
LoadResult measure(Kind kind, uint16_t port, int connections, pid_t server,
                   double seconds = kSeconds)
{
    const long switchesBefore = contextSwitches(server);
    const long long cpuBefore = cpuNanoseconds(server);
    const long long userBefore = userNanoseconds(server);
    LoadResult result = measureLoad(kind, port, connections, server, seconds);
    const long switches = contextSwitches(server) - switchesBefore;
    const long long cpu = cpuNanoseconds(server) - cpuBefore;
    const long long user = userNanoseconds(server) - userBefore;
    const double replies = result.requestsPerSecond * seconds;
    if (replies > 0) {
        result.switchesPerReply = double(switches) / replies;
        result.cpuMicrosecondsPerReply = double(cpu) / 1000.0 / replies;
        result.userMicrosecondsPerReply = double(user) / 1000.0 / replies;
    }
    return result;
}

void BM_OurServer(benchmark::State& state)
{
    const auto kind = Kind(state.range(0));
    const int connections = int(state.range(1));
    NXHTTPServer::ConnectionFactory factory =
        kind == SecureHello ? NXHTTPServer::connectionClass<SecureHelloConnection>()
        : kind == SecureDownload ? NXHTTPServer::connectionClass<SecureFileConnection>()
                                 : NXHTTPServer::connectionClass<NXHTTPConnection>();
    const bool hello = kind == Hello || kind == HelloNewConnection || kind == IdleMemory;
    if (hello)
        factory = NXHTTPServer::connectionClass<HelloConnection>();
    const auto server = startOurServer(std::move(factory));
    if (!server) {
        state.SkipWithError("the server did not start");
        return;
    }
    LoadResult result;
    for (auto _ : state)
        result = measure(kind, server->listeningPort(), connections, 0);
    server->stop();
    report(state, result, std::string("ours/") + kindName(kind) + "/" +
                              std::to_string(connections));
}

void BM_Nginx(benchmark::State& state)
{
    const auto kind = Kind(state.range(0));
    const int connections = int(state.range(1));
    const Nginx nginx(kind == SecureHello || kind == SecureDownload,
                      kind == Hello || kind == SecureHello || kind == HelloNewConnection
                          || kind == IdleMemory);
    if (nginx.error()) {
        state.SkipWithError(nginx.error());
        return;
    }
    LoadResult result;
    for (auto _ : state)
        result = measure(kind, nginx.port(), connections, nginx.pid());
    report(state, result, std::string("nginx/") + kindName(kind) + "/" +
                              std::to_string(connections));
}

// ---- Both servers in turn -----------------------------------------------------------------

// The hello loads in short rounds, ours and nginx in turn (which goes first alternates): on a
// shared or virtual machine a CPU's speed drifts by half within seconds, so two servers measured
// one after the other, seconds apart, differ that much by themselves. Medians of the rounds;
// half-second rounds gave medians four times steadier from run to run than one-second ones.
constexpr int kDefaultRounds = 12;
constexpr double kRoundSeconds = 0.5;

// More rounds give a steadier median where the threads' batching swings from round to round.
int rounds()
{
    const char* asked = std::getenv("BRIVANTA_HTTP_ROUNDS");
    const int count = asked ? std::atoi(asked) : 0;
    return count > 0 ? count : kDefaultRounds;
}

struct AlternatedResult {
    double rateRatio = 0; // median of the rounds' rate ratios, ours to nginx
    double lowestRatio = 0;
    double highestRatio = 0;
    double p99Ratio = 0; // median of the rounds'
    double oursCpu = 0; // microseconds per reply, median of the rounds
    double nginxCpu = 0;
    double oursUser = 0; // of that, in user space; the rounds' total over their replies
    double nginxUser = 0;
};

std::map<std::string, AlternatedResult>& alternatedResults()
{
    static std::map<std::string, AlternatedResult> all;
    return all;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t half = values.size() / 2;
    return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
}

void BM_Alternated(benchmark::State& state)
{
    const auto kind = Kind(state.range(0));
    const int connections = int(state.range(1));
    const bool hello = kind == Hello || kind == HelloNewConnection;
    const Nginx nginx(false, hello);
    if (nginx.error()) {
        state.SkipWithError(nginx.error());
        return;
    }
    const auto server = startOurServer(hello ? NXHTTPServer::connectionClass<HelloConnection>()
                                             : NXHTTPServer::connectionClass<NXHTTPConnection>());
    if (!server) {
        state.SkipWithError("the server did not start");
        return;
    }
    std::vector<double> rates, p99s, oursCpu, nginxCpu;
    // User-space time comes in clock ticks, too coarse for one round: summed over all of them.
    double oursUser = 0, nginxUser = 0, oursReplies = 0, nginxReplies = 0;
    long errors = 0;
    for (auto _ : state) {
        for (int round = 0, count = rounds(); round < count; ++round) {
            const auto ours = [&] {
                return measure(kind, server->listeningPort(), connections, 0, kRoundSeconds);
            };
            const auto theirs = [&] {
                return measure(kind, nginx.port(), connections, nginx.pid(), kRoundSeconds);
            };
            LoadResult a, b;
            if (round % 2 == 0) {
                a = ours();
                b = theirs();
            } else {
                b = theirs();
                a = ours();
            }
            errors += a.errors + b.errors;
            if (b.requestsPerSecond > 0)
                rates.push_back(a.requestsPerSecond / b.requestsPerSecond);
            if (b.p99 > 0)
                p99s.push_back(a.p99 / b.p99);
            oursCpu.push_back(a.cpuMicrosecondsPerReply);
            nginxCpu.push_back(b.cpuMicrosecondsPerReply);
            const double aReplies = a.requestsPerSecond * kRoundSeconds;
            const double bReplies = b.requestsPerSecond * kRoundSeconds;
            oursUser += a.userMicrosecondsPerReply * aReplies;
            nginxUser += b.userMicrosecondsPerReply * bReplies;
            oursReplies += aReplies;
            nginxReplies += bReplies;
        }
    }
    server->stop();
    AlternatedResult result;
    result.rateRatio = median(rates);
    if (!rates.empty()) {
        result.lowestRatio = *std::min_element(rates.begin(), rates.end());
        result.highestRatio = *std::max_element(rates.begin(), rates.end());
    }
    result.p99Ratio = median(p99s);
    result.oursCpu = median(oursCpu);
    result.nginxCpu = median(nginxCpu);
    result.oursUser = oursReplies > 0 ? oursUser / oursReplies : 0;
    result.nginxUser = nginxReplies > 0 ? nginxUser / nginxReplies : 0;
    state.counters["rate_ratio"] = result.rateRatio;
    state.counters["p99_ratio"] = result.p99Ratio;
    state.counters["cpu_us_ours"] = result.oursCpu;
    state.counters["cpu_us_nginx"] = result.nginxCpu;
    state.counters["user_us_ours"] = result.oursUser;
    state.counters["user_us_nginx"] = result.nginxUser;
    state.counters["errors"] = double(errors);
    alternatedResults()[std::string(kindName(kind)) + "/" + std::to_string(connections)] = result;
}

// The single measures, a case at a time: nginx's and ours of one case run next to each other,
// which one first alternating from case to case. Run as two blocks (every nginx case, then every
// one of ours), the two measures of a case lay a minute or more apart, and a CPU's speed drifts
// by more than the difference between the servers in that time on a shared or virtual machine.
const bool singleMeasuresRegistered = [] {
    // The idle connections first, ours before nginx's, while the process's heap holds nothing of
    // earlier servers or clients.
    const std::vector<std::pair<Kind, int>> cases = {
        {IdleMemory, 1000},
        {Hello, 1},
        {Hello, 16},
        {Hello, 256},
        {HelloNewConnection, 1},
        {HelloNewConnection, 16},
        {SecureHello, 16},
        {SmallFile, 16},
        {SmallRange, 16},
        {SecureDownload, 1},
    };
    const auto add = [](const char* name, void (*function)(benchmark::State&), Kind kind,
                        int connections) {
        benchmark::RegisterBenchmark(name, function)
            ->Args({kind, connections})
            ->Iterations(1)
            ->Unit(benchmark::kSecond);
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto [kind, connections] = cases[i];
        if (i % 2 == 0) {
            add("BM_OurServer", BM_OurServer, kind, connections);
            add("BM_Nginx", BM_Nginx, kind, connections);
        } else {
            add("BM_Nginx", BM_Nginx, kind, connections);
            add("BM_OurServer", BM_OurServer, kind, connections);
        }
    }
    // Ours only: a range against the plain download of the same size.
    add("BM_OurServer", BM_OurServer, LargeRange, 1);
    add("BM_OurServer", BM_OurServer, Plain64, 1);
    return true;
}();

BENCHMARK(BM_Alternated)
    ->Args({Hello, 1})
    ->Args({Hello, 16})
    ->Args({HelloNewConnection, 1})
    ->Args({HelloNewConnection, 16})
    ->Args({SmallFile, 16})
    ->Args({SmallRange, 16})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

void printRatios()
{
    for (const auto& [key, ours] : results()) {
        if (key.rfind("ours/", 0) != 0)
            continue;
        const std::string what = key.substr(5);
        const auto nginx = results().find("nginx/" + what);
        if (nginx == results().end())
            continue;
        const LoadResult& theirs = nginx->second;
        if (ours.kibPerConnection != 0) {
            std::printf("%s: ours %.2f KiB per connection (heap in use %.2f KiB), nginx %.2f "
                        "KiB\n",
                        what.c_str(), ours.kibPerConnection, ours.heapKibPerConnection,
                        theirs.kibPerConnection);
        } else if (ours.megabytesPerSecond > 0 && theirs.megabytesPerSecond > 0) {
            std::printf("%s: ours %.0f MB/s, nginx %.0f MB/s: throughput ratio %.2f\n",
                        what.c_str(), ours.megabytesPerSecond, theirs.megabytesPerSecond,
                        ours.megabytesPerSecond / theirs.megabytesPerSecond);
        } else if (theirs.requestsPerSecond > 0) {
            std::printf("%s: ours %.0f req/s (p50 %.0f us, p99 %.0f us, %.1f switches and %.1f us "
                        "of CPU per reply), nginx %.0f req/s (p50 %.0f us, p99 %.0f us, %.1f "
                        "switches, %.1f us): rate ratio %.2f, p99 ratio %.2f\n",
                        what.c_str(), ours.requestsPerSecond, ours.p50, ours.p99,
                        ours.switchesPerReply, ours.cpuMicrosecondsPerReply,
                        theirs.requestsPerSecond, theirs.p50, theirs.p99, theirs.switchesPerReply,
                        theirs.cpuMicrosecondsPerReply,
                        ours.requestsPerSecond / theirs.requestsPerSecond,
                        theirs.p99 > 0 ? ours.p99 / theirs.p99 : 0.0);
        }
    }
    for (const auto& [what, result] : alternatedResults())
        std::printf("%s, both servers in turn (%d rounds of %.1f s each): rate ratio %.2f "
                    "(rounds %.2f to %.2f), p99 ratio %.2f, CPU per reply %.1f us ours (%.1f in "
                    "user space), %.1f us nginx (%.1f)\n",
                    what.c_str(), rounds(), kRoundSeconds, result.rateRatio, result.lowestRatio,
                    result.highestRatio, result.p99Ratio, result.oursCpu, result.oursUser,
                    result.nginxCpu, result.nginxUser);
    const auto range = results().find("ours/range_64m/1");
    const auto plain = results().find("ours/plain_64m/1");
    if (range != results().end() && plain != results().end() &&
        plain->second.megabytesPerSecond > 0)
        std::printf("64 MiB range %.0f MB/s against the plain download %.0f MB/s: ratio %.2f\n",
                    range->second.megabytesPerSecond, plain->second.megabytesPerSecond,
                    range->second.megabytesPerSecond / plain->second.megabytesPerSecond);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    // A thousand idle connections and their clients, in one process.
    rlimit files {};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    platform::setLogSink([](const QString&) {});
    // For an outside load tool (wrk): both hello servers (or, with --serve-files, both servers of
    // the document root's files) stay up until this process is stopped.
    const bool serveHello = argc > 1 && std::strcmp(argv[1], "--serve-hello") == 0;
    const bool serveFiles = argc > 1 && std::strcmp(argv[1], "--serve-files") == 0;
    if (serveHello || serveFiles) {
        if (serveFiles)
            world().ensureFiles();
        const Nginx nginx(false, serveHello);
        const auto server = startOurServer(serveHello
                                               ? NXHTTPServer::connectionClass<HelloConnection>()
                                               : NXHTTPServer::connectionClass<NXHTTPConnection>());
        if (nginx.error() || !server) {
            std::fprintf(stderr, "%s\n", nginx.error() ? nginx.error() : "the server did not start");
            return 1;
        }
        // Stopped by a signal, the process would leave nginx running and its folder behind:
        // the signal ends the event loop instead, so both go with their owners.
        static int stopPipe[2] = {-1, -1};
        if (::pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
            std::perror("pipe2");
            return 1;
        }
        QSocketNotifier stopNotifier(stopPipe[0], QSocketNotifier::Read);
        QObject::connect(&stopNotifier, &QSocketNotifier::activated, &application,
                         &QCoreApplication::quit);
        struct sigaction stop {};
        stop.sa_handler = [](int) {
            const char byte = 0;
            [[maybe_unused]] const ssize_t written = ::write(stopPipe[1], &byte, 1);
        };
        ::sigemptyset(&stop.sa_mask);
        ::sigaction(SIGTERM, &stop, nullptr);
        ::sigaction(SIGINT, &stop, nullptr);
        std::printf("ours %u nginx %u nginx-pid %d\n", unsigned(server->listeningPort()),
                    unsigned(nginx.port()), int(nginx.pid()));
        std::fflush(stdout);
        return application.exec();
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printRatios();
    return 0;
}
