// The REST client connection: its URLs, its exchanges with a recording loopback server and with
// the project's own sync service, session cookies, failures, redirects, size limit and TLS.
#include "SyncServerFixture.h"

#include "LogCapture.h"
#include "LoopbackHTTPServer.h"
#include "TestCertificates.h"

#include "httpclient/NXDataCompressor.h"
#include "httpclient/NXHTTPRequest.h"
#include "rest/EXRESTRequest.h"
#include "restservice/EXRESTServiceManager.h"
#include "syncclient/EXRESTConnection.h"

#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>

#include <chrono>
#include <thread>
#include <vector>

namespace {

using Reply = LoopbackHTTPServer::Reply;
using Request = LoopbackHTTPServer::Request;

// A null query leaves the request's query arguments unset, while an empty but non-null one is
// still set. A const char* "" from a case table converts to the second kind. The body is set
// either way, an empty one included.
EXRESTRequest
restRequest(const QString& methodPath, const QString& query = {}, const QByteArray& xml = {})
{
    EXRESTRequest request(methodPath);
    if (!query.isNull())
        request.setQueryArguments(query);
    request.setData(xml);
    return request;
}

// Finds the first line that starts with the name and a colon, in any letter case, and returns what
// follows the colon. Splitting at the line feed leaves a carriage return behind, which trimmed()
// takes off. A missing header and one with no value both give an empty array, so a test that
// expects no Cookie header compares with "".
QByteArray header(const Request& request, const QByteArray& name)
{
    for (const QByteArray& line : request.head.split('\n')) {
        if (line.toLower().startsWith(name.toLower() + ":"))
            return line.mid(name.size() + 1).trimmed();
    }
    return QByteArray();
}

// Sets no service path, so the targets on the wire begin with two slashes: method "m" is requested
// as "//m". The request lines that the tests look for depend on this.
std::unique_ptr<EXRESTConnection> connectionTo(const LoopbackHTTPServer& server)
{
    return std::make_unique<EXRESTConnection>(QStringLiteral("127.0.0.1"), server.port());
}

} // namespace

TEST(RESTConnectionTest, URLsOfRequests)
{
    // The port is what the constructor gets and portAfter is what port() must give once the URL
    // has been built. A null servicePath is a case of its own, kept apart from an empty one.
    struct Case {
        const char* host;
        int64_t port;
        bool secure;
        const char* servicePath;
        const char* method;
        const char* query;
        bool forcePost;
        const char* url;
        int64_t portAfter;
    };
    // A port of zero or below gives way to the scheme's default, so 0 becomes 443 when secure and
    // -5 becomes 80 when not. A forced POST leaves the query out of the URL. A null or empty
    // service path yields "//" before the method, but "/" with no method yields a single slash.
    // IPv6 hosts are put in brackets, and the percent sign before an interface name is escaped, so
    // "fe80::1%eth0" becomes "[fe80::1%25eth0]".
    const Case cases[] = {
        {"cloud.example", 0, true, "api", "", "a=1&b=2", true, "https://cloud.example:443/api",
         443},
        {"cloud.example", -5, false, "/api", "m", "a=1", false, "http://cloud.example:80/api/m?a=1",
         80},
        {"peer.local", 8123, false, nullptr, "sync.beginBinding", "clientName=Mac", false,
         "http://peer.local:8123//sync.beginBinding?clientName=Mac", 8123},
        {"peer.local", 8123, false, "", "sync.cancelBinding", "", false,
         "http://peer.local:8123//sync.cancelBinding", 8123},
        {"peer.local", 8123, false, "/", "", "", false, "http://peer.local:8123/", 8123},
        {"::1", 9000, false, nullptr, "sync.x", "", false, "http://[::1]:9000//sync.x", 9000},
        {"fe80::1%eth0", 9000, false, nullptr, "sync.x", "q=1", false,
         "http://[fe80::1%25eth0]:9000//sync.x?q=1", 9000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXRESTConnection connection(QString::fromUtf8(c.host), c.port, c.secure);
        // The null pointer has to become a null QString here, or the null and the empty path would
        // be one and the same case.
        connection.setServicePath(c.servicePath ? QString::fromUtf8(c.servicePath) : QString());
        const EXRESTRequest request = restRequest(c.method, c.query);
        EXPECT_EQ(connection.methodURLStringForRequest(request, c.forcePost).toStdString(), c.url);
        EXPECT_EQ(connection.port(), c.portAfter);
    }
    // The escaping must survive the way back: QUrl decodes "%25" in the host to a plain percent
    // sign, which gives the address and interface as the caller wrote them.
    const QUrl linkLocal(QStringLiteral("http://[fe80::1%25eth0]:9000/"));
    EXPECT_EQ(linkLocal.host(), QStringLiteral("fe80::1%eth0"));

    // Without a host name connectToService() gives false. Setting the name is the only change made
    // before it gives true.
    EXRESTConnection none;
    EXPECT_FALSE(none.connectToService());
    EXPECT_EQ(none.userAgent(), QStringLiteral("Brivanta"));
    EXPECT_EQ(EXRESTConnection::defaultRequestTimeout(), 60.0);
    none.setHostName(QStringLiteral("h"));
    EXPECT_TRUE(none.connectToService());
}

TEST(RESTConnectionTest, MethodsBodiesAndHeadersOnTheWire)
{
    auto server = LoopbackHTTPServer::start([](const Request&) {
        return Reply {LoopbackHTTPServer::reply("200 OK", "", "<okResponse><v>1</v></okResponse>")};
    });
    ASSERT_TRUE(server);
    auto connection = connectionTo(*server);
    connection->setUserAgent(QStringLiteral("Brivanta Test"));

    // The forced POST moves the query into the body byte for byte: "%20" must arrive as it is, not
    // escaped again as "%2520".
    auto form = connection->waitForResponseToRequest(restRequest("m", "a=1&b=%20"), true);
    // The XML data alone makes this a POST, with no flag given. The body is taken by the XML, so
    // the query stays in the URL.
    auto xml
        = connection->waitForResponseToRequest(restRequest("m", "q=2", "<ids><int>3</int></ids>"));
    // With neither data nor the flag, the request goes out as a GET.
    auto get = connection->waitForResponseToRequest(restRequest("m"));
    ASSERT_TRUE(form && xml && get);
    EXPECT_EQ(get->data(), QByteArray("<okResponse><v>1</v></okResponse>"));

    const auto requests = server->requests();
    // Fatal on a mismatch, because the checks below index the list. Its order is that of the calls
    // above: form, XML, GET.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_TRUE(requests[0].head.startsWith("POST //m HTTP/1.1\r\n")) << requests[0].head.data();
    EXPECT_EQ(header(requests[0], "Content-Type"),
              QByteArray("application/x-www-form-urlencoded; charset=utf-8"));
    EXPECT_EQ(requests[0].body, QByteArray("a=1&b=%20"));
    EXPECT_EQ(header(requests[0], "User-Agent"), QByteArray("Brivanta Test"));
    EXPECT_TRUE(requests[1].head.startsWith("POST //m?q=2 HTTP/1.1\r\n"));
    EXPECT_EQ(header(requests[1], "Content-Type"), QByteArray("text/xml; charset=utf-8"));
    EXPECT_EQ(requests[1].body, QByteArray("<ids><int>3</int></ids>"));
    EXPECT_TRUE(requests[2].head.startsWith("GET //m HTTP/1.1\r\n")) << requests[2].head.data();
}

// The observer the sync bench times calls by: each exchange's method (under a service path
// too), begun before its reply is read; a request sent on a reply is begun only once that reply
// is read, however early its caller made it.
TEST(RESTConnectionTest, ObserverTimesEachExchangeFromItsBeginToItsReply)
{
    auto server = LoopbackHTTPServer::start([](const Request& request) {
        // The first reply comes once the second request waits on it.
        if (request.head.contains("sync.first"))
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return Reply {LoopbackHTTPServer::reply("200 OK", "", "<r/>")};
    });
    ASSERT_TRUE(server);
    struct Seen {
        QString method;
        std::chrono::steady_clock::time_point begun, ended;
    };
    // Filled by the observer through a reference, one entry for each exchange in the order they
    // are reported.
    std::vector<Seen> seen;
    EXRESTConnection::setObserver([&](const QString& method, auto begun, auto ended) {
        seen.push_back({method, begun, ended});
    });
    auto connection = connectionTo(*server);
    connection->setServicePath(QStringLiteral("/service"));
    // Filled in by beginExchange(), so the first exchange must be begun before sendOnReply() can
    // be given the relay.
    std::shared_ptr<EXRESTConnection::Relay> relay;
    auto first = connection->beginExchange(restRequest("sync.first"), relay);
    std::shared_ptr<EXRESTConnection::Following> sent;
    ASSERT_TRUE(connection->sendOnReply(
        *relay, restRequest("sync.second"),
        [](const QByteArray&) { return std::optional<QByteArray>("<x/>"); }, sent));
    // The first exchange has to be finished before sent->begun is looked at, since the second is
    // begun only when the first reply is read. The flag is tested ahead of sent->exchange, so an
    // exchange that was not begun is not dereferenced.
    const bool answered = connection->finishExchange(*first) != nullptr;
    const bool followed = sent->begun && connection->finishExchange(*sent->exchange) != nullptr;
    // The observer is set on the class, not on this connection, and refers to a local vector. It
    // is taken away before the next assertion, which may leave the test.
    EXRESTConnection::setObserver(nullptr);
    ASSERT_TRUE(answered && followed);

    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].method, QStringLiteral("sync.first"));
    EXPECT_EQ(seen[1].method, QStringLiteral("sync.second"));
    EXPECT_LT(seen[0].begun, seen[0].ended);
    // Equality is allowed here because the second exchange may begin in the same clock tick in
    // which the first ended.
    EXPECT_LE(seen[0].ended, seen[1].begun);
    EXPECT_LT(seen[1].begun, seen[1].ended);
    // The handler's sleep of 50 ms lies between the begin and the reply of the first exchange,
    // which gives its measured time a lower bound.
    EXPECT_GE(seen[0].ended - seen[0].begun, std::chrono::milliseconds(50));
}

TEST(RESTConnectionTest, SessionCookies)
{
    // Each reply sets the cookies the script names for its position.
    const QList<QByteArray> script = {
        "Set-Cookie: JSESSIONID=first\r\nSet-Cookie: other=1\r\n",
        "Set-Cookie: JSESSIONID=ignored-name-kept\r\nSet-Cookie: extra=9\r\n",
        "",
        "Set-Cookie: JSESSIONID=after-close\r\n",
        "",
    };
    // Counts the requests answered so far. It is atomic so that the handler may run on another
    // thread than the test. A request past the script's end gets no cookies from value(), and the
    // count of requests below would show it.
    std::atomic<int> index {0};
    auto server = LoopbackHTTPServer::start([&](const Request&) {
        return Reply {LoopbackHTTPServer::reply("200 OK", script.value(index++), "<r/>")};
    });
    ASSERT_TRUE(server);
    auto connection = connectionTo(*server);
    // The third reply sets no cookie and must leave the held ones alone. What that request itself
    // sends shows the effect of the second reply.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(connection->waitForResponseToRequest(restRequest("m")));
    // Closing drops the cookies but leaves the connection usable: the two requests that follow go
    // through the same object.
    connection->close();
    EXPECT_TRUE(connection->sessionCookies().isEmpty());
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(connection->waitForResponseToRequest(restRequest("m")));

    const auto requests = server->requests();
    ASSERT_EQ(requests.size(), 5u);
    // Entry i is what request i carried, so the effect of a reply shows one entry later. Reply 0
    // sets two cookies, which request 1 sends. Reply 1 changes JSESSIONID and offers "extra", and
    // request 2 sends the new value without "extra". Request 3 follows the close and sends none,
    // and request 4 sends what reply 3 set.
    const QByteArray expected[] = {
        "",
        "JSESSIONID=first; other=1",
        // A newer cookie of a held name replaces it; a new name is not taken up.
        "JSESSIONID=ignored-name-kept; other=1",
        "",
        "JSESSIONID=after-close",
    };
    for (size_t i = 0; i < requests.size(); ++i)
        EXPECT_EQ(header(requests[i], "Cookie"), expected[i]) << i;
}

TEST(RESTConnectionTest, FailuresRedirectsAndLimits)
{
    // Small on the wire, one byte over the limit once decoded.
    const QByteArray big = NXDataCompressor::compressData(
                               QByteArray(EXRESTConnection::kMaximumResponseSize + 1, 'x'), nullptr)
                               .value_or(QByteArray());
    // Answers by method and path, so the redirect is met only by a forced POST and the error only
    // by a GET. Everything else falls through to the oversized body.
    auto server = LoopbackHTTPServer::start([&](const Request& request) {
        if (request.head.startsWith("POST //redirect"))
            return Reply {LoopbackHTTPServer::reply(
                "307 Temporary Redirect", "Location: http://127.0.0.1:1/steal\r\n", "moved")};
        if (request.head.startsWith("GET //error"))
            return Reply {LoopbackHTTPServer::reply("500 Internal Server Error", "",
                                                    "<fault>broken</fault>")};
        return Reply {LoopbackHTTPServer::reply("200 OK", "Content-Encoding: gzip\r\n", big)};
    });
    ASSERT_TRUE(server);
    auto connection = connectionTo(*server);
    LogCapture log;

    // An error status with a body reaches the caller.
    auto error = connection->waitForResponseToRequest(restRequest("error"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->data(), QByteArray("<fault>broken</fault>"));
    // A 307 is not followed: its body comes back and nothing goes elsewhere.
    auto redirect
        = connection->waitForResponseToRequest(restRequest("redirect", "token=secret"), true);
    ASSERT_TRUE(redirect);
    EXPECT_EQ(redirect->data(), QByteArray("moved"));
    // One request for the error and one for the redirect: neither was sent a second time.
    EXPECT_EQ(server->requests().size(), 2u);
    // An oversized reply fails.
    EXPECT_FALSE(connection->waitForResponseToRequest(restRequest("big")));

    // A refused connection: the port of a listener that was closed.
    QTcpServer probe;
    // Given no port, listen() takes a free one. Once the probe is closed nothing listens there,
    // and a connection to it is refused without relying on a fixed number.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const uint16_t closed = probe.serverPort();
    probe.close();
    // Leaves only the refused connection's lines to be counted below, whatever the earlier
    // exchanges logged.
    log.clear();
    EXRESTConnection refused(QStringLiteral("127.0.0.1"), closed);
    EXPECT_FALSE(refused.waitForResponseToRequest(restRequest("m")));
    const QStringList lines = log.lines();
    ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith("ERROR: ")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith("REASON: ")) << lines[1].toStdString();
    // The reason must say something beyond its prefix, but its wording is left open.
    EXPECT_GT(lines[1].size(), QStringLiteral("REASON: ").size());
}

TEST(RESTConnectionTest, SecureConnectionsCheckTheCertificate)
{
    testcert::Authority authority;
    const testcert::Issued certificate = authority.issue({QStringLiteral("localhost")});
    auto server = LoopbackHTTPServer::start(
        [](const Request&) { return Reply {LoopbackHTTPServer::reply("200 OK", "", "<r/>")}; },
        {{NXTLSSettings::kIsServer, true},
         {NXTLSSettings::kCertificates, QVariantList {certificate.identity()}}});
    ASSERT_TRUE(server);
    EXRESTConnection connection(QStringLiteral("localhost"), server->port(), true);
    LogCapture log;
    // This must run before the authority is added below. The same request on the same connection
    // then succeeds, so trust is the only thing that differs.
    EXPECT_FALSE(connection.waitForResponseToRequest(restRequest("m", "password=p"), true));
    EXPECT_TRUE(log.lines().value(0).contains(QStringLiteral("SSL problem")))
        << log.lines().join('\n').toStdString();

    QTemporaryDir directory;
    const QString caFile = directory.filePath(QStringLiteral("ca.pem"));
    QFile file(caFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(authority.certificatePEM());
    // Closing writes out what is buffered. The next call reads the file by its path and would
    // otherwise risk finding it incomplete.
    file.close();
    ASSERT_TRUE(NXHTTPRequest::addTrustedCertificateAuthoritiesFromFile(caFile));
    auto reply = connection.waitForResponseToRequest(restRequest("m", "password=p"), true);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->data(), QByteArray("<r/>"));
}

class RESTConnectionServiceTest : public SyncServerTest {
protected:
    void SetUp() override
    {
        // The base goes first because startService() is handed the fixture's service. TearDown()
        // runs the other way round and stops the services before the base cleans up.
        SyncServerTest::SetUp();
        // Port 0 fixes no number, so the test asks the service for its listeningPort(). A failure
        // here is fatal, and googletest then skips the test body but still runs TearDown().
        ASSERT_TRUE(EXRESTServiceManager::startService(service, 0, true));
    }
    void TearDown() override
    {
        EXRESTServiceManager::stopAllServices();
        SyncServerTest::TearDown();
    }
};

TEST_F(RESTConnectionServiceTest, ExchangesWithTheSyncService)
{
    EXRESTConnection connection(QStringLiteral("127.0.0.1"), service->listeningPort());
    auto negotiated = connection.waitForResponseToRequest(
        restRequest("sync.negotiateProtocolVersion", "clientVersion=3"));
    ASSERT_TRUE(negotiated);
    EXPECT_EQ(negotiated->data(),
              QByteArray("<negotiateProtocolVersionResponse><serverVersion>3"
                         "</serverVersion></negotiateProtocolVersionResponse>"));
    // Fatal on a mismatch, since front() needs an element. The value is kept to compare with the
    // one held after two more calls.
    ASSERT_EQ(connection.sessionCookies().size(), 1);
    const QByteArray cookie = connection.sessionCookies().front().value();

    // An XML POST keeps its query in the URL, and the session stays the same.
    auto bound = connection.waitForResponseToRequest(
        restRequest("sync.beginBinding", "clientName=Desk", "<ignored/>"));
    ASSERT_TRUE(bound);
    // The node is found and read within one expression, while the parse result that owns the tree
    // is still held. The id itself is not fixed, only that it is above zero.
    EXPECT_GT(EXRESTNode::validSubNode(bound->parseData().get(), 0, "clientId")
                  ->integerValueFromContent(),
              0);
    auto cancelled = connection.waitForResponseToRequest(restRequest("sync.cancelBinding"));
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(cancelled->data(), QByteArray("<cancelBindingResponse/>"));
    EXPECT_EQ(connection.sessionCookies().front().value(), cookie);
    // An unknown method gets the empty reply.
    auto unknown = connection.waitForResponseToRequest(restRequest("sync.noSuchMethod"));
    // The reply object must exist even though its data is empty: a null result would mean that the
    // exchange failed.
    ASSERT_TRUE(unknown);
    EXPECT_TRUE(unknown->data().isEmpty());
}
