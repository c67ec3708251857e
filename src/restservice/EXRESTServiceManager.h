// EXRESTServiceManager: the registry of running REST services, in start order and by service id,
// through which every new connection finds its service. Class state only, behind one lock.
#pragma once

#include <cstdint>
#include <memory>

class EXRESTService;

class EXRESTServiceManager {
public:
    EXRESTServiceManager() = delete;

    // Starts the service listening (port 0: the system chooses) and registers it; false when
    // it cannot listen (then nothing is registered). `loopbackOnly` keeps it off the network
    // (tests).
    static bool startService(const std::shared_ptr<EXRESTService>& service, uint16_t port = 0,
                             bool loopbackOnly = false);
    // Stops every running service and empties the registry.
    static void stopAllServices();
    static bool serviceIsRunning(const EXRESTService* service);
    // Null when no running service has that id.
    static std::shared_ptr<EXRESTService> serviceWithId(int64_t serviceId);
    // The next service id (0 first).
    static int64_t nextServiceId();
};
