// EXRESTServiceConnection: the HTTP side of a REST request.
#include "restservice/EXRESTServiceConnection.h"

#include "restservice/EXRESTServer.h"
#include "restservice/EXRESTService.h"
#include "restservice/EXRESTServiceManager.h"
#include "restservice/EXRESTServiceResponse.h"
#include "restservice/EXRESTSession.h"

#include "core/Log.h"
#include "httpserver/NXHTTPErrorResponse.h"

#include <limits>

// Serves one connection's requests through a service that is looked up once by id and held only
// weakly, so each method must cope with its being gone. A body is limited by
// maximumRequestBodyLength, reserved in prepareForBodyWithSize, gathered in processBodyData and
// handed over in httpResponseForMethod, which also gives the reservation back. reservedBytes_
// mirrors what this connection has taken from the service's budget, and releaseBody alone returns
// it. overBudget_ carries a refusal from the body steps to the answer.
EXRESTServiceConnection::EXRESTServiceConnection(std::shared_ptr<NXAsyncSocket> socket,
                                                 std::shared_ptr<NXHTTPConfig> config)
    : NXHTTPConnection(std::move(socket), std::move(config))
{
    const auto server = std::dynamic_pointer_cast<EXRESTServer>(this->config()->server());
    if (server)
        delegate_ = EXRESTServiceManager::serviceWithId(server->serviceId());
    if (asyncSocket())
        peerAddress_ = asyncSocket()->connectedHost();
}

EXRESTServiceConnection::~EXRESTServiceConnection()
{
    releaseBody();
}

std::shared_ptr<EXRESTSession> EXRESTServiceConnection::requestSession() const
{
    // An ended session is passed over here, so the request falls back on the cookie it carries.
    if (linkedSession_ && !linkedSession_->isEnded())
        return linkedSession_;
    const auto service = delegate_.lock();
    if (!service || !request())
        return nullptr;
    const QString cookie = request()->headerField(QStringLiteral("Cookie"));
    return cookie.isNull() ? nullptr : service->sessionForCookie(cookie, peerAddress_);
}

uint64_t EXRESTServiceConnection::maximumRequestBodyLength() const
{
    const auto service = delegate_.lock();
    const auto session = requestSession();
    // All three must hold: a service that is gone, an unknown cookie or a session not yet
    // authenticated gets the small limit.
    if (service && session && service->sessionIsAuthenticated(*session))
        return uint64_t(EXRESTService::kMaximumBodySize);
    return uint64_t(EXRESTService::kMaximumUnauthenticatedBodySize);
}

void EXRESTServiceConnection::releaseBody()
{
    // The count is zeroed even when the service is gone, so a second call, such as the
    // destructor's after a reply, returns nothing twice.
    if (reservedBytes_ > 0) {
        if (const auto service = delegate_.lock())
            service->releaseBodyBytes(reservedBytes_);
    }
    reservedBytes_ = 0;
    postData_.clear();
}

void EXRESTServiceConnection::prepareForBodyWithSize(uint64_t contentLength)
{
    // A body left over from a request that was never answered gives its bytes back first; the new
    // count would otherwise overwrite the old one and the budget would stay short.
    releaseBody();
    overBudget_ = false;
    // The largest uint64_t stands for a length not known in advance, so nothing is reserved yet.
    chunkedBody_ = contentLength == std::numeric_limits<uint64_t>::max();
    if (chunkedBody_ || contentLength == 0)
        return;
    const auto service = delegate_.lock();
    // The limits above keep the length within qsizetype.
    if (service && service->reserveBodyBytes(qsizetype(contentLength)))
        reservedBytes_ = qsizetype(contentLength);
    else
        overBudget_ = true;
}

bool EXRESTServiceConnection::supportsMethod(const QString& method, const QString&)
{
    return method == QLatin1String("GET") || method == QLatin1String("POST");
}

void EXRESTServiceConnection::processBodyData(const QByteArray& postDataChunk)
{
    // The connection refuses bodies above its limit before they arrive; a chunked body takes
    // its budget piece by piece.
    if (overBudget_)
        return;
    if (chunkedBody_) {
        const auto service = delegate_.lock();
        // With 30 bytes held and a piece of 10, success brings the count to 40; a refusal returns
        // the 30 at once and later pieces are dropped.
        if (!service || !service->reserveBodyBytes(postDataChunk.size())) {
            releaseBody();
            overBudget_ = true;
            return;
        }
        reservedBytes_ += postDataChunk.size();
    }
    postData_.append(postDataChunk);
}

std::shared_ptr<NXHTTPResponse>
EXRESTServiceConnection::httpResponseForMethod(const QString& method, const QString&)
{
    const auto service = delegate_.lock();
    if (overBudget_) {
        overBudget_ = false;
        releaseBody();
        platform::log(QStringLiteral("WARNING: Sync request refused: too many request bodies at "
                                     "once."));
        return std::make_shared<NXHTTPErrorResponse>(503);
    }
    // The bytes move to a local and postData_ is left empty, but their reservation stands until
    // releaseBody below.
    const QByteArray body = std::exchange(postData_, QByteArray());
    if (!service) {
        releaseBody();
        return nullptr;
    }
    // Only a null string counts as no cookie; an empty one is still passed on as a value.
    const QString cookie = request() ? request()->headerField(QStringLiteral("Cookie")) : QString();
    auto response = service->responseForRequest(
        method, requestURI(), cookie.isNull() ? std::nullopt : std::optional(cookie), body,
        linkedSession_, peerAddress_);
    // The body is held until its request is answered.
    releaseBody();
    return response;
}
