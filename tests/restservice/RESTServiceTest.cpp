/*
 * Runs a small echo service in process and checks how the REST service ties requests to sessions
 * and routes them to domains. The helper hands a request to the service together with a session
 * pointer that stands for one connection, and the service fills or replaces that pointer. The
 * echoed body shows the domain, method, session number, query and data that arrived, while the
 * reply headers show whether a cookie was set. Later tests pass a client address as well, to check
 * address binding and the session limits.
 */
#include "rest/EXRESTRequest.h"
#include "rest/EXRESTResponse.h"
#include "restservice/EXRESTService.h"
#include "restservice/EXRESTServiceDomain.h"
#include "restservice/EXRESTSession.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// Answers every method with its name, its domain, the session and the request's query and body.
class EchoDomain : public EXRESTServiceDomain {
public:
    using EXRESTServiceDomain::EXRESTServiceDomain;
    std::unique_ptr<EXRESTResponse> processMethod(const QString& method,
                                                  const EXRESTRequest& request,
                                                  EXRESTSession& session) override
    {
        auto response = std::make_unique<EXRESTResponse>();
        // The four-argument arg() fills all places in one pass, so a percent sign in the query is
        // not taken for a placeholder. For "/sync.ping?x=1" in session 1 this gives
        // "sync|ping|1|x=1|", and the request's data follows the last bar.
        response->appendData(
            QStringLiteral("%1|%2|%3|%4|")
                .arg(path(), method, QString::number(session.sessionId()), request.queryArguments())
                .toUtf8());
        response->appendData(request.data());
        return response;
    }
};

class EchoService : public EXRESTService {
public:
    EchoService() : EXRESTService(QStringLiteral("_echo._tcp"), QString())
    {
        addDomain(std::make_shared<EchoDomain>(QStringLiteral("sync")));
        // A domain name that itself holds a dot shows where the split falls: "a.b.method" must
        // reach "a.b" with "method", not "a" with "b.method".
        addDomain(std::make_shared<EchoDomain>(QStringLiteral("a.b")));
    }
};

struct Exchange {
    QByteArray body;
    // Empty when the reply had no Set-Cookie header, which the tests tell apart from a header with
    // an empty value.
    std::optional<QString> setCookie;
};

// The connection is read and written: a null pointer plays a new connection, and passing the same
// variable again plays the next request on a kept-alive one.
Exchange request(EXRESTService& service, std::shared_ptr<EXRESTSession>& connection,
                 const QString& uri, const std::optional<QString>& cookie = std::nullopt,
                 const QString& method = QStringLiteral("GET"), const QByteArray& body = {})
{
    auto response = service.responseForRequest(method, uri, cookie, body, connection);
    const auto headers = response->httpHeaders();
    Exchange exchange {response->body(), std::nullopt};
    // value() gives a null string for a missing header, which would still fill the optional, so
    // presence is checked first.
    if (headers.contains(QStringLiteral("Set-Cookie")))
        exchange.setCookie = headers.value(QStringLiteral("Set-Cookie"));
    return exchange;
}

} // namespace

TEST(RESTService, CookiesBindSessionsAndAreSentWhenTheClientLacksThem)
{
    EchoService service;
    std::shared_ptr<EXRESTSession> first;
    const Exchange opening = request(service, first, "/sync.ping");
    ASSERT_TRUE(opening.setCookie);
    EXPECT_TRUE(
        QRegularExpression("^JSESSIONID=[0-9a-f]{32}$").match(*opening.setCookie).hasMatch())
        << opening.setCookie->toStdString();
    // The pattern above is anchored at both ends, so the header value is the bare name and value
    // pair and can be sent back unchanged as the client's cookie.
    const QString cookie = *opening.setCookie;

    struct Case {
        const char* what;
        std::optional<QString> cookie;
        bool sameSession;
        bool setsCookie;
    };
    const Case cases[] = {
        {"known cookie on a new connection", cookie, true, false},
        {"known cookie among others", "theme=dark; " + cookie + "; lang=en", true, false},
        {"unknown cookie", QStringLiteral("JSESSIONID=0123456789abcdef0123456789abcdef"), false,
         true},
        {"counter-style cookie", QStringLiteral("JSESSIONID=00000001"), false, true},
        {"no cookie", std::nullopt, false, true},
    };
    for (const Case& c : cases) {
        std::shared_ptr<EXRESTSession> connection;
        const Exchange reply = request(service, connection, "/sync.ping", c.cookie);
        // Compares pointers: the service must hand back the very session object, not an equal
        // copy.
        EXPECT_EQ(connection == first, c.sameSession) << c.what;
        EXPECT_EQ(reply.setCookie.has_value(), c.setsCookie) << c.what;
        if (reply.setCookie) {
            EXPECT_EQ(*reply.setCookie, connection->cookie()) << c.what;
        }
        // The next request on the same kept-alive connection keeps the session and names it.
        const auto bound = connection;
        // The client's cookie is the same as before, yet a Set-Cookie is now expected in every
        // case, also in the known-cookie cases whose first reply carried none.
        const Exchange again = request(service, connection, "/sync.ping", c.cookie);
        EXPECT_EQ(connection, bound) << c.what;
        EXPECT_EQ(again.setCookie, connection->cookie()) << c.what;
    }
    // A client that was handed a new cookie is known by it from then on.
    std::shared_ptr<EXRESTSession> stale, returning;
    const Exchange handed = request(service, stale, "/sync.ping", QStringLiteral("JSESSIONID=ff"));
    request(service, returning, "/sync.ping", *handed.setCookie);
    EXPECT_EQ(returning, stale);
}

TEST(RESTService, DispatchByTheLastPathSegment)
{
    EchoService service;
    std::shared_ptr<EXRESTSession> connection;
    struct Case {
        QString uri;
        QByteArray reply; // the session number is 1
    };
    // Directories before the last slash are ignored and an empty method name still reaches its
    // domain. A segment without a dot, an unknown domain or a trailing slash gives an empty body.
    const Case cases[] = {
        {"/sync.listServerInsertedTaskIds", "sync|listServerInsertedTaskIds|1||"},
        {"/x/y/sync.beginBinding?clientName=Phone&reconnect=true",
         "sync|beginBinding|1|clientName=Phone&reconnect=true|"},
        {"/a.b.method", "a.b|method|1||"},
        {"/sync.", "sync||1||"},
        {"/ping", ""},
        {"/other.ping", ""},
        {"/sync.ping/", ""},
        {"/", ""},
    };
    // All cases share one connection, so they stay in the first session of this new service and
    // the number remains 1.
    for (const Case& c : cases)
        EXPECT_EQ(request(service, connection, c.uri).body, c.reply) << c.uri.toStdString();
}

TEST(RESTService, AnEmptyPostIsAGetAndABodyTravelsWithAPost)
{
    EchoService service;
    std::shared_ptr<EXRESTSession> connection;
    const QString uri = QStringLiteral("/sync.ping?x=1");
    const QByteArray get = request(service, connection, uri).body;
    EXPECT_EQ(request(service, connection, uri, std::nullopt, "POST").body, get);
    // The expected body is "sync|ping|1|x=1|<ids/>".
    EXPECT_EQ(request(service, connection, uri, std::nullopt, "POST", "<ids/>").body,
              get + "<ids/>");
    // A body of a GET is not the request's.
    EXPECT_EQ(request(service, connection, uri, std::nullopt, "GET", "<ids/>").body, get);
}

namespace {

// Sessions named in `authenticated` count as signed on.
class GuardedService : public EchoService {
public:
    bool sessionIsAuthenticated(const EXRESTSession& session) const override
    {
        return authenticated.contains(session.sessionId());
    }
    // Holds session numbers, so a test can add one only after a first request has created the
    // session.
    QSet<int64_t> authenticated;
};

} // namespace

TEST(RESTService, SessionCookiesAreBoundToTheirAddressAndFloodsPushOutOnlyTheirOwn)
{
    using Service = EXRESTService;
    struct Case {
        const char* what;
        int floodRequests; // cookie-less requests, each on a new connection
        int floodAddresses; // spread over this many addresses
        bool signedOn; // the kept session has authenticated
        const char* cookieFrom; // the address the kept session's cookie comes back from
        bool kept; // the cookie still finds the kept session
        int sessionsAtMost;
    };
    // The kept session adds 1 to a bound only where the cap does not cover it: the per-address cap
    // counts the flood's address alone, and a signed-on session is outside the unauthenticated
    // cap. In the 100-address case the kept session is itself unauthenticated, so nothing is
    // added.
    const Case cases[] = {
        {"the cookie from its own address", 0, 1, false, "10.0.0.1", true, 1},
        {"the cookie from another address", 0, 1, false, "10.0.0.2", false, 2},
        {"1,100 cookie-less requests from one address", 1100, 1, false, "10.0.0.1", true,
         1 + Service::kMaximumUnauthenticatedSessionsPerAddress},
        {"1,100 from 100 addresses keep a session not yet signed on", 1100, 100, false,
         "10.0.0.1", true, Service::kMaximumUnauthenticatedSessions},
        {"2,000 from 500 addresses keep a signed-on session", 2000, 500, true, "10.0.0.1", true,
         1 + Service::kMaximumUnauthenticatedSessions},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GuardedService service;
        std::shared_ptr<EXRESTSession> phone;
        service.responseForRequest("GET", "/sync.negotiate", std::nullopt, {}, phone, "10.0.0.1");
        ASSERT_TRUE(phone);
        if (c.signedOn)
            service.authenticated.insert(phone->sessionId());
        for (int i = 0; i < c.floodRequests; ++i) {
            std::shared_ptr<EXRESTSession> connection;
            // Spreads the index over two octets: with 500 addresses, index 499 gives 10.1.2.99.
            // None of them equals the kept session's 10.0.0.1.
            const QString address = QStringLiteral("10.1.%1.%2")
                                        .arg((i % c.floodAddresses) / 200)
                                        .arg((i % c.floodAddresses) % 200);
            service.responseForRequest("GET", "/sync.ping", std::nullopt, {}, connection, address);
        }
        // Counted before the cookie comes back, so a session opened by that last request is not
        // included.
        EXPECT_LE(service.countSessions(), c.sessionsAtMost);
        std::shared_ptr<EXRESTSession> again;
        service.responseForRequest("GET", "/sync.ping", phone->cookie(), {}, again,
                                   QString::fromLatin1(c.cookieFrom));
        EXPECT_EQ(again == phone, c.kept);
    }
}

TEST(RESTService, AnEndedSessionIsFoundByNoCookieAndItsConnectionGetsANewOne)
{
    EchoService service;
    std::shared_ptr<EXRESTSession> connection;
    request(service, connection, "/sync.ping");
    // This second reference keeps the ended session alive, so the later inequality cannot be upset
    // by a new session allocated at the same address.
    const auto first = connection;
    first->end();
    EXPECT_EQ(service.sessionForCookie(first->cookie()), nullptr);
    // The connection still points at the ended session here; the service has to notice that and
    // replace it.
    const Exchange next = request(service, connection, "/sync.ping");
    ASSERT_TRUE(connection);
    EXPECT_NE(connection, first);
    EXPECT_EQ(next.setCookie, connection->cookie());
}

TEST(RESTService, SessionsAreBoundedAndTheirCookiesUnrelated)
{
    EchoService service;
    QSet<QString> cookies;
    // Kept with its peer address for the final lookup, which then cannot fail merely because the
    // address differs.
    std::shared_ptr<EXRESTSession> oldest;
    for (int i = 0; i < EXRESTService::kMaximumSessions + 5; ++i) {
        std::shared_ptr<EXRESTSession> connection;
        service.responseForRequest("GET", "/sync.ping", std::nullopt, {}, connection,
                                   QStringLiteral("10.2.%1.%2").arg(i / 200).arg(i % 200));
        if (!oldest)
            oldest = connection;
        cookies.insert(connection->cookieValue());
    }
    EXPECT_EQ(cookies.size(), EXRESTService::kMaximumSessions + 5) << "no cookie repeats";
    // More than kMaximumSessions were opened, but as none signed on the lower, unauthenticated
    // limit decides what remains.
    EXPECT_EQ(service.countSessions(), EXRESTService::kMaximumUnauthenticatedSessions);
    // The longest idle sessions made room: the first cookie is no longer known.
    EXPECT_EQ(service.sessionForCookie(oldest->cookie(), oldest->peerAddress()), nullptr);
}
