// Answering challenges: reading them, Digest arithmetic, the project's own server protecting a
// resource with Basic and with Digest, the session store and its look-up, the NTLM account domain,
// and the credential storage.
#include "EventLoop.h"
#include "LoopbackHTTPServer.h"
#include "PrivateBus.h"

#include "httpclient/NXCredentialStorage.h"
#include "httpclient/NXHTTPAuthentication.h"
#include "httpclient/NXHTTPRequest.h"
#include "httpclient/NXHTTPRequestDelegate.h"

#include "httpserver/NXHTTPAuthenticationRequest.h"
#include "httpserver/NXHTTPConnection.h"
#include "httpserver/NXHTTPDataResponse.h"
#include "httpserver/NXHTTPServer.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Both values are global because the server is given the connection class by type, so a test never
// holds an instance it could set up or ask. startServer() sets both before the server starts, and
// the tests zero the counter again when they want to count a single step.
std::atomic<int> protectedRequests {0};
std::atomic<bool> useDigest {false};

// "/secret..." needs alice's password; every request for it is counted.
class ProtectingConnection : public NXHTTPConnection {
public:
    using NXHTTPConnection::NXHTTPConnection;

protected:
    // The match is by prefix, so "/secret/other" is protected too. The count covers refused and
    // accepted requests alike: a challenge followed by a good answer adds 2, while credentials
    // sent along at once add 1. The tests use that difference to tell whether a challenge took
    // place.
    bool isPasswordProtected(const QString& path) override
    {
        if (!path.startsWith(QLatin1String("/secret")))
            return false;
        ++protectedRequests;
        return true;
    }
    bool useDigestAccessAuthentication() override { return useDigest.load(); }
    // An unknown user gets a null string, which differs from a user whose password is empty.
    QString passwordForUser(const QString& username) override
    {
        return username == QLatin1String("alice") ? QStringLiteral("wonderland") : QString();
    }
    // The body is the same for each method and path, so a test that reads "the secret" knows only
    // that the request got past the protection, not which path was served.
    std::shared_ptr<NXHTTPResponse> httpResponseForMethod(const QString&, const QString&) override
    {
        return std::make_shared<NXHTTPDataResponse>(QByteArrayLiteral("the secret"));
    }
};

// The flag picks the field name only; the value goes in unchanged. A test can therefore put a
// challenge in the proxy's field and then ask for the server's, to see that the two are kept
// apart.
NXHTTPHeaders challengeHeaders(const QString& value, bool proxy = false)
{
    NXHTTPHeaders headers;
    headers.set(QLatin1String(proxy ? "Proxy-Authenticate" : "WWW-Authenticate"), value);
    return headers;
}

class AuthenticationTest : public ::testing::Test {
protected:
    // The session stores, the shared storage and the kept-open connections outlive a single
    // request, so they are reset before each test of this fixture. The in-memory storage keeps
    // passwords out of the user's real keyring, and expiring connections stops a test from reusing
    // one that an earlier test opened.
    void SetUp() override
    {
        NXHTTPRequest::resetSessionStoresForTesting();
        NXCredentialStorage::setShared(NXCredentialStorage::memoryStorage());
        NXHTTPRequest::expirePersistentConnections();
    }
    // Some tests of this fixture never start a server, hence the null check. Tests that loop over
    // both schemes have already stopped theirs by now, so stop() must bear a second call.
    void TearDown() override
    {
        if (server)
            server->stop();
        NXCredentialStorage::setShared(nullptr);
    }

    // The scheme and the counter are set before start(), so the first request already meets the
    // right protection and is counted from zero. No port is chosen here, which is why url() has to
    // ask the running server for it.
    void startServer(bool digest)
    {
        useDigest = digest;
        protectedRequests = 0;
        server = std::make_shared<NXHTTPServer>();
        server->setInterface(QStringLiteral("127.0.0.1"));
        server->setConnectionClass(NXHTTPServer::connectionClass<ProtectingConnection>());
        ASSERT_TRUE(server->start());
    }

    // Needs a started server, since the port is read from it. The path is filled in last, so
    // percent signs in it are not taken for place markers. Only a null userInfo leaves the URL
    // without user information; an empty one is still set.
    QUrl url(const QString& path, const QString& userInfo = QString()) const
    {
        QUrl result(QStringLiteral("http://127.0.0.1:%1%2").arg(server->listeningPort()).arg(path));
        if (!userInfo.isNull())
            result.setUserInfo(userInfo);
        return result;
    }

    // Runs a request to its end and returns it finished, so callers can check the error and
    // response straight away. The setUp function runs after the defaults and before the start, so
    // a test can override the cookie setting or the ten-second limit as well as add credentials.
    static std::shared_ptr<NXHTTPRequest>
    run(const QUrl& target, const std::function<void(NXHTTPRequest&)>& setUp = {})
    {
        auto request = NXHTTPRequest::requestWithURL(target);
        request->setUseCookiePersistence(false);
        request->setTimeOutSeconds(10);
        if (setUp)
            setUp(*request);
        request->startSynchronous();
        return request;
    }

    std::shared_ptr<NXHTTPServer> server;
};

} // namespace

TEST(Challenges, AreReadFromTheFieldsAsServersSendThem)
{
    struct Case {
        const char* value;
        QStringList schemes;
        QString realmOfFirst;
        // Realm and nonce are compared for the first challenge only; later ones are checked by
        // scheme alone. QString treats null and empty as equal, so {} here matches both a missing
        // parameter and an empty one.
        QString nonceOfFirst;
    };
    // A comma separates both parameters and challenges, so the parser must look at what follows
    // it. In "Digest realm=r, nonce=n, Basic realm=..." the word "nonce" is followed by "=" and
    // stays with Digest, while "Basic" is followed by a space and another name and opens a second
    // challenge. Empty list items are skipped, an unclosed quote runs to the end of the value, and
    // text with no scheme yields no challenge.
    const Case cases[] = {
        {"Basic realm=\"files\"", {"Basic"}, "files", {}},
        {"Digest realm=\"a b\", qop=\"auth,auth-int\", nonce=\"x,y\", opaque=o",
         {"Digest"},
         "a b",
         "x,y"},
        // Two fields of one name arrive joined by a comma.
        {"Digest realm=r, nonce=n, Basic realm=\"b\"", {"Digest", "Basic"}, "r", "n"},
        {"Newauth realm=\"apps\", type=1, title=\"Login to \\\"apps\\\"\", Basic realm=\"simple\"",
         {"Newauth", "Basic"},
         "apps",
         {}},
        {"NTLM", {"NTLM"}, {}, {}},
        {"Negotiate abc123==, NTLM", {"Negotiate", "NTLM"}, {}, {}},
        {"  , ,Basic   realm = \"spaced\" ,", {"Basic"}, "spaced", {}},
        {"Basic realm=\"unterminated", {"Basic"}, "unterminated", {}},
        {"", {}, {}, {}},
        {"=,=\"", {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const QList<NXHTTPAuthentication::Challenge> challenges
            = NXHTTPAuthentication::parseChallenges(QString::fromLatin1(c.value));
        QStringList schemes;
        for (const auto& challenge : challenges)
            schemes.append(challenge.scheme);
        EXPECT_EQ(schemes, c.schemes);
        // The last two cases expect an empty list, where element 0 does not exist. If a list is
        // empty by mistake, the comparison of schemes above has already reported it.
        if (!challenges.isEmpty()) {
            EXPECT_EQ(challenges[0].parameters.value(QStringLiteral("realm")), c.realmOfFirst);
            EXPECT_EQ(challenges[0].parameters.value(QStringLiteral("nonce")), c.nonceOfFirst);
        }
    }
    // The field's text is title="Login to \"apps\"", and the backslashes must be gone from the
    // parsed value. The table above sends the same title but looks only at realm and nonce, so the
    // unescaping is checked here.
    const auto quoted = NXHTTPAuthentication::parseChallenges(
        QStringLiteral("Newauth title=\"Login to \\\"apps\\\"\""));
    ASSERT_EQ(quoted.size(), 1);
    EXPECT_EQ(quoted[0].parameters.value(QStringLiteral("title")),
              QStringLiteral("Login to \"apps\""));
    // The "==" is padding at the end of a single token. A parser that took every "=" for a
    // parameter would read a name "abc123" here and lose the token.
    EXPECT_EQ(
        NXHTTPAuthentication::parseChallenges(QStringLiteral("Negotiate abc123=="))[0].token68,
        QStringLiteral("abc123=="));
}

TEST(Challenges, TheStrongestAnswerableOneIsChosen)
{
    struct Case {
        const char* value;
        const char* scheme; // "" for none
        const char* algorithm;
    };
    // Strength decides, not position: Digest wins over an earlier Basic, and SHA-256 over an
    // earlier MD5. A Digest challenge drops out if its algorithm is not supported, if it offers
    // only auth-int or if it lacks a nonce, and then Basic is taken when present. With no
    // algorithm named, MD5 applies. NTLM is picked only when Basic is not there, and Negotiate
    // alone gives no object at all.
    const Case cases[] = {
        {"Basic realm=a, Digest realm=b, nonce=n", "Digest", "MD5"},
        {"Digest realm=b, nonce=n, algorithm=MD5, Digest realm=b, nonce=m, algorithm=SHA-256",
         "Digest", "SHA-256"},
        {"Digest realm=b, nonce=n, algorithm=SHA-512-256, Basic realm=a", "Basic", ""},
        {"Digest realm=b, nonce=n, qop=\"auth-int\", Basic realm=a", "Basic", ""},
        {"Digest realm=b", "", ""}, // no nonce
        {"NTLM, Basic realm=a", "Basic", ""},
        {"NTLM", "NTLM", ""},
        {"Negotiate abc", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const auto authentication = NXHTTPAuthentication::createFromResponse(
            challengeHeaders(QString::fromLatin1(c.value)), false);
        if (QByteArray(c.scheme).isEmpty()) {
            EXPECT_FALSE(authentication);
            continue;
        }
        ASSERT_TRUE(authentication);
        EXPECT_EQ(authentication->scheme(), QString::fromLatin1(c.scheme));
        // The algorithm has a meaning for Digest only, so the empty strings in the other rows are
        // placeholders and are not compared.
        if (authentication->scheme() == NXHTTPAuthentication::DigestScheme) {
            EXPECT_EQ(authentication->algorithm(), QString::fromLatin1(c.algorithm));
        }
    }
    // A 407's challenge is read from its own field and answered in the proxy's.
    const auto proxy = NXHTTPAuthentication::createFromResponse(
        challengeHeaders(QStringLiteral("Basic realm=p"), true), true);
    ASSERT_TRUE(proxy);
    EXPECT_EQ(proxy->headerName(), QStringLiteral("Proxy-Authorization"));
    // The same headers, now read as a server's answer, give nothing: a challenge in
    // Proxy-Authenticate must not lead to credentials being sent to the server itself.
    EXPECT_FALSE(NXHTTPAuthentication::createFromResponse(
        challengeHeaders(QStringLiteral("Basic realm=p"), true), false));
}

TEST(Challenges, DigestAnswersFollowTheStandardsWorkedExamples)
{
    // The worked example of the Digest standard (RFC 7616, section 3.9.1).
    struct Case {
        const char* algorithm;
        const char* response;
    };
    // Both rows use the same inputs and differ only in the hash, so if just one fails the fault
    // lies in the choice of hash, and if both fail it lies in how the inputs are put together.
    for (const Case c :
         {Case {"MD5", "8ca523f5e9506fed4657c9700eebdbec"},
          Case {"SHA-256", "753927fa0e85d155564e2e272a28d1802ca10daf4496794697cf8db5856cb6c1"}}) {
        SCOPED_TRACE(c.algorithm);
        // The arguments are algorithm, user, realm, password, method, URI, nonce, nonce count,
        // client nonce and qop. They are all strings, so two swapped ones still compile and show
        // up only as a different hash.
        EXPECT_EQ(NXHTTPAuthentication::digestResponse(
                      QString::fromLatin1(c.algorithm), QStringLiteral("Mufasa"),
                      QStringLiteral("http-auth@example.org"), QStringLiteral("Circle of Life"),
                      QStringLiteral("GET"), QStringLiteral("/dir/index.html"),
                      QStringLiteral("7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v"),
                      QStringLiteral("00000001"),
                      QStringLiteral("f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ"),
                      QStringLiteral("auth")),
                  QString::fromLatin1(c.response));
    }
    // An algorithm that is not supported gives a null string instead of a hash made with some
    // other algorithm. The check is for null, so an empty but non-null string would fail it.
    EXPECT_TRUE(NXHTTPAuthentication::digestResponse(
                    QStringLiteral("SHA-512"), QStringLiteral("u"), {}, QStringLiteral("p"),
                    QStringLiteral("GET"), QStringLiteral("/"), QStringLiteral("n"), {}, {}, {})
                    .isNull());
}

TEST(Challenges, DigestCountsItsNoncesAndAStaleOneIsTakenAfresh)
{
    // The client nonce goes into the hash, so it is fixed here to let the test work out the same
    // response itself. The setting is static and outlasts this test, which is why the last line
    // sets it back to a null string.
    NXHTTPAuthentication::setClientNonceForTesting(QStringLiteral("c"));
    const auto authentication = NXHTTPAuthentication::createFromResponse(
        challengeHeaders(QStringLiteral(
            "Digest realm=\"r\", nonce=\"n1\", qop=\"auth\", algorithm=SHA-256, opaque=\"o\"")),
        false);
    ASSERT_TRUE(authentication);
    const NXHTTPCredentials alice
        = NXHTTPAuthentication::credentials(QStringLiteral("al\"ice"), QStringLiteral("pw"));
    // Each call counts one more use of the nonce "n1", even for the same method and path. The
    // first answer therefore carries nc=00000001 and the second nc=00000002, always as eight
    // digits.
    const QString first
        = *authentication->applyCredentials(alice, QStringLiteral("GET"), QStringLiteral("/a?b"));
    const QString second
        = *authentication->applyCredentials(alice, QStringLiteral("GET"), QStringLiteral("/a?b"));
    EXPECT_TRUE(first.contains(QStringLiteral("nc=00000001")));
    EXPECT_TRUE(second.contains(QStringLiteral("nc=00000002")));
    EXPECT_TRUE(first.contains(QStringLiteral("username=\"al\\\"ice\"")));
    EXPECT_TRUE(first.contains(QStringLiteral("opaque=\"o\"")));
    // The quote in the user name is escaped in the header, but the hash is taken over the plain
    // name al"ice. Hashing the escaped form would give a response that a server working from the
    // plain name could not match.
    const QString expected = NXHTTPAuthentication::digestResponse(
        QStringLiteral("SHA-256"), QStringLiteral("al\"ice"), QStringLiteral("r"),
        QStringLiteral("pw"), QStringLiteral("GET"), QStringLiteral("/a?b"), QStringLiteral("n1"),
        QStringLiteral("00000001"), QStringLiteral("c"), QStringLiteral("auth"));
    EXPECT_TRUE(first.contains(QStringLiteral("response=\"%1\"").arg(expected)));

    // After presenting: a new challenge is a refusal, unless it says the nonce went stale.
    authentication->updateFromResponse(challengeHeaders(
        QStringLiteral("Digest realm=\"r\", nonce=\"n2\", qop=\"auth\", algorithm=SHA-256, "
                       "stale=true")));
    EXPECT_EQ(authentication->validity(), NXHTTPAuthentication::Validity::Valid);
    // The credentials stay valid and the next answer uses the new nonce "n2". The text searched
    // for spans two parameters, so it also fixes their order, the nonce directly before the URI.
    EXPECT_TRUE(authentication->applyCredentials(alice, QStringLiteral("GET"), QStringLiteral("/"))
                    ->contains(QStringLiteral("nonce=\"n2\", uri=\"/\"")));
    // This challenge lacks stale=true and comes after an answer was presented, so the new nonce
    // "n3" does not help: it means that the user name or password was refused.
    authentication->updateFromResponse(challengeHeaders(
        QStringLiteral("Digest realm=\"r\", nonce=\"n3\", qop=\"auth\", algorithm=SHA-256")));
    EXPECT_EQ(authentication->validity(), NXHTTPAuthentication::Validity::BadCredentials);
    NXHTTPAuthentication::setClientNonceForTesting(QString());
}

TEST_F(AuthenticationTest, TheServersBasicAndDigestProtectionIsAnsweredOnceAndRemembered)
{
    for (const bool digest : {false, true}) {
        SCOPED_TRACE(digest ? "Digest" : "Basic");
        // The second round must not find what the first one remembered, or the check for exactly
        // one stored entry below would not hold.
        NXHTTPRequest::resetSessionStoresForTesting();
        startServer(digest);

        // Without credentials a synchronous request fails at once.
        auto bare = run(url(QStringLiteral("/secret")));
        ASSERT_TRUE(bare->error());
        EXPECT_EQ(bare->error()->code(), 3);
        EXPECT_EQ(bare->responseStatusCode(), 401);
        // One request and no second try, since there was nothing to answer the challenge with.
        EXPECT_EQ(protectedRequests, 1);

        // Credentials in the URL answer the challenge once.
        protectedRequests = 0;
        auto first = run(url(QStringLiteral("/secret"), QStringLiteral("alice:wonderland")));
        ASSERT_FALSE(first->error()) << first->error()->localizedDescription().toStdString();
        EXPECT_EQ(first->responseString(), QStringLiteral("the secret"));
        // The first request goes out without the URL's credentials and is challenged; the second
        // carries the answer. A count of 1 would mean they were sent unasked, and 3 that the first
        // answer was refused.
        EXPECT_EQ(protectedRequests, 2);
        EXPECT_EQ(first->authenticationScheme(),
                  digest ? QStringLiteral("Digest") : QStringLiteral("Basic"));
        ASSERT_EQ(NXHTTPRequest::sessionCredentialsStore().size(), 1);

        // Later requests to the same server present them from the session store at once.
        for (const QString& path : {QStringLiteral("/secret"), QStringLiteral("/secret/other")}) {
            protectedRequests = 0;
            auto later = run(url(path));
            ASSERT_FALSE(later->error()) << path.toStdString();
            EXPECT_EQ(protectedRequests, 1) << path.toStdString();
        }
        server->stop();
    }
}

TEST_F(AuthenticationTest, ARefusedPasswordFailsAndLeavesNothingInTheSessionStore)
{
    for (const bool digest : {false, true}) {
        SCOPED_TRACE(digest ? "Digest" : "Basic");
        NXHTTPRequest::resetSessionStoresForTesting();
        startServer(digest);
        // The user exists but the password is wrong, so the server challenges once, gets an answer
        // and refuses it. The count of 2 below shows that the same refused password is not tried
        // again.
        auto refused = run(url(QStringLiteral("/secret")), [](NXHTTPRequest& r) {
            r.setUsername(QStringLiteral("alice"));
            r.setPassword(QStringLiteral("looking-glass"));
        });
        ASSERT_TRUE(refused->error());
        EXPECT_EQ(refused->error()->code(), 3);
        EXPECT_EQ(refused->error()->localizedDescription(),
                  QStringLiteral("Authentication needed"));
        EXPECT_EQ(protectedRequests, 2);
        // If the refused password stayed in the store, later requests to this server would pick it
        // up and send it at once.
        EXPECT_TRUE(NXHTTPRequest::sessionCredentialsStore().isEmpty());
        server->stop();
    }
}

TEST_F(AuthenticationTest, AUserNameThatWouldBreakTheHeaderLineIsRefusedWithCode5)
{
    for (const bool digest : {false, true}) {
        SCOPED_TRACE(digest ? "Digest" : "Basic");
        NXHTTPRequest::resetSessionStoresForTesting();
        startServer(digest);
        // Written into the field as it is, this name would end the line and add a header called
        // "Injected". Basic would hide the line ends inside its base64 text, yet the same refusal
        // is expected there, so the check does not depend on the scheme. Code 5 sets it apart from
        // a wrong password, which is code 3.
        auto request = run(url(QStringLiteral("/secret")), [](NXHTTPRequest& r) {
            r.setUsername(QStringLiteral("u\"\r\nInjected: yes\r\nX: "));
            r.setPassword(QStringLiteral("wonderland"));
        });
        ASSERT_TRUE(request->error());
        EXPECT_EQ(request->error()->code(), 5);
        EXPECT_TRUE(NXHTTPRequest::sessionCredentialsStore().isEmpty());
        server->stop();
    }
}

TEST(Challenges, DigestParametersAreQuotedSoThatTheServerReadsThemBack)
{
    auto authentication = NXHTTPAuthentication::createFromResponse(
        challengeHeaders(QStringLiteral("Digest realm=\"r\\\"s\", nonce=\"n,1\", qop=\"auth\"")),
        false);
    ASSERT_TRUE(authentication);
    EXPECT_EQ(authentication->realm(), QStringLiteral("r\"s"));
    // The name holds the characters that carry meaning in the field: quote, backslash, comma and
    // equals sign. Inside the quotes it has to be written as a\"b\\c, d=e, or the reader would end
    // the value early or see a parameter called "d".
    const QString user = QStringLiteral("a\"b\\c, d=e");
    const std::optional<QString> field = authentication->applyCredentials(
        NXHTTPAuthentication::credentials(user, QStringLiteral("pw")), QStringLiteral("GET"),
        QStringLiteral("/x?y=\"z\""));
    ASSERT_TRUE(field);
    // The client's field is read by the server's own parser, so this checks that the two sides
    // agree on quoting. The realm and nonce make the full round: unescaped from the challenge,
    // escaped for the answer and unescaped again.
    const auto read = NXHTTPAuthenticationRequest::fromAuthorizationField(*field);
    ASSERT_TRUE(read.isDigest()) << field->toStdString();
    EXPECT_EQ(read.username(), user);
    EXPECT_EQ(read.realm(), QStringLiteral("r\"s"));
    EXPECT_EQ(read.nonce(), QStringLiteral("n,1"));
    EXPECT_EQ(read.uri(), QStringLiteral("/x?y=\"z\""));
    // Nothing that could end the line is written, whichever value carries it.
    for (const QString& bad : {QStringLiteral("a\rb"), QStringLiteral("a\nb"),
                               QString(QStringLiteral("a%1b")).arg(QChar(0))}) {
        EXPECT_FALSE(authentication->applyCredentials(
            NXHTTPAuthentication::credentials(bad, QStringLiteral("pw")), QStringLiteral("GET"),
            QStringLiteral("/")));
        EXPECT_FALSE(authentication->applyCredentials(
            NXHTTPAuthentication::credentials(QStringLiteral("u"), QStringLiteral("pw")),
            QStringLiteral("GET"), bad));
    }
}

TEST_F(AuthenticationTest, SessionLookUpPrefersTheExactURLAndSkipsOtherRealmsAndUsers)
{
    // Each call makes its own credentials object. The store tells entries apart by that object, so
    // the five entries stay separate although they all have the password "pw".
    const auto entry = [](const char* url, const char* realm, const char* user) {
        NXHTTPSessionCredentials e;
        e.url = QUrl(QString::fromLatin1(url));
        e.authenticationRealm = realm ? QString::fromLatin1(realm) : QString();
        e.authenticationScheme = NXHTTPAuthentication::BasicScheme;
        e.credentials
            = NXHTTPAuthentication::credentials(QString::fromLatin1(user), QStringLiteral("pw"));
        return e;
    };
    // In store order.
    const QList<NXHTTPSessionCredentials> store {
        entry("http://h:81/a", "r", "first"), // 0: close match of /b
        entry("http://h:81/b", "other", "other"), // 1: exact URL, other realm
        entry("http://h:81/b", "r", "exact"), // 2: exact URL
        entry("http://h/c", "r", "noport"), // 3
        entry("https://h:81/d", "r", "secure"), // 4
    };
    struct Case {
        const char* url;
        const char* realm; // null: the request has none
        const char* user; // null: the request has none
        const char* expected; // user of the entry found, null for none
    };
    const Case cases[] = {
        {"http://h:81/b", "r", nullptr, "exact"},
        {"http://h:81/z", "r", nullptr, "first"},
        {"http://h:81/b", "other", nullptr, "other"},
        {"http://h:81/z", "elsewhere", nullptr, nullptr},
        {"http://h/z", "r", nullptr, "noport"},
        {"http://h:80/z", "r", nullptr, nullptr},
        {"https://h:81/z", nullptr, nullptr, "secure"},
        {"http://h:81/b", nullptr, nullptr, "other"},
        // The request's own user and password must be the stored ones.
        {"http://h:81/b", "r", "first", "first"},
        {"http://h:81/z", "r", "nobody", nullptr},
    };
    // Storing must keep the order of the list, since the cases rely on which entry comes first.
    for (const NXHTTPSessionCredentials& e : store)
        NXHTTPRequest::storeAuthenticationCredentialsInSessionStore(e);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.url) + " " + (c.realm ? c.realm : "-") + " "
                     + (c.user ? c.user : "-"));
        // The request is never started; it only supplies the URL, realm and user for the look-up.
        // The host "h" therefore need not exist.
        auto request = NXHTTPRequest::requestWithURL(QUrl(QString::fromLatin1(c.url)));
        if (c.realm)
            request->setAuthenticationRealm(QString::fromLatin1(c.realm));
        if (c.user) {
            request->setUsername(QString::fromLatin1(c.user));
            request->setPassword(QStringLiteral("pw"));
        }
        const auto found = request->findSessionAuthenticationCredentials();
        if (!c.expected) {
            EXPECT_FALSE(found);
            continue;
        }
        ASSERT_TRUE(found);
        EXPECT_EQ(found->credentials->value(NXHTTPAuthentication::UsernameKey).toString(),
                  QString::fromLatin1(c.expected));
    }
}

TEST_F(AuthenticationTest, TheSameCredentialsStoredTwiceAreOneEntry)
{
    NXHTTPSessionCredentials entry;
    entry.url = QUrl(QStringLiteral("http://h/a"));
    entry.credentials = NXHTTPAuthentication::credentials(QStringLiteral("u"), QStringLiteral("p"));
    NXHTTPRequest::storeAuthenticationCredentialsInSessionStore(entry);
    entry.url = QUrl(QStringLiteral("http://h/b"));
    NXHTTPRequest::storeAuthenticationCredentialsInSessionStore(entry);
    ASSERT_EQ(NXHTTPRequest::sessionCredentialsStore().size(), 1);
    EXPECT_EQ(NXHTTPRequest::sessionCredentialsStore()[0].url, QUrl(QStringLiteral("http://h/b")));

    // An equal copy is other credentials (another request's), kept beside them.
    NXHTTPSessionCredentials copy = entry;
    copy.credentials = std::make_shared<const QVariantMap>(*entry.credentials);
    NXHTTPRequest::storeAuthenticationCredentialsInSessionStore(copy);
    EXPECT_EQ(NXHTTPRequest::sessionCredentialsStore().size(), 2);
    // Removal goes by the object as well: the entry made from the copy stays, although its user
    // name and password are equal.
    NXHTTPRequest::removeAuthenticationCredentialsFromSessionStore(entry.credentials);
    ASSERT_EQ(NXHTTPRequest::sessionCredentialsStore().size(), 1);
    EXPECT_EQ(NXHTTPRequest::sessionCredentialsStore()[0].credentials, copy.credentials);

    // Clearing the session empties the server store only.
    NXHTTPRequest::storeProxyAuthenticationCredentialsInSessionStore(entry);
    NXHTTPRequest::clearSession();
    EXPECT_TRUE(NXHTTPRequest::sessionCredentialsStore().isEmpty());
    EXPECT_EQ(NXHTTPRequest::sessionProxyCredentialsStore().size(), 1);
}

TEST_F(AuthenticationTest, AnNTLMUserNameCarriesItsAccountDomainBeforeABackslash)
{
    struct Case {
        const char* user;
        const char* domain; // the request's own; null for none
        const char* sentDomain;
        const char* sentUser;
    };
    // Exactly one backslash splits the name, so "CORP\alice" gives the domain "CORP" and the user
    // "alice". With two, as in "A\B\alice", the name is left whole and the domain empty. A leading
    // backslash is dropped and leaves an empty domain. Once the request has a domain of its own,
    // that one is used and the name is not split at all.
    const Case cases[] = {
        {"CORP\\alice", nullptr, "CORP", "alice"},    {"alice", nullptr, "", "alice"},
        {"A\\B\\alice", nullptr, "", "A\\B\\alice"},  {"\\alice", nullptr, "", "alice"},
        {"CORP\\alice", "OWN", "OWN", "CORP\\alice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        auto request = NXHTTPRequest::requestWithURL(QUrl(QStringLiteral("http://h/")));
        // The authentication object is put in by hand, standing for a challenge already received.
        // It tells findCredentials() that the scheme is NTLM, and no server is needed.
        request->setRequestAuthentication(NXHTTPAuthentication::createFromResponse(
            challengeHeaders(QStringLiteral("NTLM")), false));
        request->setUsername(QString::fromLatin1(c.user));
        request->setPassword(QStringLiteral("pw"));
        if (c.domain)
            request->setDomain(QString::fromLatin1(c.domain));
        const NXHTTPCredentials found = request->findCredentials();
        ASSERT_TRUE(found);
        // Converting to a string makes a missing domain and an empty one look alike, so the rows
        // that expect "" accept either.
        EXPECT_EQ(found->value(NXHTTPAuthentication::AccountDomainKey).toString(),
                  QString::fromLatin1(c.sentDomain));
        EXPECT_EQ(found->value(NXHTTPAuthentication::UsernameKey).toString(),
                  QString::fromLatin1(c.sentUser));
    }
}

TEST_F(AuthenticationTest, AnNTLMChallengeCannotBeAnsweredAndFailsWithCode7)
{
    // The peer gives the same 401 whatever it is sent, so no answer could succeed. The test is
    // about where the client gives up.
    auto peer = LoopbackHTTPServer::start([](const LoopbackHTTPServer::Request&) {
        return LoopbackHTTPServer::Reply {
            LoopbackHTTPServer::reply("401 Unauthorized", "WWW-Authenticate: NTLM\r\n", "no")};
    });
    ASSERT_TRUE(peer);
    auto request = run(QUrl(peer->url(QStringLiteral("/"))), [](NXHTTPRequest& r) {
        r.setUsername(QStringLiteral("CORP\\alice"));
        r.setPassword(QStringLiteral("pw"));
    });
    ASSERT_TRUE(request->error());
    EXPECT_EQ(request->error()->code(), 7);
    // Both halves of this test end in code 7, and only the text tells them apart. Here the
    // challenge was understood and credentials were at hand, but no answer could be made from
    // them; below, no authentication object comes out of the headers in the first place.
    EXPECT_EQ(request->error()->localizedDescription(),
              QStringLiteral("Failed to apply credentials to request"));
    EXPECT_EQ(request->authenticationScheme(), QStringLiteral("NTLM"));
    EXPECT_TRUE(request->authenticationRealm().isNull());

    // A 401 offering nothing this client can answer.
    auto mute = LoopbackHTTPServer::start([](const LoopbackHTTPServer::Request&) {
        return LoopbackHTTPServer::Reply {
            LoopbackHTTPServer::reply("401 Unauthorized", "WWW-Authenticate: Negotiate\r\n", "")};
    });
    // No credentials are set because they would not be reached: the request fails with code 7
    // while reading the challenge, not with the code 3 that stands for missing credentials.
    auto unanswerable = run(QUrl(mute->url(QStringLiteral("/"))));
    ASSERT_TRUE(unanswerable->error());
    EXPECT_EQ(unanswerable->error()->code(), 7);
    EXPECT_EQ(unanswerable->error()->localizedDescription(),
              QStringLiteral("Failed to get authentication object from response headers"));
}

TEST_F(AuthenticationTest, StoredCredentialsAreSavedAfterSuccessAndFoundLater)
{
    startServer(true);
    // Saving is asked for on the request itself. The storage behind it is the in-memory one from
    // SetUp(), so the test can look inside it without touching a real keyring.
    auto first = run(url(QStringLiteral("/secret")), [](NXHTTPRequest& r) {
        r.setUseKeychainPersistence(true);
        r.setUsername(QStringLiteral("alice"));
        r.setPassword(QStringLiteral("wonderland"));
    });
    ASSERT_FALSE(first->error());
    // A saved password is found by host, port, protocol and realm together. The realm is the
    // server's choice, so it is taken from the finished request instead of being written out here.
    const NXHTTPCredentials saved = NXHTTPRequest::savedCredentialsForHost(
        QStringLiteral("127.0.0.1"), server->listeningPort(), QStringLiteral("http"),
        first->authenticationRealm());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->value(NXHTTPAuthentication::PasswordKey).toString(),
              QStringLiteral("wonderland"));

    // A new session: only the storage knows them now.
    NXHTTPRequest::clearSession();
    // This request brings no user name or password. It has to turn the storage on again, because
    // the setting belongs to each request and not to the session.
    auto later = run(url(QStringLiteral("/secret")),
                     [](NXHTTPRequest& r) { r.setUseKeychainPersistence(true); });
    EXPECT_FALSE(later->error());
    NXHTTPRequest::removeCredentialsForHost(QStringLiteral("127.0.0.1"), server->listeningPort(),
                                            QStringLiteral("http"), first->authenticationRealm());
    EXPECT_FALSE(NXHTTPRequest::savedCredentialsForHost(
        QStringLiteral("127.0.0.1"), server->listeningPort(), QStringLiteral("http"),
        first->authenticationRealm()));
}

TEST(CredentialStorage, KeepsOneDefaultCredentialPerSpace)
{
    const std::shared_ptr<NXCredentialStorage> storage = NXCredentialStorage::memoryStorage();
    {
        const NXCredentialStorage::Space server {QStringLiteral("h"), 443, QStringLiteral("https"),
                                                 QStringLiteral("r"), false};
        // The proxy's space shares host, port and realm with the server's and differs in its flag
        // and its empty protocol. The loads below show that this is enough to keep the two
        // passwords apart.
        NXCredentialStorage::Space proxy = server;
        proxy.proxy = true;
        proxy.protocol.clear();
        ASSERT_TRUE(storage->save(
            server, NXHTTPAuthentication::credentials(QStringLiteral("u1"), QStringLiteral("p1"))));
        // The second save to the same space replaces the first, even though the user name differs.
        // Loading it below gives "u2", and "u1" is gone.
        ASSERT_TRUE(storage->save(
            server, NXHTTPAuthentication::credentials(QStringLiteral("u2"), QStringLiteral("p2"))));
        ASSERT_TRUE(storage->save(
            proxy, NXHTTPAuthentication::credentials(QStringLiteral("pu"), QStringLiteral("pp"))));
        EXPECT_EQ(storage->load(server)->value(NXHTTPAuthentication::UsernameKey),
                  QStringLiteral("u2"));
        EXPECT_EQ(storage->load(proxy)->value(NXHTTPAuthentication::UsernameKey),
                  QStringLiteral("pu"));
        NXCredentialStorage::Space otherRealm = server;
        otherRealm.realm = QStringLiteral("elsewhere");
        EXPECT_FALSE(storage->load(otherRealm));
        // Removing the server's entry must leave the proxy's in place, since both are filed under
        // the same host, port and realm.
        storage->remove(server);
        EXPECT_FALSE(storage->load(server));
        EXPECT_TRUE(storage->load(proxy));
    }
}

TEST(CredentialStorage, RoundTripsThroughASecretService)
{
    const QString keyring = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    if (keyring.isEmpty())
        GTEST_SKIP() << "no Secret Service to start: gnome-keyring-daemon is not installed";
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    // The address has to be set before the daemon starts, because the daemon inherits this
    // process's environment. The storage opened further down is meant to reach the same private
    // bus, not the user's session.
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    // An unlocked keyring of the test's own home, answering on the test's own bus.
    QProcess daemon;
    daemon.start(keyring,
                 {QStringLiteral("--unlock"), QStringLiteral("--components=secrets"),
                  QStringLiteral("--foreground")});
    ASSERT_TRUE(daemon.waitForStarted(10000));
    // With --unlock the daemon reads the keyring's password from its standard input. A bare line
    // end is sent, and closing the channel then tells it that nothing more will follow.
    daemon.write("\n");
    daemon.closeWriteChannel();
    std::shared_ptr<NXCredentialStorage> storage;
    // The daemon needs a moment before it answers on the bus, so opening the storage is tried up
    // to 100 times. Waiting for output serves as the pause, at most 100 ms each time, which limits
    // the waiting to about ten seconds; it can be shorter if the daemon prints something or exits.
    for (int attempt = 0; attempt < 100 && !storage; ++attempt) {
        storage = NXCredentialStorage::secretServiceStorage();
        if (!storage)
            daemon.waitForReadyRead(100);
    }
    if (!storage) {
        // The daemon is ended and waited for before skipping, so that it does not outlive the test
        // or get destroyed as a running process.
        daemon.kill();
        daemon.waitForFinished();
        GTEST_SKIP() << "the Secret Service did not answer on the private bus";
    }
    const NXCredentialStorage::Space space {QStringLiteral("example.org"), 8443,
                                            QStringLiteral("https"), QStringLiteral("r"), false};
    // The "ü" and the quote check that neither the character encoding nor any quoting on the way
    // to the service and back changes the text.
    ASSERT_TRUE(storage->save(
        space, NXHTTPAuthentication::credentials(QStringLiteral("ü"), QStringLiteral("p\"w"))));
    const NXHTTPCredentials loaded = storage->load(space);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->value(NXHTTPAuthentication::UsernameKey).toString(), QStringLiteral("ü"));
    EXPECT_EQ(loaded->value(NXHTTPAuthentication::PasswordKey).toString(), QStringLiteral("p\"w"));
    storage->remove(space);
    EXPECT_FALSE(storage->load(space));
    daemon.kill();
    daemon.waitForFinished();
}

namespace {

// Answers a request's call for credentials on the main thread, with a password or a refusal.
class AskedDelegate : public NXHTTPRequestDelegate {
public:
    bool respondsToAuthenticationNeeded() const override { return true; }
    // The request waits until it is answered, so each path through here has to end in either a
    // cancel or a retry. The user name and password are set first because the retry uses what the
    // request holds at that moment.
    void authenticationNeededForRequest(NXHTTPRequest& request) override
    {
        ++asked;
        if (password.isNull()) {
            request.cancelAuthentication();
            return;
        }
        request.setUsername(QStringLiteral("alice"));
        request.setPassword(password);
        request.retryUsingSuppliedCredentials();
    }
    void requestFinished(NXHTTPRequest&) override { ended = true; }
    void requestFailed(NXHTTPRequest&) override { ended = true; }

    QString password;
    int asked = 0;
    // Success and failure both set this, so the test's event loop stops either way and does not
    // wait for its time limit when a request fails.
    bool ended = false;
};

} // namespace

TEST_F(AuthenticationTest, AnAsynchronousRequestAsksItsDelegateAndWaitsForTheAnswer)
{
    startServer(true);
    struct Case {
        const char* password; // the delegate's answer; null: it cancels
        bool succeeds;
        int asked;
    };
    // The password the delegate gives answers the challenge; a delegate that cancels fails it.
    for (const Case c : {Case {"wonderland", true, 1}, Case {nullptr, false, 1}}) {
        SCOPED_TRACE(c.password ? c.password : "cancel");
        // Both cases use the same server. Without this reset the second request would find alice's
        // password from the first, succeed at once and never ask its delegate.
        NXHTTPRequest::resetSessionStoresForTesting();
        auto delegate = std::make_shared<AskedDelegate>();
        delegate->password = c.password ? QString::fromLatin1(c.password) : QString();
        auto request = NXHTTPRequest::requestWithURL(url(QStringLiteral("/secret")));
        request->setUseCookiePersistence(false);
        request->setDelegate(delegate);
        request->startAsynchronous();
        // The calls to the delegate arrive while the event loop runs, so the test has to keep it
        // turning instead of just blocking. The 20-second limit turns a request that never ends
        // into a failure, not a hang.
        ASSERT_TRUE(runEventLoopUntil([&] { return delegate->ended; }, 20000));
        EXPECT_EQ(delegate->asked, c.asked);
        if (c.succeeds) {
            EXPECT_FALSE(request->error());
            EXPECT_EQ(request->responseString(), QStringLiteral("the secret"));
        } else {
            ASSERT_TRUE(request->error());
            // Cancelling gives the same code 3 as a synchronous request that had no credentials to
            // begin with.
            EXPECT_EQ(request->error()->code(), 3);
        }
    }
}
