// EXRESTConnection: URLs of REST requests and their one blocking exchange over the HTTP client.
#include "syncclient/EXRESTConnection.h"

#include "core/Log.h"
#include "httpclient/NXHTTPError.h"
#include "httpclient/NXHTTPRequest.h"
#include "rest/EXRESTRequest.h"
#include "rest/EXRESTResponse.h"

#include <QUrl>

#include <mutex>

namespace {

void setClassDefaults()
{
    static std::once_flag once;
    std::call_once(once, [] { NXHTTPRequest::setDefaultTimeOutSeconds(60); });
}

// The host as it stands in a URL: an IPv6 address in brackets, its interface escaped.
QString urlHost(const QString& host)
{
    if (!host.contains(QLatin1Char(':')) || host.startsWith(QLatin1Char('[')))
        return host;
    QString escaped = host;
    escaped.replace(QLatin1Char('%'), QStringLiteral("%25"));
    return QLatin1Char('[') + escaped + QLatin1Char(']');
}

EXRESTConnection::Observer& observer()
{
    static EXRESTConnection::Observer observer;
    return observer;
}

} // namespace

void EXRESTConnection::setObserver(Observer observer)
{
    ::observer() = std::move(observer);
}

const qsizetype EXRESTConnection::kMaximumResponseSize = EXRESTResponse::kMaximumDataSize;

EXRESTConnection::EXRESTConnection()
{
    setClassDefaults();
}

EXRESTConnection::EXRESTConnection(const QString& hostName, int64_t port, bool secure)
    : hostName_(hostName), port_(port), secure_(secure)
{
    setClassDefaults();
}

EXRESTConnection::~EXRESTConnection()
{
    close();
}

double EXRESTConnection::defaultRequestTimeout()
{
    setClassDefaults();
    return NXHTTPRequest::defaultTimeOutSeconds();
}

bool EXRESTConnection::connectToService() const
{
    return !hostName_.isEmpty();
}

void EXRESTConnection::close()
{
    sessionCookies_.clear();
}

QString EXRESTConnection::methodURLStringForRequest(const EXRESTRequest& request, bool forcePost)
{
    QString path;
    if (!servicePath_.isEmpty())
        path = servicePath_.startsWith(QLatin1Char('/')) ? servicePath_.mid(1) : servicePath_;
    if (!request.methodPath().isEmpty())
        path += QLatin1Char('/') + request.methodPath();
    if (!forcePost && !request.queryArguments().isEmpty())
        path += QLatin1Char('?') + request.queryArguments();
    if (port_ <= 0)
        port_ = secure_ ? 443 : 80;
    return QStringLiteral("%1://%2:%3/%4")
        .arg(secure_ ? QStringLiteral("https") : QStringLiteral("http"), urlHost(hostName_))
        .arg(port_)
        .arg(path);
}

std::unique_ptr<EXRESTResponse>
EXRESTConnection::waitForResponseToRequest(const EXRESTRequest& request, bool forcePost)
{
    const auto http = beginExchange(request, forcePost);
    return finishExchange(*http);
}

std::shared_ptr<NXHTTPRequest> EXRESTConnection::beginExchange(const EXRESTRequest& request,
                                                               bool forcePost)
{
    auto http = makeExchange(request, forcePost);
    http->beginSynchronous();
    return http;
}

std::shared_ptr<NXHTTPRequest>
EXRESTConnection::beginExchange(const EXRESTRequest& request, const EXRESTRequest& next,
                                Proceed proceed, std::shared_ptr<Following>& following)
{
    auto http = makeExchange(request, false);
    following = follow(*http, next, std::move(proceed));
    http->beginSynchronous();
    return http;
}

std::shared_ptr<EXRESTConnection::Following>
EXRESTConnection::follow(NXHTTPRequest& first, const EXRESTRequest& next, Proceed proceed)
{
    auto following = std::make_shared<Following>();
    following->exchange = makeExchange(next, false);
    // Its connection is made while the first is answered: the server's reply, not a connect,
    // is then all that stands between the two calls.
    following->exchange->openConnectionAhead();
    following->relay = std::make_shared<Relay>();
    following->exchange->setWhenEnded(
        [relay = following->relay](NXHTTPRequest& ended) { relay->ended(ended); });
    // Holds `following` weakly: a following exchange never begun is dropped with its owner.
    first.setWhenEnded([weak = std::weak_ptr<Following>(following),
                        proceed = std::move(proceed)](NXHTTPRequest& ended) {
        const std::shared_ptr<Following> after = weak.lock();
        if (!after || ended.error() || !proceed(ended.responseData()))
            return;
        NXHTTPRequest& nextHTTP = *after->exchange;
        nextHTTP.setRequestCookies(std::make_shared<QList<NXHTTPCookie>>(
            cookiesAfter(*nextHTTP.requestCookies(), ended.responseCookies())));
        after->begun = true;
        nextHTTP.beginSynchronous();
    });
    return following;
}

std::shared_ptr<NXHTTPRequest> EXRESTConnection::beginExchange(const EXRESTRequest& request,
                                                               std::shared_ptr<Relay>& relay)
{
    auto http = makeExchange(request, false);
    relay = std::make_shared<Relay>();
    http->setWhenEnded([relay](NXHTTPRequest& ended) { relay->ended(ended); });
    http->beginSynchronous();
    return http;
}

bool EXRESTConnection::sendOnReply(Relay& relay, const EXRESTRequest& request, Write write,
                                   std::shared_ptr<Following>& sent, const EXRESTRequest* next,
                                   Proceed proceed, std::shared_ptr<Following>* following)
{
    // Made here, with this thread's view of the connection: the thread that reads the reply
    // only writes the body and the cookies that reply brought.
    auto made = std::make_shared<Following>();
    made->exchange = makeExchange(request, false, true);
    made->exchange->openConnectionAhead(); // as in follow()
    std::shared_ptr<Following> after;
    if (next)
        after = follow(*made->exchange, *next, std::move(proceed));
    const bool armed = relay.arm([made, after, write = std::move(write)](NXHTTPRequest& ended) {
        if (ended.error())
            return false;
        const std::optional<QByteArray> body = write(ended.responseData());
        if (!body)
            return false;
        NXHTTPRequest& http = *made->exchange;
        http.appendPostData(*body);
        const auto cookies = std::make_shared<QList<NXHTTPCookie>>(
            cookiesAfter(*http.requestCookies(), ended.responseCookies()));
        http.setRequestCookies(cookies);
        // The one after it starts from the same cookies; it takes its own reply's on top.
        if (after)
            after->exchange->setRequestCookies(std::make_shared<QList<NXHTTPCookie>>(*cookies));
        made->begun = true;
        http.beginSynchronous();
        return true;
    });
    if (!armed)
        return false;
    sent = std::move(made);
    if (following)
        *following = std::move(after);
    return true;
}

bool EXRESTConnection::Relay::arm(Work work)
{
    std::lock_guard guard(lock_);
    if (ended_)
        return false;
    work_ = std::move(work);
    return true;
}

bool EXRESTConnection::Relay::disarm()
{
    std::lock_guard guard(lock_);
    work_ = nullptr;
    return done_;
}

bool EXRESTConnection::Relay::done() const
{
    std::lock_guard guard(lock_);
    return done_;
}

void EXRESTConnection::Relay::ended(NXHTTPRequest& exchange)
{
    // The work runs under the lock: once disarm() returns, it has either been done or never
    // will be.
    std::lock_guard guard(lock_);
    ended_ = true;
    if (work_)
        done_ = std::exchange(work_, nullptr)(exchange);
}

std::shared_ptr<NXHTTPRequest> EXRESTConnection::makeExchange(const EXRESTRequest& request,
                                                              bool forcePost, bool xmlPost)
{
    const QString url = methodURLStringForRequest(request, forcePost);
    auto http = NXHTTPRequest::requestWithURL(QUrl(url));
    http->setUserAgent(userAgent_);
    http->setUseCookiePersistence(false);
    // The certificate is checked (system authorities and the trusted-authority seam): the
    // password and token go only to the service they belong to.
    http->setValidatesSecureCertificate(true);
    // A redirect would carry the form body (password, token) to whatever host the reply names.
    http->setShouldRedirect(false);
    // Inflated as it arrives, so the size limit also holds for the decoded reply.
    http->setShouldWaitToInflateCompressedResponses(false);
    http->setMaximumResponseBodyLength(uint64_t(kMaximumResponseSize));
    if (!sessionCookies_.isEmpty())
        http->setRequestCookies(std::make_shared<QList<NXHTTPCookie>>(sessionCookies_));
    if (forcePost) {
        http->setRequestMethod(QStringLiteral("POST"));
        http->addRequestHeader(QStringLiteral("Content-Type"),
                               QStringLiteral("application/x-www-form-urlencoded; charset=utf-8"));
        http->appendPostData(request.queryArguments().toUtf8());
    } else if (xmlPost || !request.data().isEmpty()) {
        http->setRequestMethod(QStringLiteral("POST"));
        http->addRequestHeader(QStringLiteral("Content-Type"),
                               QStringLiteral("text/xml; charset=utf-8"));
        http->appendPostData(request.data());
    } else {
        http->setRequestMethod(QStringLiteral("GET"));
    }
    return http;
}

std::unique_ptr<EXRESTResponse> EXRESTConnection::finishExchange(NXHTTPRequest& http)
{
    http.waitUntilEnded();
    if (const Observer& told = observer())
        told(http.url().path().section(QLatin1Char('/'), -1), http.runBegunAt(),
             http.runEndedAt());
    takeCookies(http.responseCookies());
    if (const NXHTTPErrorPtr error = http.error()) {
        const auto& reason = error->underlyingError();
        platform::log(QStringLiteral("ERROR: ") + error->localizedDescription());
        platform::log(QStringLiteral("REASON: ")
                      + (reason ? reason->localizedDescription() : QStringLiteral("(null)")));
        return nullptr;
    }
    return std::make_unique<EXRESTResponse>(http.responseData());
}

QList<NXHTTPCookie> EXRESTConnection::cookiesAfter(QList<NXHTTPCookie> held,
                                                   const QList<NXHTTPCookie>& received)
{
    if (held.isEmpty())
        return received;
    // A server that dropped its session hands out a new cookie of the same name; keeping the old
    // one would put every later call in a new, unsigned session.
    for (const NXHTTPCookie& cookie : received) {
        for (NXHTTPCookie& kept : held) {
            if (kept.name() == cookie.name())
                kept = cookie;
        }
    }
    return held;
}

void EXRESTConnection::takeCookies(const QList<NXHTTPCookie>& cookies)
{
    sessionCookies_ = cookiesAfter(std::move(sessionCookies_), cookies);
}
