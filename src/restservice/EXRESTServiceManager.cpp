// EXRESTServiceManager: running services and their ids.
#include "restservice/EXRESTServiceManager.h"

#include "restservice/EXRESTService.h"

#include <map>
#include <mutex>
#include <vector>

namespace {

// Keeps services in one static registry, as a list in start order and a map by id, both sharing
// ownership until stopAllServices clears them. startService fills the map before the service
// listens and the list afterwards, so serviceWithId can find a service that serviceIsRunning does
// not report yet. The mutex is not recursive and is let go around calls into a service.
struct Registry {
    std::mutex lock;
    std::vector<std::shared_ptr<EXRESTService>> running;
    std::map<int64_t, std::shared_ptr<EXRESTService>> byId;
    int64_t nextId = 0;
};

Registry& registry()
{
    // Built on first use; the language makes that initialization happen once even when threads
    // race to it.
    static Registry instance;
    return instance;
}

} // namespace

bool EXRESTServiceManager::startService(const std::shared_ptr<EXRESTService>& service,
                                        uint16_t port, bool loopbackOnly)
{
    if (!service)
        return false;
    // Registered before it listens, so that its first connection finds it.
    const int64_t serviceId = nextServiceId();
    {
        std::lock_guard<std::mutex> lock(registry().lock);
        registry().byId[serviceId] = service;
    }
    const bool started = service->startListeningWithId(serviceId, port, loopbackOnly);
    std::lock_guard<std::mutex> lock(registry().lock);
    if (!started) {
        // The id is not handed out again: if the first start fails with id 0, the next one gets 1.
        registry().byId.erase(serviceId);
        return false;
    }
    registry().running.push_back(service);
    return true;
}

void EXRESTServiceManager::stopAllServices()
{
    std::vector<std::shared_ptr<EXRESTService>> services;
    {
        std::lock_guard<std::mutex> lock(registry().lock);
        // Copied so that the services are stopped without the lock, which serviceWithId needs for
        // connections being set up meanwhile.
        services = registry().running;
    }
    for (const auto& service : services)
        service->stop();
    std::lock_guard<std::mutex> lock(registry().lock);
    registry().running.clear();
    registry().byId.clear();
}

bool EXRESTServiceManager::serviceIsRunning(const EXRESTService* service)
{
    std::lock_guard<std::mutex> lock(registry().lock);
    for (const auto& running : registry().running) {
        // Compared by address. Null matches nothing, because startService refuses a null service.
        if (running.get() == service)
            return true;
    }
    return false;
}

std::shared_ptr<EXRESTService> EXRESTServiceManager::serviceWithId(int64_t serviceId)
{
    std::lock_guard<std::mutex> lock(registry().lock);
    const auto found = registry().byId.find(serviceId);
    return found == registry().byId.end() ? nullptr : found->second;
}

int64_t EXRESTServiceManager::nextServiceId()
{
    std::lock_guard<std::mutex> lock(registry().lock);
    return registry().nextId++;
}
