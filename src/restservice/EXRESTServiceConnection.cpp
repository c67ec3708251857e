// EXRESTServiceConnection: the HTTP side of a REST request.
#include "restservice/EXRESTServiceConnection.h"

#include "restservice/EXRESTServer.h"
#include "restservice/EXRESTService.h"
#include "restservice/EXRESTServiceManager.h"
#include "restservice/EXRESTServiceResponse.h"

EXRESTServiceConnection::EXRESTServiceConnection(std::shared_ptr<NXAsyncSocket> socket,
                                                 std::shared_ptr<NXHTTPConfig> config)
    : NXHTTPConnection(std::move(socket), std::move(config))
{
    const auto server = std::dynamic_pointer_cast<EXRESTServer>(this->config()->server());
    if (server)
        delegate_ = EXRESTServiceManager::serviceWithId(server->serviceId());
}

bool EXRESTServiceConnection::supportsMethod(const QString& method, const QString&)
{
    return method == QLatin1String("GET") || method == QLatin1String("POST");
}

void EXRESTServiceConnection::processBodyData(const QByteArray& postDataChunk)
{
    // The connection refuses bodies above its limit before they arrive.
    postData_.append(postDataChunk);
}

std::shared_ptr<NXHTTPResponse>
EXRESTServiceConnection::httpResponseForMethod(const QString& method, const QString&)
{
    const auto service = delegate_.lock();
    const QByteArray body = std::exchange(postData_, QByteArray());
    if (!service)
        return nullptr;
    const QString cookie = request() ? request()->headerField(QStringLiteral("Cookie")) : QString();
    return service->responseForRequest(method, requestURI(),
                                       cookie.isNull() ? std::nullopt : std::optional(cookie), body,
                                       linkedSession_);
}
