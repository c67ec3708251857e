// EXRESTConnection: the client end of a REST exchange: where the service is, one blocking HTTP
// exchange per request on the calling thread, and the session cookies the service hands out.
#pragma once

#include "httpclient/NXHTTPCookie.h"

#include <QList>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class EXRESTRequest;
class EXRESTResponse;
class NXHTTPRequest;

// Used by one thread at a time; nothing is locked. The first connection made sets the HTTP
// client's process-wide default time-out to 60 s.
class EXRESTConnection {
public:
    // Replies above this size after decoding fail the exchange (the reply parser's own limit).
    static const qsizetype kMaximumResponseSize;

    // No host, port 0, no service path, not secure, user agent "Brivanta".
    EXRESTConnection();
    EXRESTConnection(const QString& hostName, int64_t port, bool secure = false);
    ~EXRESTConnection();
    EXRESTConnection(const EXRESTConnection&) = delete;
    EXRESTConnection& operator=(const EXRESTConnection&) = delete;

    // The HTTP client's current default time-out, in seconds.
    static double defaultRequestTimeout();

    // Null until set. An IPv6 address (with its interface after "%" when link-local) is given
    // without brackets; the URL adds them.
    const QString& hostName() const { return hostName_; }
    void setHostName(const QString& hostName) { hostName_ = hostName; }
    // 0 or less: the scheme's default, written back on the first URL built.
    int64_t port() const { return port_; }
    void setPort(int64_t port) { port_ = port; }
    // Null or empty: none; a leading "/" is ignored.
    const QString& servicePath() const { return servicePath_; }
    void setServicePath(const QString& path) { servicePath_ = path; }
    bool isSecure() const { return secure_; }
    void setSecure(bool secure) { secure_ = secure; }
    const QString& userAgent() const { return userAgent_; }
    void setUserAgent(const QString& userAgent) { userAgent_ = userAgent; }
    // The cookies sent with every request: the first reply's that set any; a later cookie of the
    // same name replaces its namesake.
    const QList<NXHTTPCookie>& sessionCookies() const { return sessionCookies_; }

    // True when a host name is set; opens nothing.
    bool connectToService() const;
    // Forgets the session cookies.
    void close();

    // "scheme://host:port/path[/methodPath][?query]"; the query stays out with forcePost.
    QString methodURLStringForRequest(const EXRESTRequest& request, bool forcePost);
    // One blocking exchange: a form POST of the query (forcePost), an XML POST of the request's
    // body with the query in the URL, or a GET. The reply body whatever its status; null when
    // the exchange failed (logged as "ERROR: ..." and "REASON: ..."). Redirects are not followed.
    std::unique_ptr<EXRESTResponse>
    waitForResponseToRequest(const EXRESTRequest& request, bool forcePost = false);
    // The same exchange in two halves, so the caller can work while the server does: the
    // request goes out now; finishExchange (same thread, once per exchange) waits for its reply
    // and answers what waitForResponseToRequest would have. Cookies are those held when the
    // request goes out; the reply's are taken when it is finished.
    std::shared_ptr<NXHTTPRequest> beginExchange(const EXRESTRequest& request,
                                                 bool forcePost = false);
    std::unique_ptr<EXRESTResponse> finishExchange(NXHTTPRequest& http);
    // For measuring calls: told, in each finishExchange, the method path, when the request was
    // begun and when its reply was read. Set before any exchange begins; empty by default.
    using Observer = std::function<void(const QString& methodPath,
                                        std::chrono::steady_clock::time_point begun,
                                        std::chrono::steady_clock::time_point ended)>;
    static void setObserver(Observer observer);

    // Work given to an exchange while it runs, done by the thread that reads its reply, before
    // the caller finishing the exchange wakes (see NXHTTPRequest::setWhenEnded).
    class Relay {
    public:
        using Work = std::function<bool(NXHTTPRequest& ended)>;
        // Gives the work; false, the work dropped, when the exchange has ended already.
        bool arm(Work work);
        // Takes the work back: it is never done from now on. Whether it was done already and
        // answered true.
        bool disarm();
        // Once the exchange is finished: whether the work was done and answered true.
        bool done() const;

    private:
        friend class EXRESTConnection;
        void ended(NXHTTPRequest& exchange);
        mutable std::mutex lock_;
        bool ended_ = false;
        bool done_ = false;
        Work work_;
    };

    // An exchange that goes out by itself right as another's reply is in, from the thread that
    // read that reply, so that nothing waits for the caller between the two. `exchange` is
    // begun only when the first exchange did not fail and `proceed` accepts its reply's body;
    // it then carries the cookies held once that reply's are taken, as if it had been sent
    // after finishExchange of the first. `begun` tells which, once the first is finished.
    // `relay` takes work for the thread that reads `exchange`'s own reply.
    struct Following {
        std::shared_ptr<NXHTTPRequest> exchange;
        bool begun = false;
        std::shared_ptr<Relay> relay;
    };
    using Proceed = std::function<bool(const QByteArray& body)>;
    // beginExchange(request), with `next` following it as above (both XML POSTs or GETs).
    std::shared_ptr<NXHTTPRequest> beginExchange(const EXRESTRequest& request,
                                                 const EXRESTRequest& next, Proceed proceed,
                                                 std::shared_ptr<Following>& following);
    // beginExchange(request), with `relay` taking work for the thread that reads its reply.
    std::shared_ptr<NXHTTPRequest> beginExchange(const EXRESTRequest& request,
                                                 std::shared_ptr<Relay>& relay);
    // An XML POST of `request`'s method that goes out by itself from the thread that reads the
    // reply of the exchange `relay` belongs to, when that exchange did not fail and `write`
    // makes the body from its reply's (nullopt: it never goes out), with the cookies held once
    // that reply's are taken. With `next`, that one follows it as in beginExchange(request,
    // next, proceed, following). False, nothing made, when that reply is in already. `sent`
    // tells, once that exchange is finished, whether it went out.
    using Write = std::function<std::optional<QByteArray>(const QByteArray& reply)>;
    bool sendOnReply(Relay& relay, const EXRESTRequest& request, Write write,
                     std::shared_ptr<Following>& sent, const EXRESTRequest* next = nullptr,
                     Proceed proceed = {}, std::shared_ptr<Following>* following = nullptr);

private:
    // The request of an exchange, made with the cookies held now, not begun.
    // `xmlPost`: an XML POST whose body is appended later.
    std::shared_ptr<NXHTTPRequest> makeExchange(const EXRESTRequest& request, bool forcePost,
                                                bool xmlPost = false);
    // `next` made to follow `first` (not begun yet) as in beginExchange(request, next, ...).
    std::shared_ptr<Following> follow(NXHTTPRequest& first, const EXRESTRequest& next,
                                      Proceed proceed);
    // The cookies held once a reply's are taken: with none held, the reply's; else each held
    // one replaced by the reply's namesake.
    static QList<NXHTTPCookie> cookiesAfter(QList<NXHTTPCookie> held,
                                            const QList<NXHTTPCookie>& received);
    void takeCookies(const QList<NXHTTPCookie>& cookies);

    QString hostName_;
    int64_t port_ = 0;
    QString servicePath_;
    bool secure_ = false;
    QString userAgent_ = QStringLiteral("Brivanta");
    QList<NXHTTPCookie> sessionCookies_;
};
