/*
 * Puts a FakeCloud behind HTTPS: each connection gathers a request's body, hands it to the shared
 * cloud and wraps the answer in a response object. The authority and the "localhost" identity are
 * made once in the constructor, so they stay the same across starts, as do the cloud's accounts
 * and faults. The port is known only after a successful start(), so url() is of use only from then
 * on.
 */
#include "FakeCloudServer.h"

#include "TestCertificates.h"

#include <QRandomGenerator>

#include "network/NXAsyncSocket.h"
#include "httpserver/NXHTTPConnection.h"
#include "httpserver/NXHTTPDataResponse.h"
#include "httpserver/NXHTTPServer.h"

#include <utility>

namespace {

class XMLResponse : public NXHTTPDataResponse {
public:
    explicit XMLResponse(const FakeCloud::Answer& answer)
        : NXHTTPDataResponse(answer.body), status_(answer.status), location_(answer.location)
    {
    }
    // Gives the cloud's own status, so that a fault such as a redirection reaches the client at
    // the HTTP level too.
    int status() override { return status_; }
    QMap<QString, QString> httpHeaders() override
    {
        QMap<QString, QString> headers {
            {QStringLiteral("Content-Type"), QStringLiteral("text/xml; charset=utf-8")}};
        // An ordinary answer has no location, so it carries the content type alone.
        if (!location_.isEmpty())
            headers.insert(QStringLiteral("Location"), location_);
        return headers;
    }

private:
    int status_;
    QString location_;
};

// Holds its head back until the connection closes: a reply that never comes.
class SilentResponse : public NXHTTPResponse {
public:
    uint64_t contentLength() override { return 0; }
    uint64_t offset() override { return 0; }
    void setOffset(uint64_t) override { }
    QByteArray readDataOfLength(uint64_t) override { return QByteArray(); }
    bool isDone() override { return false; }
    bool delayResponseHeaders() override { return true; }
};

class CloudConnection : public NXHTTPConnection {
public:
    CloudConnection(std::shared_ptr<NXAsyncSocket> socket, std::shared_ptr<NXHTTPConfig> config,
                    std::shared_ptr<FakeCloud> cloud, QByteArray identity)
        : NXHTTPConnection(std::move(socket), std::move(config)), cloud_(std::move(cloud)),
          identity_(std::move(identity))
    {
    }

protected:
    bool supportsMethod(const QString& method, const QString&) override
    {
        // The path is not looked at here; httpResponseForMethod() sorts out unknown ones.
        return method == QLatin1String("POST");
    }
    bool isSecureServer() override { return true; }
    QVariantList sslIdentityAndCertificates() override { return {identity_}; }
    // Appends, since a body may arrive in several pieces.
    void processBodyData(const QByteArray& data) override { body_ += data; }
    std::shared_ptr<NXHTTPResponse>
    httpResponseForMethod(const QString&, const QString& path) override
    {
        // Taken before the path is checked, so that even a call to an unknown path leaves the
        // buffer empty for the next request on this connection.
        const QByteArray body = std::exchange(body_, QByteArray());
        // A redirected call lands here and is answered as at "/api", so that following the
        // redirection would show.
        if (path != QLatin1String("/api") && path != QLatin1String("/api/moved"))
            return nullptr;
        // Runs within this call: a test's reply gate that waits holds the response back here.
        const FakeCloud::Answer answer = cloud_->handle(body);
        if (answer.never)
            return std::make_shared<SilentResponse>();
        return std::make_shared<XMLResponse>(answer);
    }

private:
    std::shared_ptr<FakeCloud> cloud_;
    QByteArray identity_;
    QByteArray body_;
};

} // namespace

FakeCloudServer::FakeCloudServer() : cloud_(std::make_shared<FakeCloud>())
{
    // A name of its own, so that two services' authorities are never taken for each other.
    const testcert::Authority authority(
        QStringLiteral("Brivanta Fake Cloud CA %1").arg(QRandomGenerator::global()->generate()));
    authorityCertificate_ = authority.certificatePEM();
    identity_ = authority.issue({QStringLiteral("localhost")}).identity();
}

FakeCloudServer::~FakeCloudServer()
{
    stop();
}

bool FakeCloudServer::start()
{
    server_ = std::make_shared<NXHTTPServer>();
    server_->setInterface(QStringLiteral("loopback"));
    // Local copies for the lambda to capture, so that connections share ownership of the cloud and
    // never reach back into this object.
    std::shared_ptr<FakeCloud> cloud = cloud_;
    QByteArray identity = identity_;
    server_->setConnectionClass([cloud, identity](std::shared_ptr<NXAsyncSocket> socket,
                                                  std::shared_ptr<NXHTTPConfig> config) {
        return std::make_shared<CloudConnection>(std::move(socket), std::move(config), cloud,
                                                 identity);
    });
    if (!server_->start())
        return false;
    // Read after starting, because the system picks the port.
    port_ = server_->listeningPort();
    return true;
}

void FakeCloudServer::stop()
{
    // Null until the first start(), so stopping or destroying a server that never started does
    // nothing.
    if (server_)
        server_->stop();
}

QString FakeCloudServer::url() const
{
    return QStringLiteral("https://localhost:%1").arg(port_);
}

bool FakeCloudServer::trustAuthority() const
{
    return NXAsyncSocket::addTrustAnchors(authorityCertificate_);
}
