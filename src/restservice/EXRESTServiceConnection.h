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

    // The session bound by the first request; null before it.
    const std::shared_ptr<EXRESTSession>& linkedSession() const { return linkedSession_; }

protected:
    // GET and POST, whatever the path; other methods get 405 and the connection closes.
    bool supportsMethod(const QString& method, const QString& path) override;
    void processBodyData(const QByteArray& postDataChunk) override;
    // The service's reply (status 200, an empty body when the method is unknown); 404 when the
    // service is gone.
    std::shared_ptr<NXHTTPResponse> httpResponseForMethod(const QString& method,
                                                          const QString& path) override;

private:
    std::weak_ptr<EXRESTService> delegate_;
    std::shared_ptr<EXRESTSession> linkedSession_;
    QByteArray postData_;
};
