/*
 * Runs the sync service on a local port and checks it through real HTTP connections, from raw
 * sockets and from the curl program. The fixture starts the service before a test and keeps its
 * port, which the request helpers use to reach it. The tests mostly follow one path: begin a
 * binding, read the code the desktop shows, commit the binding for a token, negotiate, sign on,
 * then sync. A session is tied to a cookie or to a kept-alive connection, so tests choose between
 * reusing a connection and passing the cookie on a new one. Others check dispatch, restarts,
 * lockout of wrong pairing codes and limits on request bodies.
 */
#include "SyncServerFixture.h"

#include "RawHttpClient.h"

#include "restservice/EXRESTServiceManager.h"

#include <QDir>
#include <QProcess>
#include <QSet>

namespace {

// Anchored at both ends: the header must be the name and 32 lowercase hex digits with nothing
// after them, so an added attribute such as a path would fail the match. A missing header fails
// too.
const QRegularExpression kCookie(QStringLiteral("^JSESSIONID=[0-9a-f]{32}$"));

} // namespace

class SyncOverHttpTest : public SyncServerTest {
protected:
    // The base set-up comes first because the service started here is already expected to exist.
    // The port is read back once the service listens. A failed ASSERT ends this method, and
    // googletest then skips the test body but still calls TearDown.
    void SetUp() override
    {
        SyncServerTest::SetUp();
        ASSERT_TRUE(EXRESTServiceManager::startService(service, 0, true));
        port = service->listeningPort();
        ASSERT_GT(port, 0);
    }
    // Undoes SetUp in reverse order, so that nothing is still being served when the base fixture
    // takes its own state down.
    void TearDown() override
    {
        EXRESTServiceManager::stopAllServices();
        SyncServerTest::TearDown();
    }
    // One request on a new connection; the reply, or a status of 0 when none came.
    RawHttpClient::Reply fetch(const QString& target, const QList<QByteArray>& headers = {},
                               const QString& method = QStringLiteral("GET"),
                               const QByteArray& body = {})
    {
        // The client is local, so its connection ends when this returns. Two calls share a session
        // only if the caller passes the cookie in the headers.
        RawHttpClient client(port);
        client.sendRequest(method, target, headers, body);
        return client.readReply().value_or(RawHttpClient::Reply());
    }
    // Returns what curl wrote to standard output, which is empty if curl could not be started.
    // Curl gives up after 20 seconds, before the 30-second wait ends. The wait blocks without
    // running this thread's event loop, so the service must be able to answer without that loop.
    QByteArray curl(const QStringList& arguments)
    {
        QProcess process;
        process.start(QStringLiteral("curl"), QStringList {"-s", "--max-time", "20"} + arguments);
        process.waitForFinished(30000);
        return process.readAllStandardOutput();
    }
    // The target must start with a slash and be encoded already. It is filled in after the port,
    // so a percent sign inside it cannot be taken for a place marker.
    QString url(const QString& target) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(target);
    }

    // Valid only while the service that SetUp started keeps listening. A test that restarts the
    // service must read it again before it calls fetch or url.
    uint16_t port = 0;
};

// Opens a pairing on one connection, checks which replies set a cookie, then finishes the pairing
// from another connection.
TEST_F(SyncOverHttpTest, CookiesOverRealConnections)
{
    RawHttpClient first(port);
    ASSERT_TRUE(first.sendRequest("GET", "/sync.beginBinding?clientName=Phone"));
    const auto opening = first.readReply();
    ASSERT_TRUE(opening);
    const QString cookie = opening->header("Set-Cookie");
    EXPECT_TRUE(kCookie.match(cookie).hasMatch()) << cookie.toStdString();
    // Takes the first child of the response, so this relies on beginBinding putting the client id
    // first.
    const int64_t clientId
        = EXRESTResponse(opening->body).parseData()->subNodes().front()->integerValueFromContent();
    const int64_t code = shownCode();

    struct Case {
        const char* what;
        QList<QByteArray> headers;
        bool setsCookie;
    };
    // The middle row has the right cookie name with a value the service did not hand out. It must
    // get a fresh session rather than have its own value adopted.
    const Case cases[] = {
        {"known cookie", {"Cookie: " + cookie.toUtf8()}, false},
        {"unknown cookie", {"Cookie: JSESSIONID=00000001"}, true},
        {"no cookie", {}, true},
    };
    for (const Case& c : cases) {
        RawHttpClient client(port);
        ASSERT_TRUE(client.sendRequest("GET", "/sync.negotiateProtocolVersion", c.headers));
        const auto reply = client.readReply();
        ASSERT_TRUE(reply) << c.what;
        EXPECT_EQ(reply->status, 200) << c.what;
        // A null string stands for a header that is absent, which is what tells a reply without a
        // cookie from one with it.
        EXPECT_EQ(!reply->header("Set-Cookie").isNull(), c.setsCookie) << c.what;
        if (c.setsCookie) {
            EXPECT_NE(reply->header("Set-Cookie"), cookie) << c.what;
        }
        // The next request on the same kept-alive connection names its session.
        ASSERT_TRUE(client.sendRequest("GET", "/sync.negotiateProtocolVersion", c.headers));
        const auto again = client.readReply();
        ASSERT_TRUE(again) << c.what;
        // This holds for the known cookie as well: its first reply carried no Set-Cookie header,
        // but the second one on the same connection does.
        EXPECT_TRUE(kCookie.match(again->header("Set-Cookie")).hasMatch()) << c.what;
    }
    // Another connection with the cookie is the same session: it completes the pairing.
    const auto committed
        = fetch(QStringLiteral("/sync.commitBinding?clientId=%1&authorizationCode=%2")
                    .arg(clientId)
                    .arg(code),
                {"Cookie: " + cookie.toUtf8()});
    // The token is exactly 16 capital letters or digits. The doubled backslashes reach the pattern
    // as single ones and make the CDATA brackets literal.
    EXPECT_TRUE(QRegularExpression("<trustedToken><!\\[CDATA\\[[A-Z0-9]{16}\\]\\]></trustedToken>")
                    .match(QString::fromUtf8(committed.body))
                    .hasMatch())
        << committed.body.toStdString();
}

TEST_F(SyncOverHttpTest, DispatchAndErrorsOverHttp)
{
    // The answer is version 3 whether the client sends 3, 1 or no version at all.
    const QByteArray negotiated
        = "<negotiateProtocolVersionResponse><serverVersion>3</serverVersion>"
          "</negotiateProtocolVersionResponse>";
    struct Case {
        QString method;
        QString target;
        QByteArray body;
        int status;
        QByteArray reply;
    };
    // The last path segment decides the dispatch: leading folders are accepted, but that segment
    // must start with "sync." itself. Unknown names still give 200 with an empty body, while PUT
    // and DELETE give 405 even for a method that exists.
    const Case cases[] = {
        {"GET", "/sync.negotiateProtocolVersion?clientVersion=3", {}, 200, negotiated},
        {"GET", "/brivanta/v3/sync.negotiateProtocolVersion?clientVersion=1", {}, 200, negotiated},
        {"POST", "/sync.negotiateProtocolVersion", {}, 200, negotiated},
        {"POST", "/sync.negotiateProtocolVersion", "<x/>", 200, negotiated},
        {"GET", "/negotiateProtocolVersion", {}, 200, ""},
        {"GET", "/sync.noSuchMethod?x=1", {}, 200, ""},
        {"GET", "/other.sync.negotiateProtocolVersion", {}, 200, ""},
        {"PUT", "/sync.negotiateProtocolVersion", "<x/>", 405, ""},
        {"DELETE", "/sync.negotiateProtocolVersion", {}, 405, ""},
    };
    for (const Case& c : cases) {
        const auto reply = fetch(c.target, {}, c.method, c.body);
        EXPECT_EQ(reply.status, c.status)
            << c.method.toStdString() << ' ' << c.target.toStdString();
        EXPECT_EQ(reply.body, c.reply) << c.method.toStdString() << ' ' << c.target.toStdString();
    }
    // A body above 32 MiB is refused before it is sent, and the connection closes.
    RawHttpClient large(port);
    // The length is 32 x 1,048,576 + 1 = 33,554,433 bytes. Only the head is sent, so a server that
    // waited for the body before deciding would not reply, and the next assertion would fail.
    ASSERT_TRUE(large.send("POST /sync.syncClientInsertedTasks HTTP/1.1\r\nHost: x\r\n"
                           "Content-Length: 33554433\r\n\r\n"));
    const auto refused = large.readReply();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 413);
    EXPECT_TRUE(large.waitForClose());
}

TEST_F(SyncOverHttpTest, AThousandClientsEachGetTheirOwnSession)
{
    // A set drops duplicates, so a size of 1000 proves that no two clients got the same cookie.
    // Replies without a cookie would collapse into one entry and fail the count as well.
    QSet<QString> cookies;
    for (int i = 0; i < 1000; ++i) {
        const auto reply = fetch("/sync.negotiateProtocolVersion");
        ASSERT_EQ(reply.status, 200) << i;
        cookies.insert(reply.header("Set-Cookie"));
    }
    EXPECT_EQ(cookies.size(), 1000);
    // From one address only the latest sessions that have not signed on are kept.
    EXPECT_EQ(service->countSessions(), EXRESTService::kMaximumUnauthenticatedSessionsPerAddress);
}

// Stops and starts the same service object. It gets a new id, the old id finds nothing once it has
// stopped, and requests reach it again.
TEST_F(SyncOverHttpTest, ARestartedServiceTakesTheNextIdAndIsReached)
{
    const int64_t firstId = service->serviceId();
    EXPECT_TRUE(EXRESTServiceManager::serviceIsRunning(service.get()));
    EXRESTServiceManager::stopAllServices();
    EXPECT_FALSE(EXRESTServiceManager::serviceIsRunning(service.get()));
    EXPECT_EQ(EXRESTServiceManager::serviceWithId(firstId), nullptr);
    ASSERT_TRUE(EXRESTServiceManager::startService(service, 0, true));
    EXPECT_EQ(service->serviceId(), firstId + 1);
    EXPECT_EQ(EXRESTServiceManager::serviceWithId(firstId + 1), service);
    // The restarted service may listen on another port, and fetch uses this field.
    port = service->listeningPort();
    EXPECT_EQ(fetch("/sync.negotiateProtocolVersion").body,
              "<negotiateProtocolVersionResponse><serverVersion>3</serverVersion>"
              "</negotiateProtocolVersionResponse>");
}

// Pairs, signs on and completes one sync with curl, a new process for each request. Then it adds
// two categories and syncs again over a raw connection, which must list both.
TEST_F(SyncOverHttpTest, CurlPairsSignsOnAndListsTheNewCategories)
{
    EXPECT_EQ(curl({url("/sync.negotiateProtocolVersion?clientVersion=3")}),
              "<negotiateProtocolVersionResponse><serverVersion>3</serverVersion>"
              "</negotiateProtocolVersionResponse>");
    // The body is thrown away and curl prints just the status code, so the output can be compared
    // with 405.
    EXPECT_TRUE(curl({"-o", "/dev/null", "-w", "%{http_code}", "-X", "PUT", "--data-binary", "<x/>",
                      url("/sync.negotiateProtocolVersion")})
                    .startsWith("405"));

    // A client that keeps its cookie in a jar, as a phone does across connections.
    const QString jar = QDir::home().filePath("cookies.txt");
    // Both options are needed: -b sends the cookies in the jar and -c writes new ones back when
    // curl exits. Without either, the next process would not join the same session.
    const QStringList keep = {"-b", jar, "-c", jar};
    const auto begun
        = EXRESTResponse(curl(keep + QStringList {url("/sync.beginBinding?clientName=Phone")}))
              .parseData();
    const int64_t id = number(begun, "clientId");
    const QString token
        = text(EXRESTResponse(
                   curl(keep
                        + QStringList {url(
                            QStringLiteral("/sync.commitBinding?clientId=%1&authorizationCode=%2")
                                .arg(id)
                                .arg(shownCode()))}))
                   .parseData(),
               "trustedToken");
    // Stops here if the pairing failed, since the sign-on below needs a real token.
    ASSERT_EQ(token.size(), 16);
    curl(keep + QStringList {url("/sync.negotiateProtocolVersion?clientVersion=3")});
    // Sign-on sends the code along with the token, so the code is read back from the stored
    // device.
    const int64_t code = EXSyncedDevice::loadSyncedDevice(*broker, id)->authorizationCode();
    curl(keep
         + QStringList {
             url(QStringLiteral(
                     "/sync.signOnTrusted?clientName=Phone&authorizationCode=%1&trustedToken=%2")
                     .arg(code)
                     .arg(token))});
    EXPECT_EQ(curl(keep + QStringList {url("/sync.beginSyncing")}),
              "<beginSyncingResponse><result>true</result></beginSyncingResponse>");
    EXPECT_EQ(curl(keep + QStringList {url("/sync.commitSyncing")}),
              "<commitSyncingResponse><result>true</result></commitSyncingResponse>");

    auto garden = BVCategory::newCategoryWithType(2, "Garden", 0);
    auto travel = BVCategory::newCategoryWithType(2, "Travel", 0);
    // The categories are created after the first sync was committed, so the next sync has them as
    // new. Garden must be stored before Travel, because Travel is placed after Garden's oid.
    ASSERT_TRUE(garden->makePersistentAfterCategoryWithId(*broker, 0));
    ASSERT_TRUE(travel->makePersistentAfterCategoryWithId(*broker, garden->oid()));
    // These requests carry no cookie header. The kept-alive connection is what holds them in one
    // session, so they must all go through this client.
    RawHttpClient phone(port);
    ASSERT_TRUE(phone.sendRequest("GET", "/sync.beginSyncing"));
    const QString cookie = phone.readReply()->header("Set-Cookie");
    // A new session must negotiate and sign on again before it syncs.
    ASSERT_TRUE(phone.sendRequest("GET", "/sync.negotiateProtocolVersion?clientVersion=3"));
    // The reply is read even though it is not checked. Left unread, it would be taken for the
    // answer to the next request.
    phone.readReply();
    ASSERT_TRUE(phone.sendRequest(
        "GET",
        QStringLiteral("/sync.signOnTrusted?clientName=Phone&authorizationCode=%1&trustedToken=%2")
            .arg(code)
            .arg(token)));
    phone.readReply();
    ASSERT_TRUE(phone.sendRequest("GET", "/sync.beginSyncing"));
    EXPECT_EQ(phone.readReply()->body,
              "<beginSyncingResponse><result>true</result></beginSyncingResponse>");
    ASSERT_TRUE(phone.sendRequest("POST", "/sync.listServerInsertedCategoryIds"));
    // The ids must come in the order Garden, then Travel, because the whole body is compared.
    EXPECT_EQ(phone.readReply()->body,
              QStringLiteral("<listServerInsertedCategoryIdsResponse><categoryIds><int>%1</int>"
                             "<int>%2</int></categoryIds></listServerInsertedCategoryIdsResponse>")
                  .arg(garden->oid())
                  .arg(travel->oid())
                  .toUtf8());
    EXPECT_FALSE(cookie.isEmpty());
}

namespace {

// Waits (without sleeping) until `condition` holds; false after ten seconds.
template<typename Condition>
bool waitFor(Condition&& condition)
{
    return runEventLoopUntil(std::forward<Condition>(condition), 10000);
}

} // namespace

// Sends 10,000 pairing attempts from one address and then from eight, and expects no token from
// any of them. Afterwards the owner must still be able to pair from an address of their own.
TEST_F(SyncOverHttpTest, GuessingPairingCodesStaysLockedOutFromOneAddressAndFromMany)
{
    struct Case {
        const char* what;
        int addresses;
    };
    const Case cases[] = {{"one address", 1}, {"eight addresses", 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::unique_ptr<RawHttpClient>> attackers;
        std::vector<QByteArray> cookies;
        std::vector<QByteArray> sources;
        for (int i = 0; i < c.addresses; ++i) {
            sources.push_back("127.0.0." + QByteArray::number(10 + i));
            attackers.push_back(std::make_unique<RawHttpClient>(port, 10000, sources.back()));
            ASSERT_TRUE(attackers.back()->isConnected());
            cookies.push_back({});
        }
        // 10,000 codes, each in a new pairing with the name of the device: while the address is
        // not locked out, codes known to be wrong; while it is, every code in turn, the right
        // one among them.
        int evaluated = 0;
        int64_t clientId = 0;
        int64_t rightCode = 0;
        for (int attempt = 0; attempt < 10000; ++attempt) {
            // The addresses take turns: with eight of them, attempt 9 goes to index 1. The vectors
            // of clients, cookies and sources share this index.
            const size_t who = size_t(attempt % c.addresses);
            RawHttpClient& attacker = *attackers[who];
            QList<QByteArray> headers;
            if (!cookies[who].isEmpty())
                headers << "Cookie: " + cookies[who];
            const QString address = QString::fromLatin1(sources[who]);
            // Asked before the request is sent, because the answer decides whether this attempt
            // opens a pairing and which code it tries.
            const bool locked = BVServerSyncManager::isPairingLockedOut(address);
            // The test for zero makes sure that the first attempt opens a pairing even if the
            // address is locked already, since the commit below needs a client id.
            if (!locked || clientId == 0) {
                // A new pairing, with the name of a paired device, draws a new code.
                ASSERT_TRUE(attacker.sendRequest("GET", "/sync.beginBinding?clientName=Phone",
                                                 headers));
                const auto reply = attacker.readReply();
                ASSERT_TRUE(reply);
                if (cookies[who].isEmpty())
                    cookies[who] = reply->header("Set-Cookie").toUtf8();
                headers = {"Cookie: " + cookies[who]};
                clientId = EXRESTResponse(reply->body).parseData()->subNodes().front()
                               ->integerValueFromContent();
                rightCode = shownCode();
            }
            // Walks through the four-digit codes: attempt 0 gives 1000, attempt 8999 gives 9999,
            // and attempt 9000 starts again at 1000.
            int64_t code = 1000 + attempt % 9000;
            if (!locked) {
                // A neighbour of the right code is sure to be wrong and stays within four digits:
                // 4321 gives 4322, and 9999 wraps to 1000.
                code = rightCode == 9999 ? 1000 : rightCode + 1;
                ++evaluated;
            } else if (attempt % 100 == 0) {
                // Every hundredth attempt sends the right code if the address is locked out, so
                // the check below shows that even a correct code yields no token then.
                code = rightCode;
            }
            ASSERT_TRUE(attacker.sendRequest(
                "GET",
                QStringLiteral("/sync.commitBinding?clientId=%1&authorizationCode=%2")
                    .arg(clientId)
                    .arg(code),
                headers));
            const auto reply = attacker.readReply();
            ASSERT_TRUE(reply);
            ASSERT_FALSE(reply->body.contains("<trustedToken><![CDATA[")) << attempt;
        }
        // Counts the attempts sent while the address was not locked out, which are the ones that
        // could have had their code judged.
        EXPECT_LE(evaluated, BVServerSyncManager::kMaximumPairingTriesInTotal);

        // After the cool-down the phone's owner pairs with the code the desktop shows.
        EXRESTSession::advanceClockForTesting(31000);
        SyncClient owner;
        owner.address = "127.0.0.99";
        QString token;
        EXPECT_GT(pair(owner, "Phone", &token), 0);
        EXPECT_EQ(token.size(), 16);
        // The lockout constant is in seconds and the clock in milliseconds. The extra second takes
        // the clock past the longest lockout, so the next case does not start with one left over
        // from this case.
        EXRESTSession::advanceClockForTesting(
            int64_t(BVServerSyncManager::kMaximumPairingLockout * 1000) + 1000);
    }
}

// Checks the body limits before and after sign-on, then fills the budget for bodies in flight and
// sees it released.
TEST_F(SyncOverHttpTest, BodySizesAndTheInFlightBudget)
{
    // A paired device signed on over a connection of its own.
    RawHttpClient phone(port);
    ASSERT_TRUE(phone.sendRequest("GET", "/sync.beginBinding?clientName=Phone"));
    const auto opened = phone.readReply();
    ASSERT_TRUE(opened);
    // Kept as a complete header line, so that later connections can join this signed-on session by
    // sending it.
    const QByteArray cookie = "Cookie: " + opened->header("Set-Cookie").toUtf8();
    const int64_t id = EXRESTResponse(opened->body).parseData()->subNodes().front()
                           ->integerValueFromContent();
    const int64_t code = shownCode();
    ASSERT_TRUE(phone.sendRequest(
        "GET",
        QStringLiteral("/sync.commitBinding?clientId=%1&authorizationCode=%2").arg(id).arg(code),
        {cookie}));
    const auto committed = phone.readReply();
    ASSERT_TRUE(committed);
    const QString token
        = EXRESTResponse(committed->body).parseData()->subNodes().front()->content();
    ASSERT_TRUE(
        phone.sendRequest("GET", "/sync.negotiateProtocolVersion?clientVersion=3", {cookie}));
    ASSERT_TRUE(phone.readReply());
    ASSERT_TRUE(phone.sendRequest(
        "GET",
        QStringLiteral("/sync.signOnTrusted?clientName=Phone&authorizationCode=%1&trustedToken=%2")
            .arg(code)
            .arg(token),
        {cookie}));
    ASSERT_TRUE(phone.readReply());

    constexpr qsizetype kMiB = 1024 * 1024;
    // Sends the head and the body (or only the head, when the server must refuse before it).
    auto post = [&](bool signedOn, qsizetype size, bool sendBody) {
        RawHttpClient client(port, 20000);
        QByteArray head = "POST /sync.syncClientUpdatedTasks HTTP/1.1\r\nHost: x\r\n"
                          "Content-Length: "
            + QByteArray::number(size) + "\r\n";
        if (signedOn)
            head += cookie + "\r\n";
        client.send(head + "\r\n");
        if (sendBody)
            client.send(QByteArray(size, 'x'));
        return client.readReply().value_or(RawHttpClient::Reply()).status;
    };
    struct Case {
        const char* what;
        bool signedOn;
        qsizetype size;
        bool sendBody;
        int status;
    };
    // The limit itself is accepted and one byte more is refused. The refused rows send only the
    // head, so a status of 413 shows that the announced length was enough to decide.
    const Case cases[] = {
        {"a small body before sign-on", false, EXRESTService::kMaximumUnauthenticatedBodySize,
         true, 200},
        {"one byte more before sign-on", false, EXRESTService::kMaximumUnauthenticatedBodySize + 1,
         false, 413},
        {"30 MiB before sign-on", false, 30 * kMiB, false, 413},
        {"1 MiB signed on", true, kMiB, true, 200},
    };
    for (const Case& c : cases)
        EXPECT_EQ(post(c.signedOn, c.size, c.sendBody), c.status) << c.what;

    // Sixty unauthenticated 30 MiB bodies at once hold nothing. They come from six addresses,
    // within the server's limit of connections per peer.
    std::vector<std::unique_ptr<RawHttpClient>> crowd;
    for (int i = 0; i < 60; ++i) {
        const QByteArray from = "127.0.1." + QByteArray::number(1 + i / 10);
        crowd.push_back(std::make_unique<RawHttpClient>(port, 10000, from.constData()));
        crowd.back()->send("POST /sync.syncClientInsertedTasks HTTP/1.1\r\nHost: x\r\n"
                           "Content-Length: 31457280\r\n\r\n");
    }
    // Replies are read only after all sixty heads are sent, so the connections are open at the
    // same time.
    for (auto& client : crowd)
        EXPECT_EQ(client->readReply().value_or(RawHttpClient::Reply()).status, 413);
    EXPECT_EQ(service->bodyBytesInFlight(), 0);

    // Bodies being received hold the budget; one more than it allows is refused with 503.
    const qsizetype large = 30 * kMiB;
    std::vector<std::unique_ptr<RawHttpClient>> slow;
    // Adds bodies while another 30 MiB still fits, so the one after the loop must exceed the
    // budget. A budget of 100 MiB, for example, would take three bodies, and a fourth would reach
    // 120.
    for (qsizetype held = 0; held + large <= EXRESTService::kMaximumBodyBytesInFlight;
         held += large) {
        slow.push_back(std::make_unique<RawHttpClient>(port));
        // Announces 30 MiB but sends a single byte, so the server goes on waiting for the rest and
        // the request stays in flight.
        slow.back()->send("POST /sync.syncClientUpdatedTasks HTTP/1.1\r\nHost: x\r\n" + cookie
                          + "\r\nContent-Length: " + QByteArray::number(large) + "\r\n\r\nx");
        const qsizetype expected = held + large;
        // The server counts the body some time after the send, so the test waits before adding the
        // next one. The expected sum uses announced lengths, not the bytes received.
        ASSERT_TRUE(waitFor([&] { return service->bodyBytesInFlight() == expected; }));
    }
    EXPECT_EQ(post(true, large, true), 503);
    // Destroying the clients closes their connections with the bodies unfinished, and the server
    // must give back what they held.
    slow.clear();
    ASSERT_TRUE(waitFor([&] { return service->bodyBytesInFlight() == 0; }));
    // The same request that got 503 now succeeds, which shows that the refusal came from the full
    // budget and not from the size of the body.
    EXPECT_EQ(post(true, large, true), 200);
}
