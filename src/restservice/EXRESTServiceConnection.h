// EXRESTServiceConnection: one HTTP connection of a REST service: it takes GET and POST, gathers
// a POST's body, binds the connection to a session by the first request's cookie and answers each
// request with the service's reply.
#pragma once

#include "httpserver/NXHTTPConnection.h"

#include <memory>

class EXRESTService;
class EXRESTSession;

class EXRESTServiceConnection : public NXHTTPConnection {
public:
    // Finds its service through the service manager by the server's service id.
    EXRESTServiceConnection(std::shared_ptr<NXAsyncSocket> socket,
                            std::shared_ptr<NXHTTPConfig> config);

    ~EXRESTServiceConnection() override;

    // The session bound by the first request; null before it.
    const std::shared_ptr<EXRESTSession>& linkedSession() const { return linkedSession_; }
    // The address the connection comes from; empty when unknown.
    const QString& peerAddress() const { return peerAddress_; }

protected:
    // GET and POST, whatever the path; other methods get 405 and the connection closes.
    bool supportsMethod(const QString& method, const QString& path) override;
    // A request of an authenticated session may carry the service's full body size; any other
    // only the small unauthenticated size (413 before the body is read).
    uint64_t maximumRequestBodyLength() const override;
    // Reserves the body in the service's in-flight budget; past it the body is read and dropped
    // and the request answered 503.
    void prepareForBodyWithSize(uint64_t contentLength) override;
    void processBodyData(const QByteArray& postDataChunk) override;
    // The service's reply (status 200, an empty body when the method is unknown); 404 when the
    // service is gone.
    std::shared_ptr<NXHTTPResponse> httpResponseForMethod(const QString& method,
                                                          const QString& path) override;

private:
    // The session the current request runs in as far as known before it is answered.
    std::shared_ptr<EXRESTSession> requestSession() const;
    void releaseBody();

    std::weak_ptr<EXRESTService> delegate_;
    std::shared_ptr<EXRESTSession> linkedSession_;
    QString peerAddress_;
    QByteArray postData_;
    // Bytes of the current body reserved in the service's budget.
    qsizetype reservedBytes_ = 0;
    bool chunkedBody_ = false;
    bool overBudget_ = false;
};
