// EXRESTService: the HTTP listener of a service, and its periodic upkeep on the connection queue.
#include "restservice/EXRESTService.h"

#include "restservice/EXRESTServer.h"
#include "restservice/EXRESTServiceConnection.h"

#include "core/Log.h"
#include "core/TimerSource.h"

// Runs a service's HTTP server together with a repeating timer for its upkeep. A start first tears
// down what was running and keeps the new server only once it has started, so a failed start
// leaves the service stopped. The public methods take listenerMutex_, and stopListener relies on
// its caller holding it.
bool EXRESTService::startListeningWithId(int64_t serviceId, uint16_t port, bool loopbackOnly)
{
    std::lock_guard<std::recursive_mutex> lock(listenerMutex_);
    stopListener();
    serviceId_ = serviceId;
    auto server = std::make_shared<EXRESTServer>(serviceId);
    server->setConnectionClass(NXHTTPServer::connectionClass<EXRESTServiceConnection>());
    server->setDocumentRoot(QString());
    server->setName(name_);
    if (loopbackOnly)
        server->setInterface(QStringLiteral("loopback"));
    else
        server->setType(type_);
    // Every caller of the system passes 0: the system chooses the port.
    server->setPort(port);
    platform::Error error;
    if (!server->start(&error)) {
        platform::log(QStringLiteral("ERROR: Could not start REST service: %1")
                          .arg(error.localizedDescription()));
        return false;
    }
    httpServer_ = std::move(server);
    // Upkeep runs on the connection queue, one request or upkeep at a time.
    maintenanceTimer_ = platform::TimerSource::create(httpServer_->connectionQueue());
    std::weak_ptr<bool> alive = alive_;
    // The handler captures a plain this, so it first tests the weak flag and skips the upkeep once
    // alive_ has been released.
    maintenanceTimer_->setEventHandler([this, alive] {
        if (alive.lock())
            periodicMaintenance();
    });
    maintenanceTimer_->schedule(kMaintenanceInterval, kMaintenanceInterval);
    maintenanceTimer_->resume();
    return true;
}

void EXRESTService::stop()
{
    std::lock_guard<std::recursive_mutex> lock(listenerMutex_);
    stopListener();
}

void EXRESTService::stopListener()
{
    // The timer goes before the server whose queue it runs on. Both pointers are tested and reset,
    // so stopping twice or before any start does nothing.
    if (maintenanceTimer_) {
        maintenanceTimer_->cancel();
        maintenanceTimer_.reset();
    }
    if (httpServer_) {
        httpServer_->stop();
        httpServer_.reset();
    }
}

bool EXRESTService::isListening() const
{
    std::lock_guard<std::recursive_mutex> lock(listenerMutex_);
    return httpServer_ && httpServer_->isRunning();
}

uint16_t EXRESTService::listeningPort() const
{
    std::lock_guard<std::recursive_mutex> lock(listenerMutex_);
    // Asked of the server, since the port given at the start may have been 0; without a server the
    // answer is 0.
    return httpServer_ ? httpServer_->listeningPort() : 0;
}
