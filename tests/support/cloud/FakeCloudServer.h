// FakeCloudServer: the fake cloud service on the project's own HTTP server over TLS, on a
// loopback port the system chooses, with a certificate for "localhost" from a certificate
// authority made when the server is made. Requests go to the path "/api" as form POSTs.
#pragma once

#include "FakeCloud.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

class NXHTTPServer;

class FakeCloudServer {
public:
    FakeCloudServer();
    // Stops the server.
    ~FakeCloudServer();
    FakeCloudServer(const FakeCloudServer&) = delete;
    FakeCloudServer& operator=(const FakeCloudServer&) = delete;

    // Listens on loopback; false when it cannot.
    bool start();
    // Stops listening and ends every connection.
    void stop();
    uint16_t port() const { return port_; }
    // "https://localhost:<port>", the form BRIVANTA_CLOUD_URL takes.
    QString url() const;
    // The authority's certificate (PEM), for the client to trust.
    const QByteArray& authorityCertificate() const { return authorityCertificate_; }
    // Adds the authority to the process's trusted ones (tests run one per process).
    bool trustAuthority() const;

    FakeCloud& cloud() { return *cloud_; }

private:
    std::shared_ptr<FakeCloud> cloud_;
    std::shared_ptr<NXHTTPServer> server_;
    QByteArray authorityCertificate_;
    QByteArray identity_;
    uint16_t port_ = 0;
};
