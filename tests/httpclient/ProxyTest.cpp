// Going through proxies: the environment's settings, an HTTP proxy (absolute URLs), CONNECT
// tunnels and SOCKS5 (through the test proxy on loopback), a proxy asking for credentials, and
// auto-configuration scripts fetched over HTTP or read from a file.
#include "EventLoop.h"
#include "LoopbackHTTPServer.h"
#include "TestCertificates.h"
#include "TestProxy.h"

#include "httpclient/NXHTTPRequest.h"
#include "httpclient/NXProxyAutoConfig.h"
#include "httpclient/NXProxySettings.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Both servers give this answer to any request, so a body of "hello" shows that the response came
// through whole, whatever route it took.
LoopbackHTTPServer::Reply hello(const LoopbackHTTPServer::Request&)
{
    return LoopbackHTTPServer::Reply {LoopbackHTTPServer::reply("200 OK", "", "hello")};
}

// Runs the request to its end before returning, so the caller can look at the error, the response
// and the proxy's visits straight away.
std::shared_ptr<NXHTTPRequest>
get(const QString& url, const std::function<void(NXHTTPRequest&)>& setUp = {})
{
    auto request = NXHTTPRequest::requestWithURL(QUrl(url));
    request->setUseCookiePersistence(false);
    request->setTimeOutSeconds(10);
    request->setValidatesSecureCertificate(false);
    // Comes after the defaults, so a test can override any of them.
    if (setUp)
        setUp(*request);
    request->startSynchronous();
    return request;
}

// Adds the underlying error where there is one, since the outer description alone often does not
// tell why a connection failed. Works for requests without an error too, so it can be streamed
// into any assertion.
std::string describe(const std::shared_ptr<NXHTTPRequest>& request)
{
    return request->error() ? request->error()->localizedDescription().toStdString()
            + (request->error()->underlyingError() ? ": "
                       + request->error()->underlyingError()->localizedDescription().toStdString()
                                                   : std::string())
                            : std::string("no error");
}

// Sets environment variables for one test and clears them after.
class ScopedEnvironment {
public:
    // Keeps the pointer to the name, not a copy, so the name has to outlive this object. Setting
    // the same name twice replaces the value, and clearing it twice at the end does no harm.
    void set(const char* name, const QByteArray& value)
    {
        qputenv(name, value);
        names_.append(name);
    }
    // Removes the variables and does not bring back earlier values. The table test below saves and
    // restores the machine's own settings itself for that reason.
    ~ScopedEnvironment()
    {
        for (const char* name : names_)
            qunsetenv(name);
    }

private:
    QList<const char*> names_;
};

class ProxyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Session credentials and idle connections are shared by the whole process. Left over from
        // an earlier test, they could answer a proxy's challenge or carry a request without a new
        // visit to the proxy, and the counts here would be off.
        NXHTTPRequest::resetSessionStoresForTesting();
        NXHTTPRequest::expirePersistentConnections();
        // A port of zero would mean that the proxy is not listening.
        ASSERT_TRUE(proxy.port());
        ASSERT_TRUE(server);
        ASSERT_TRUE(secureServer);
    }
    void TearDown() override { NXHTTPRequest::resetSessionStoresForTesting(); }

    QByteArray proxyAddress() const { return "127.0.0.1:" + QByteArray::number(proxy.port()); }

    TestProxy proxy;
    // Must stay above secureServer, whose initializer issues its certificate from this authority.
    // Members are initialized in the order of their declaration.
    testcert::Authority authority;
    std::shared_ptr<LoopbackHTTPServer> server = LoopbackHTTPServer::start(hello);
    std::shared_ptr<LoopbackHTTPServer> secureServer = LoopbackHTTPServer::start(
        hello,
        {{NXTLSSettings::kIsServer, true},
         {NXTLSSettings::kCertificates,
          QVariantList {authority.issue({QStringLiteral("localhost")}).identity()}}});
    ScopedEnvironment environment;
};

} // namespace

TEST(ProxySettings, TheEnvironmentChoosesTheProxyOfEachURL)
{
    // One URL, the variables in force and the outcome. The type in the outcome follows the scheme
    // of the URL and not that of the proxy: an https URL yields "HTTPS p.test:8080" although the
    // proxy itself is spoken to in plain HTTP. Only SOCKS proxies have a type of their own.
    struct Case {
        const char* url;
        // Precedence, as the cases show: the lower-case name wins over the upper-case one, and
        // http_proxy wins over all_proxy. https URLs ignore http_proxy. A value without a port
        // gets 1080 for either kind of proxy, so "p.test" becomes p.test:1080.
        QList<std::pair<const char*, const char*>> variables;
        const char* expected; // "TYPE host:port", "direct", or "none" (unusable settings)
    };
    const Case cases[] = {
        {"http://a.test/", {{"http_proxy", "p.test:3128"}}, "HTTP p.test:3128"},
        {"http://a.test/", {{"http_proxy", "http://p.test:3128/"}}, "HTTP p.test:3128"},
        {"http://a.test/", {{"HTTP_PROXY", "upper.test:1"}}, "HTTP upper.test:1"},
        {"http://a.test/",
         {{"http_proxy", "lower.test:1"}, {"HTTP_PROXY", "upper.test:1"}},
         "HTTP lower.test:1"},
        {"https://a.test/", {{"https_proxy", "p.test:8080"}}, "HTTPS p.test:8080"},
        {"https://a.test/", {{"http_proxy", "p.test:8080"}}, "direct"},
        {"https://a.test/", {{"ALL_PROXY", "socks5://s.test"}}, "SOCKS s.test:1080"},
        {"http://a.test/",
         {{"all_proxy", "socks5h://s.test:9"}, {"http_proxy", "h.test:2"}},
         "HTTP h.test:2"},
        {"http://a.test/", {{"http_proxy", "p.test"}}, "HTTP p.test:1080"},
        {"http://a.test/", {{"http_proxy", "[::1]:8"}}, "HTTP ::1:8"},
        {"http://a.test/", {}, "direct"},
        {"http://a.test/", {{"http_proxy", ""}}, "direct"},
        // no_proxy: names and what lies below them, ports, "*", addresses and blocks.
        {"http://www.example.com/",
         {{"http_proxy", "p:1"}, {"no_proxy", ".example.com"}},
         "direct"},
        {"http://example.com/", {{"http_proxy", "p:1"}, {"no_proxy", "example.com"}}, "direct"},
        {"http://notexample.com/",
         {{"http_proxy", "p:1"}, {"no_proxy", "example.com"}},
         "HTTP p:1"},
        {"http://a.example.com/",
         {{"http_proxy", "p:1"}, {"NO_PROXY", "x.org, *.EXAMPLE.com"}},
         "direct"},
        {"http://a.test:8080/", {{"http_proxy", "p:1"}, {"no_proxy", "a.test:8080"}}, "direct"},
        {"http://a.test/", {{"http_proxy", "p:1"}, {"no_proxy", "a.test:8080"}}, "HTTP p:1"},
        {"https://a.test/", {{"https_proxy", "p:1"}, {"no_proxy", "a.test:443"}}, "direct"},
        {"http://a.test/", {{"http_proxy", "p:1"}, {"no_proxy", "*"}}, "direct"},
        {"http://10.1.2.3/", {{"http_proxy", "p:1"}, {"no_proxy", "10.0.0.0/8"}}, "direct"},
        {"http://11.1.2.3/", {{"http_proxy", "p:1"}, {"no_proxy", "10.0.0.0/8"}}, "HTTP p:1"},
        {"http://[::1]:80/", {{"http_proxy", "p:1"}, {"no_proxy", "::1"}}, "direct"},
        {"http://10.1.2.3/", {{"http_proxy", "p:1"}, {"no_proxy", "10.0.0.0/255.0.0.0"}}, "direct"},
        {"http://10.1.2.3/", {{"http_proxy", "p:1"}, {"no_proxy", "10.0.0.0/255.0.255.0"}},
         "HTTP p:1"},
        {"http://10.1.2.3/", {{"http_proxy", "p:1"}, {"no_proxy", "10.0.0.0/33"}}, "HTTP p:1"},
        {"http://[::ffff:10.1.2.3]/", {{"http_proxy", "p:1"}, {"no_proxy", "10.0.0.0/8"}}, "direct"},
        {"http://[fd00::5]/", {{"http_proxy", "p:1"}, {"no_proxy", "fd00::/8"}}, "direct"},
        {"http://[fe00::5]/", {{"http_proxy", "p:1"}, {"no_proxy", "fd00::/8"}}, "HTTP p:1"},
        {"http://10.1.2.3/", {{"http_proxy", "p:1"}, {"no_proxy", "10.1.2.3"}}, "direct"},
        {"http://127.0.0.1/", {{"http_proxy", "p:1"}, {"no_proxy", "localhost"}}, "HTTP p:1"},
        // Settings that name no usable proxy.
        {"http://a.test/", {{"http_proxy", "ftp://p.test:21"}}, "none"},
        {"http://a.test/", {{"http_proxy", "http://:8080"}}, "none"},
        {"http://a.test/", {{"http_proxy", "p.test:99999"}}, "none"},
        {"http://a.test/", {{"http_proxy", "p.test:http"}}, "none"},
    };
    const auto describe = [](const std::optional<QList<NXProxySettings::Proxy>>& proxies) {
        // No value and an empty list are different answers: the first means that the settings
        // cannot be used and fails the request, the second that the request goes direct.
        if (!proxies)
            return QStringLiteral("none");
        if (proxies->isEmpty())
            return QStringLiteral("direct");
        return QStringLiteral("%1 %2:%3")
            .arg(proxies->first().type, proxies->first().host)
            .arg(proxies->first().port);
    };
    // The process's own environment is read the same way, whatever this machine has set.
    const char* const names[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                 "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};
    // The process's own variables are taken out first, since a setting of this machine would
    // otherwise mix with every case that does not set the same name.
    QList<std::pair<const char*, QByteArray>> saved;
    for (const char* name : names) {
        // Asks whether the variable is set, not whether it has a value, so that one set to nothing
        // is restored as such.
        if (qEnvironmentVariableIsSet(name))
            saved.append({name, qgetenv(name)});
        qunsetenv(name);
    }
    for (const Case& c : cases) {
        QProcessEnvironment environment;
        std::string trace = c.url;
        // Lives for one pass, so the variables of a case are gone before the next one begins.
        ScopedEnvironment process;
        for (const auto& [name, value] : c.variables) {
            environment.insert(QString::fromLatin1(name), QString::fromLatin1(value));
            process.set(name, value);
            trace += std::string(" ") + name + "=" + value;
        }
        SCOPED_TRACE(trace);
        const QUrl url(QString::fromLatin1(c.url));
        // Each case is checked twice, with the environment passed in and with the one of the
        // process, so that the two ways of reading cannot drift apart.
        EXPECT_EQ(describe(NXProxySettings::proxiesForURL(url, environment)),
                  QString::fromLatin1(c.expected));
        EXPECT_EQ(describe(NXProxySettings::proxiesForURL(url)), QString::fromLatin1(c.expected))
            << "from the process's environment";
    }
    // The loop above uses only EXPECT, which does not leave the function, so the variables come
    // back even when cases fail. An ASSERT in the loop would skip this.
    for (const auto& [name, value] : saved)
        qputenv(name, value);
    const auto withUser
        = NXProxySettings::proxyFromValue(QStringLiteral("http://us%40er:p%3Aw@p:2"));
    ASSERT_TRUE(withUser);
    // The value has to be split before it is decoded. Decoded first, "us%40er:p%3Aw@p:2" would
    // become "us@er:p:w@p:2", where the separators can no longer be told from the contents.
    EXPECT_EQ(withUser->username, QStringLiteral("us@er"));
    EXPECT_EQ(withUser->password, QStringLiteral("p:w"));
}

TEST_F(ProxyTest, RequestsGoThroughTheProxyTheEnvironmentNames)
{
    struct Case {
        const char* variable;
        QByteArray value;
        bool secure;
        const char* kind; // what the proxy was asked
    };
    // A proxy for plain http is asked for the URL itself, one for https is asked to open a tunnel
    // with CONNECT, and a SOCKS proxy is used in the same way for both.
    const Case cases[] = {
        {"http_proxy", "http://" + proxyAddress(), false, "HTTP"},
        {"https_proxy", "http://" + proxyAddress(), true, "CONNECT"},
        {"all_proxy", "socks5://" + proxyAddress(), false, "SOCKS"},
        {"ALL_PROXY", "socks5://" + proxyAddress(), true, "SOCKS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.variable) + (c.secure ? " https" : " http"));
        ScopedEnvironment scoped;
        scoped.set(c.variable, c.value);
        // The proxy's list of visits grows over the whole test, so each pass compares with the
        // count before its own request.
        const int before = proxy.visits().size();
        const QString url = c.secure ? secureServer->url(QStringLiteral("/x?y=1"))
                                     : server->url(QStringLiteral("/x?y=1"));
        auto request = get(url);
        ASSERT_FALSE(request->error()) << describe(request);
        EXPECT_EQ(request->responseData(), QByteArray("hello"));
        ASSERT_EQ(proxy.visits().size(), before + 1);
        const TestProxy::Visit visit = proxy.visits().last();
        EXPECT_EQ(visit.kind, QByteArray(c.kind));
        const uint16_t port = c.secure ? secureServer->port() : server->port();
        // The target is that of the server, also through a tunnel or SOCKS: the proxy learns host
        // and port, whatever it sees of the rest.
        EXPECT_EQ(visit.target, "127.0.0.1:" + QByteArray::number(port));
        // Only here does the proxy get the request line itself. It has to hold the absolute URL,
        // as the proxy could not otherwise tell which server is meant.
        if (visit.kind == "HTTP") {
            EXPECT_TRUE(visit.head.startsWith("GET http://127.0.0.1:" + QByteArray::number(port)
                                              + "/x?y=1 HTTP/1.1\r\n"))
                << visit.head.toStdString();
        }
        // The server saw an ordinary request.
        ASSERT_FALSE(server->requests().empty() && secureServer->requests().empty());
    }

    // A host that no_proxy exempts is reached directly.
    ScopedEnvironment scoped;
    scoped.set("http_proxy", "http://" + proxyAddress());
    scoped.set("no_proxy", "localhost,127.0.0.1");
    const int before = proxy.visits().size();
    auto direct = get(server->url(QStringLiteral("/")));
    ASSERT_FALSE(direct->error()) << describe(direct);
    EXPECT_EQ(proxy.visits().size(), before);

    // Settings naming no usable proxy fail the request.
    scoped.set("http_proxy", "gopher://p.test");
    // Lifts the exemption set above. With it still in force the request would go direct and the
    // unusable proxy would go unnoticed.
    scoped.set("no_proxy", "");
    auto unusable = get(server->url(QStringLiteral("/")));
    ASSERT_TRUE(unusable->error());
    // Code 6 is for settings that cannot be used. The request fails instead of going direct,
    // unlike with a failing auto-configuration script.
    EXPECT_EQ(unusable->error()->code(), 6);
    EXPECT_EQ(unusable->error()->localizedDescription(),
              QStringLiteral("Unable to obtain information on proxy servers needed for request"));
}

TEST_F(ProxyTest, AProxyAskingForCredentialsGetsTheProxyCredentials)
{
    // Holds for the rest of the test, so every later visit to this proxy needs these credentials.
    proxy.requireCredentials("proxy-user", "proxy-secret");
    for (const bool secure : {false, true}) {
        SCOPED_TRACE(secure ? "CONNECT" : "plain");
        // The plain pass leaves its credentials in the session store. Without this, the CONNECT
        // pass would start with them and never be refused.
        NXHTTPRequest::resetSessionStoresForTesting();
        const QString url
            = secure ? secureServer->url(QStringLiteral("/")) : server->url(QStringLiteral("/"));
        // Names the proxy on the request itself, so no environment variable is needed. It sets no
        // credentials, which lets the first and the last request of a pass share it.
        const auto through = [&](NXHTTPRequest& r) {
            r.setProxyHost(QStringLiteral("127.0.0.1"));
            r.setProxyPort(proxy.port());
        };

        // Without credentials the proxy's 407 ends the request.
        auto refused = get(url, through);
        ASSERT_TRUE(refused->error());
        EXPECT_EQ(refused->error()->code(), 3);
        // Holds for CONNECT as well: the status is then the proxy's answer to the tunnel request,
        // as the server was never reached.
        EXPECT_EQ(refused->responseStatusCode(), 407);

        const int refusals = proxy.refusals();
        auto answered = get(url, [&](NXHTTPRequest& r) {
            through(r);
            r.setProxyUsername(QStringLiteral("proxy-user"));
            r.setProxyPassword(QStringLiteral("proxy-secret"));
        });
        ASSERT_FALSE(answered->error()) << describe(answered);
        EXPECT_EQ(answered->responseData(), QByteArray("hello"));
        // Exactly one refusal: the first try is turned away with 407, and the request then answers
        // with its credentials by itself.
        EXPECT_EQ(proxy.refusals(), refusals + 1);
        EXPECT_EQ(answered->proxyAuthenticationScheme(), QStringLiteral("Basic"));
        ASSERT_EQ(NXHTTPRequest::sessionProxyCredentialsStore().size(), 1);

        // The next request presents them from the session store before being asked.
        auto later = get(url, through);
        ASSERT_FALSE(later->error()) << describe(later);
        // The count has not moved since the request before, so this one was never refused although
        // it was given no credentials.
        EXPECT_EQ(proxy.refusals(), refusals + 1);
    }
    // The proxy's credentials never reach the server.
    for (const auto& request : server->requests())
        EXPECT_FALSE(request.head.toLower().contains("proxy-authorization"));

    // Credentials written into the environment's setting serve too, also for SOCKS5.
    for (const QByteArray& scheme : {QByteArray("http"), QByteArray("socks5")}) {
        SCOPED_TRACE(scheme.toStdString());
        NXHTTPRequest::resetSessionStoresForTesting();
        // A connection that the proxy has already accepted could otherwise be used again, and the
        // wrong password would not be noticed.
        NXHTTPRequest::expirePersistentConnections();
        ScopedEnvironment scoped;
        // Both variables are set, but for this http URL http_proxy is the one that decides, also
        // when its value names a SOCKS proxy.
        scoped.set("all_proxy", scheme + "://proxy-user:wrong@" + proxyAddress());
        scoped.set("http_proxy", scheme + "://proxy-user:wrong@" + proxyAddress());
        auto wrong = get(server->url(QStringLiteral("/")));
        ASSERT_TRUE(wrong->error());
        // An HTTP proxy refuses with a 407, which counts as an authentication failure, code 3.
        // SOCKS5 checks the password while the connection is being set up, so there it is a
        // connection failure, code 1.
        EXPECT_EQ(wrong->error()->code(), scheme == "http" ? 3 : 1);
        // Clears what the failed try may have left behind, so the next request has to use the
        // password in the new setting.
        NXHTTPRequest::resetSessionStoresForTesting();
        scoped.set("http_proxy", scheme + "://proxy-user:proxy-secret@" + proxyAddress());
        scoped.set("all_proxy", scheme + "://proxy-user:proxy-secret@" + proxyAddress());
        auto request = get(server->url(QStringLiteral("/")));
        ASSERT_FALSE(request->error()) << describe(request);
    }
}

TEST(ProxyAutoConfig, TheStandardFunctionsAnswerAsScriptsExpect)
{
    struct Case {
        const char* expression;
        const char* expected;
    };
    const Case cases[] = {
        {"isPlainHostName('www')", "true"},
        {"isPlainHostName('www.a.test')", "false"},
        {"dnsDomainIs('www.A.test', '.a.test')", "true"},
        {"dnsDomainIs('www.b.test', '.a.test')", "false"},
        {"localHostOrDomainIs('www', 'www.a.test')", "true"},
        {"localHostOrDomainIs('www.b.test', 'www.a.test')", "false"},
        {"dnsDomainLevels('a.b.test')", "2"},
        {"shExpMatch('http://x.test/a/b.pac', '*/a/*')", "true"},
        {"shExpMatch('x.test', '?.test')", "true"},
        {"shExpMatch('xx.test', '?.test')", "false"},
        {"shExpMatch('a+b.test', 'a+b.*')", "true"},
        {"isInNet('10.1.2.3', '10.0.0.0', '255.0.0.0')", "true"},
        {"isInNet('11.1.2.3', '10.0.0.0', '255.0.0.0')", "false"},
        {"isInNet('192.168.1.77', '192.168.1.64', '255.255.255.192')", "true"},
        {"dnsResolve('127.0.0.1')", "127.0.0.1"},
        {"dnsResolve('localhost')", "127.0.0.1"},
        {"dnsResolve('::1')", "undefined"},
        {"/^\\d+\\.\\d+\\.\\d+\\.\\d+$/.test(myIpAddress())", "true"},
        {"weekdayRange('SUN', 'SAT')", "true"},
        {"dateRange(1, 31)", "true"},
        {"dateRange('JAN', 'DEC')", "true"},
        {"dateRange(1970, 2999)", "true"},
        {"dateRange(1970, 1971)", "false"},
        {"timeRange(0, 24)", "true"},
        {"timeRange(0, 0, 0, 23, 59, 59, 'GMT')", "true"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        // The answer is turned into text within the script, because evaluate() takes nothing but a
        // string from FindProxyForURL. An undefined result thus arrives as "undefined".
        const QString script
            = QStringLiteral("function FindProxyForURL(url, host) { return String(%1); }")
                  .arg(QString::fromLatin1(c.expression));
        QString failure;
        const auto answer = NXProxyAutoConfig::evaluate(
            script, QUrl(QStringLiteral("http://a.test/")), NXProxyAutoConfig::Limits(), &failure);
        // Has to stop here on failure, as the next line reads the value.
        ASSERT_TRUE(answer) << failure.toStdString();
        EXPECT_EQ(*answer, QString::fromLatin1(c.expected));
    }
    const auto arguments = NXProxyAutoConfig::evaluate(
        QStringLiteral("function FindProxyForURL(url, host) { return url + ' ' + host; }"),
        QUrl(QStringLiteral("https://h.test:8/p?q")));
    // The URL comes with its port, path and query, but the host comes without the port: "h.test",
    // not "h.test:8". The call above also leaves out the limits and the failure text, which are
    // optional.
    EXPECT_EQ(arguments, QStringLiteral("https://h.test:8/p?q h.test"));
}

TEST(ProxyAutoConfig, HostileScriptsAreAbandonedWithinTheirLimits)
{
    // The memory case has time enough to reach its cap even on a slow machine.
    const NXProxyAutoConfig::Limits quick{0.5, 8 * 1024 * 1024};
    // Limits are time first, then memory in bytes. Here the memory is small and the time long, so
    // that the memory cap is what ends the script.
    const NXProxyAutoConfig::Limits small{20, 2 * 1024 * 1024};
    struct Case {
        const char* name;
        const char* script;
        const char* reason; // part of the failure
        NXProxyAutoConfig::Limits limits;
    };
    // The limits cover loading the script as well as calling its function, which "looping at load"
    // checks. The script that catches its own errors survives each failed allocation and goes on,
    // so in the end only the time limit stops it.
    const Case cases[] = {
        {"broken", "function FindProxyForURL(url, host) { return 'PROXY", "SyntaxError", quick},
        {"throwing", "function FindProxyForURL(url, host) { throw new Error('no'); }", "no",
         quick},
        {"missing", "var x = 1;", "FindProxyForURL", quick},
        {"not a string", "function FindProxyForURL() { return 7; }", "string", quick},
        {"looping", "function FindProxyForURL(url, host) { for (;;) {} }", "time", quick},
        {"looping at load", "while (true) {} function FindProxyForURL() { return 'DIRECT'; }",
         "time", quick},
        {"allocating",
         "function FindProxyForURL(url, host) { var a = []; for (;;) a.push(new Array(1000)); }",
         "memory", small},
        {"allocating and catching",
         "function FindProxyForURL(url, host) { var a = [];"
         " for (;;) { try { a.push('x' + a.length + new Array(100).join('y')); } catch (e) {} } }",
         "time", quick},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QElapsedTimer timer;
        timer.start();
        QString failure;
        const auto answer
            = NXProxyAutoConfig::evaluate(QString::fromLatin1(c.script),
                                          QUrl(QStringLiteral("http://a.test/")), c.limits,
                                          &failure);
        EXPECT_FALSE(answer);
        // Looks for a part of the message without regard to case. It matters which limit or error
        // ended the script, not the exact wording.
        EXPECT_TRUE(failure.contains(QString::fromLatin1(c.reason), Qt::CaseInsensitive))
            << failure.toStdString();
        // In milliseconds, and far above the short time limit, so that a slow machine does not
        // fail the test while a script that is never stopped still does.
        EXPECT_LT(timer.elapsed(), 10000);
    }
}

TEST_F(ProxyTest, ScriptsFromHTTPOrAFileChooseTheFirstProxyOfTheirAnswer)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QByteArray proxyEntry = "PROXY " + proxyAddress();
    // The script's text is ISO Latin-1: its "\xe9" is one character only when read as such.
    const QByteArray latin1Script = "function FindProxyForURL(url, host) { var s = '\xe9';"
                                    " return s.length == 1 && s.charCodeAt(0) == 233 ? '"
        + proxyEntry + "; DIRECT' : 'DIRECT'; }";
    // Nothing is expected to listen on port 1, so a request that gets through would show that the
    // DIRECT entry had been tried after all.
    const QByteArray firstWins = "function FindProxyForURL(url, host) { return 'PROXY "
                                 "127.0.0.1:1; DIRECT'; }";
    // Chooses the script by path: anything beginning with /first gets the one above, every other
    // path the Latin-1 one. The handler refers to the local byte arrays, which are declared
    // earlier and so outlive the server.
    auto scripts = LoopbackHTTPServer::start([&](const LoopbackHTTPServer::Request& request) {
        const QByteArray body = request.head.startsWith("GET /first") ? firstWins : latin1Script;
        return LoopbackHTTPServer::Reply {LoopbackHTTPServer::reply(
            "200 OK", "Content-Type: application/x-ns-proxy-autoconfig\r\n", body)};
    });
    ASSERT_TRUE(scripts);
    const QString file = folder.filePath(QStringLiteral("proxy.pac"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(latin1Script);
    // Closing writes out what is still buffered, so the request below reads the complete script.
    out.close();

    for (const QUrl& location :
         {QUrl(scripts->url(QStringLiteral("/proxy.pac"))), QUrl::fromLocalFile(file)}) {
        SCOPED_TRACE(location.toString().toStdString());
        const int before = proxy.visits().size();
        auto request = get(server->url(QStringLiteral("/")),
                           [&](NXHTTPRequest& r) { r.setPACurl(location); });
        ASSERT_FALSE(request->error()) << describe(request);
        // Only the script's own branch for a correctly decoded character names the proxy. Read as
        // UTF-8, the lone byte would not become character 233, the script would answer DIRECT, and
        // there would be no host here.
        EXPECT_EQ(request->proxyHost(), QStringLiteral("127.0.0.1"));
        EXPECT_EQ(request->proxyPort(), proxy.port());
        // Exactly one visit, that of the request itself: fetching the script did not go through
        // the proxy.
        EXPECT_EQ(proxy.visits().size(), before + 1);
    }

    // "PROXY a:1; DIRECT": the first entry decides, even when that proxy is not there.
    auto first = get(server->url(QStringLiteral("/")), [&](NXHTTPRequest& r) {
        r.setPACurl(QUrl(scripts->url(QStringLiteral("/first.pac"))));
    });
    EXPECT_EQ(first->proxyHost(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(first->proxyPort(), 1);
    ASSERT_TRUE(first->error());
    // A connection failure, which shows that the request did not fall back on the DIRECT entry.
    EXPECT_EQ(first->error()->code(), 1);

    // An asynchronous request waits for its script in the same way.
    auto later = NXHTTPRequest::requestWithURL(QUrl(server->url(QStringLiteral("/"))));
    later->setPACurl(QUrl(scripts->url(QStringLiteral("/proxy.pac"))));
    later->setUseCookiePersistence(false);
    bool done = false;
    // Either outcome ends the wait, so a failure is reported at once by the check below and not as
    // a timeout.
    later->setCompletionBlock([&] { done = true; });
    later->setFailedBlock([&] { done = true; });
    const int before = proxy.visits().size();
    later->startAsynchronous();
    ASSERT_TRUE(runEventLoopUntil([&] { return done; }, 20000));
    EXPECT_FALSE(later->error()) << describe(later);
    EXPECT_EQ(proxy.visits().size(), before + 1);
}

TEST_F(ProxyTest, AScriptServedPastTheScriptBoundIsNotRunAndTheRequestGoesDirect)
{
    // A working script padded past 4 MiB: a server sending without end is cut off the same way.
    const QByteArray script = "function FindProxyForURL(url, host) { return 'PROXY "
                              + proxyAddress() + "'; }\n//" + QByteArray(5 * 1024 * 1024, 'x');
    // The padding sits behind a line comment, so the script would run correctly at any length. If
    // the request stays away from the proxy, the reason is the size and not a syntax error.
    auto scripts = LoopbackHTTPServer::start([&](const LoopbackHTTPServer::Request&) {
        return LoopbackHTTPServer::Reply {LoopbackHTTPServer::reply(
            "200 OK", "Content-Type: application/x-ns-proxy-autoconfig\r\n", script)};
    });
    ASSERT_TRUE(scripts);
    const int before = proxy.visits().size();
    auto request = get(server->url(QStringLiteral("/")), [&](NXHTTPRequest& r) {
        r.setPACurl(QUrl(scripts->url(QStringLiteral("/huge.pac"))));
    });
    // A script that cannot be used does not fail the request, it only leaves it without a proxy.
    ASSERT_FALSE(request->error()) << describe(request);
    EXPECT_TRUE(request->proxyHost().isEmpty());
    // Goes with the empty host above: the script names a working proxy, so running it after all
    // would show up as a visit.
    EXPECT_EQ(proxy.visits().size(), before);
}

TEST_F(ProxyTest, AScriptThatFailsOrRunsAwaySendsTheRequestDirect)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The requests below run their scripts with the default limits, which apply to the whole
    // process. They are lowered so that the endless scripts end soon, and put back at the end for
    // the tests that follow.
    NXProxyAutoConfig::setDefaultLimitsForTesting({0.5, 8 * 1024 * 1024});
    struct Case {
        const char* name;
        QByteArray script;
    };
    // Failures of different kinds: a syntax error, both limits, an answer with nothing in it, and
    // one whose kind of proxy is not supported. The binary case gives its length of 3 explicitly,
    // since its first byte is zero and would otherwise end the string at once.
    const Case cases[] = {
        {"broken", "function FindProxyForURL(url, host) {"},
        {"looping", "function FindProxyForURL(url, host) { for (;;) {} }"},
        {"allocating", "function FindProxyForURL(u, h) { var a = []; for (;;) a.push([a]); }"},
        {"empty answer", "function FindProxyForURL(u, h) { return ''; }"},
        {"unusable kind", "function FindProxyForURL(u, h) { return 'HTTPS p.test:443'; }"},
        {"binary", QByteArray("\x00\xff\xfe", 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = folder.filePath(QString::fromLatin1(c.name) + ".pac");
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(c.script);
        // The file has to be complete on disk before the request reads it.
        out.close();
        const int before = proxy.visits().size();
        QElapsedTimer timer;
        timer.start();
        auto request = get(server->url(QStringLiteral("/")),
                           [&](NXHTTPRequest& r) { r.setPACurl(QUrl::fromLocalFile(file)); });
        // None of these scripts may fail the request: the body still has to come, straight from
        // the server.
        ASSERT_FALSE(request->error()) << describe(request);
        EXPECT_TRUE(request->proxyHost().isEmpty());
        EXPECT_EQ(proxy.visits().size(), before);
        // Bounds the whole request, including the time the script was allowed to run, so a script
        // that is never stopped is caught here.
        EXPECT_LT(timer.elapsed(), 10000);
    }
    // Nothing to read there: direct as well.
    auto missing = get(server->url(QStringLiteral("/")), [&](NXHTTPRequest& r) {
        // No file of this name was written: the cases above are saved under their own names, and
        // none of them is called "none".
        r.setPACurl(QUrl::fromLocalFile(folder.filePath(QStringLiteral("none.pac"))));
    });
    EXPECT_FALSE(missing->error()) << describe(missing);
    // Puts the ordinary limits back, as later tests in the same process would otherwise run their
    // scripts with the short ones.
    NXProxyAutoConfig::setDefaultLimitsForTesting(NXProxyAutoConfig::Limits());
}
