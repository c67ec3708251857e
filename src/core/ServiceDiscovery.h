// platform::ServiceDiscovery: looks for network services (DNS-SD) on the local network: resolves
// one service name to a host, address and port, or browses the services of a type. The system
// one goes through the Avahi daemon; tests install a fake through setFactory.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QObject;

namespace platform {

// One object runs one operation at a time (a resolution or a browse); starting another stops the
// running one. Every callback arrives on the thread that started the operation, through its Qt
// event loop, which must run meanwhile; none arrives after stop() or the object's end. The object
// is used and destroyed on that thread.
class ServiceDiscovery {
public:
    struct Resolved {
        QString hostName; // "desk.local"; may be empty
        // Numeric, IPv4 preferred; a link-local IPv6 one carries its interface after "%".
        QString address;
        uint16_t port = 0;
    };
    struct ResolveCallbacks {
        std::function<void(const Resolved&)> resolved;
        std::function<void(const QString& reason)> failed;
    };
    struct BrowseCallbacks {
        std::function<void(const QString& name)> found;
        std::function<void(const QString& name)> removed;
        // The search could not start (no daemon, for one).
        std::function<void(const QString& reason)> failed;
        // The search stopped (after stop()).
        std::function<void()> stopped;
    };
    using Factory = std::function<std::unique_ptr<ServiceDiscovery>()>;

    ServiceDiscovery();
    virtual ~ServiceDiscovery();
    ServiceDiscovery(const ServiceDiscovery&) = delete;
    ServiceDiscovery& operator=(const ServiceDiscovery&) = delete;

    // Resolves the service `name` of `type` ("_brivanta._tcp") in `domain` ("local."): one
    // callback follows, resolved or failed. A time-out above 0 (seconds) fails a resolution not
    // answered by then; 0 sets no limit of our own.
    virtual void resolve(const QString& name, const QString& type, const QString& domain,
                         double timeout, ResolveCallbacks callbacks)
        = 0;
    // Browses services of `type` in `domain` until stop().
    virtual void browse(const QString& type, const QString& domain, BrowseCallbacks callbacks) = 0;
    // Ends the running operation; a browse then reports `stopped`, a resolution nothing.
    virtual void stop() = 0;

    // A discovery from the installed factory, else the system's.
    static std::unique_ptr<ServiceDiscovery> create();
    // Null restores the system's.
    static void setFactory(Factory factory);

protected:
    // Runs `call` on the thread that started the current operation after `delayMs`, unless that
    // operation was stopped or replaced meanwhile. Any thread.
    void deliver(std::function<void()> call, int delayMs = 0);
    // Starts a new operation on the calling thread: earlier deliveries are dropped.
    void beginOperation();

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

} // namespace platform
