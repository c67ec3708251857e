// The delivery of discovery callbacks to the asking thread, and the system discovery over the
// Avahi daemon: its callbacks come on the shared poll thread and are handed over from there.
#include "core/ServiceDiscovery.h"

#include "core/AvahiPoll.h"

#include <QHash>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <net/if.h>

#include <mutex>

namespace platform {

namespace {

// Every call below runs once the poll thread exists, so the library is there.
const AvahiLibrary& avahi()
{
    return *avahiLibrary();
}

} // namespace

// The state that queued calls share with the object. Each call holds a reference, so it can still
// check the generation after the object is gone. The mutex guards both other fields, because
// deliver() may run on the poll thread while the asking thread starts or ends an operation.
struct ServiceDiscovery::Shared {
    std::mutex mutex;
    QObject* context = nullptr; // lives on the asking thread
    // Goes up whenever an operation starts and when the object ends. A queued call remembers the
    // value it was posted under and does nothing if the number has moved on: one posted at 4 is
    // dropped once this reads 5.
    uint64_t generation = 0;
};

ServiceDiscovery::ServiceDiscovery() : shared_(std::make_shared<Shared>())
{
}

ServiceDiscovery::~ServiceDiscovery()
{
    QObject* context = nullptr;
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        // Calls already taken from the event queue, or waiting on a timer, fail their check from
        // here on, so none of them reaches the members of a destroyed object.
        ++shared_->generation;
        std::swap(context, shared_->context);
    }
    // A QObject may be deleted directly only on the thread it lives on; from another thread the
    // deletion is left to that thread's event loop.
    if (context && context->thread() == QThread::currentThread())
        delete context;
    else if (context)
        context->deleteLater();
}

void ServiceDiscovery::beginOperation()
{
    QObject* old = nullptr;
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        ++shared_->generation;
        // The context decides which thread the callbacks run on, so it is kept while the same
        // thread keeps asking and is replaced when another thread starts an operation.
        if (!shared_->context || shared_->context->thread() != QThread::currentThread()) {
            old = shared_->context;
            shared_->context = new QObject;
        }
    }
    if (old)
        old->deleteLater();
}

void ServiceDiscovery::deliver(std::function<void()> call, int delayMs)
{
    std::shared_ptr<Shared> shared = shared_;
    // Posting under the lock: the context cannot be deleted meanwhile, and Qt drops what was
    // posted to it once it is.
    std::lock_guard<std::mutex> lock(shared->mutex);
    if (!shared->context)
        return;
    // Taken when the call is posted, not when it runs, which ties the call to the operation that
    // was current at that moment.
    const uint64_t generation = shared->generation;
    QObject* context = shared->context;
    auto checked = [shared, generation, call = std::move(call)] {
        {
            // The lock covers only the comparison. The call itself may start or stop an operation,
            // which takes this same non-recursive mutex, and would deadlock if it were still held.
            std::lock_guard<std::mutex> lock(shared->mutex);
            if (shared->generation != generation)
                return;
        }
        call();
    };
    // Even a delayed call goes through the queue first, since a timer has to be started on the
    // thread whose event loop will fire it, and deliver() may be running on the poll thread. It
    // also means that no callback runs inside the method that asked for it.
    QMetaObject::invokeMethod(
        context,
        [context, delayMs, checked = std::move(checked)]() mutable {
            if (delayMs > 0)
                QTimer::singleShot(delayMs, context, std::move(checked));
            else
                checked();
        },
        Qt::QueuedConnection);
}

namespace {

std::mutex& factoryMutex()
{
    static std::mutex mutex;
    return mutex;
}

// A function-local static is built on first use, so a factory can be installed during static
// initialisation too. Access it only with factoryMutex() held.
ServiceDiscovery::Factory& installedFactory()
{
    static ServiceDiscovery::Factory factory;
    return factory;
}

// Each operation opens its own Avahi client with one resolver or browser on it. The methods named
// Locked need the poll lock: the asking thread takes it explicitly, while Avahi's callbacks
// already run under it. Results and failures leave the poll thread through deliver(), and the
// callers' callbacks are invoked on the asking thread.
class AvahiServiceDiscovery final : public ServiceDiscovery {
public:
    // The Avahi objects carry a raw pointer to this one, so they must be freed while its members
    // still exist; the base destructor then drops what was already queued.
    ~AvahiServiceDiscovery() override { closeAll(); }

    void resolve(const QString& name, const QString& type, const QString& domain, double timeout,
                 ResolveCallbacks callbacks) override
    {
        closeAll();
        beginOperation();
        resolveCallbacks_ = std::move(callbacks);
        name_ = name.toUtf8();
        type_ = avahiName(type);
        domain_ = avahiName(domain);
        // Queued before the lookup starts, in whole milliseconds: 2.5 becomes 2500. An earlier
        // answer moves the generation on in finishResolving(), so this one is then dropped.
        if (timeout > 0)
            deliver([this] { finishResolving({}, QStringLiteral("Timed out")); },
                    int(timeout * 1000));
        AvahiThreadedPoll* poll = avahiPollThread();
        if (!poll) {
            failLater(QStringLiteral("The discovery thread could not start"));
            return;
        }
        // Holding the lock until the handles are stored keeps callbacks from running before
        // resolver_ is set, which they compare against.
        avahi().threaded_poll_lock(poll);
        if (openClientLocked(poll))
            startResolverLocked(AVAHI_PROTO_INET);
        avahi().threaded_poll_unlock(poll);
    }

    void browse(const QString& type, const QString& domain, BrowseCallbacks callbacks) override
    {
        closeAll();
        beginOperation();
        browseCallbacks_ = std::move(callbacks);
        browsing_ = true;
        // The old browser was freed by closeAll(), so the poll thread no longer touches the
        // counts. Left-over counts would hide services the new search finds again.
        seen_.clear();
        AvahiThreadedPoll* poll = avahiPollThread();
        if (!poll) {
            failLater(QStringLiteral("The discovery thread could not start"));
            return;
        }
        avahi().threaded_poll_lock(poll);
        if (openClientLocked(poll)) {
            browser_ = avahi().service_browser_new(
                client_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, avahiName(type).constData(),
                domainOrNull(avahiName(domain)), AvahiLookupFlags(0),
                &AvahiServiceDiscovery::browsed, this);
            if (!browser_)
                failLocked(avahi().client_errno(client_));
        }
        avahi().threaded_poll_unlock(poll);
    }

    void stop() override
    {
        // Read before closeAll() clears the flag. It is already false after a reported failure, so
        // a failed browse does not report stopped as well.
        const bool wasBrowsing = browsing_;
        closeAll();
        beginOperation();
        // Has to follow beginOperation(), which would otherwise drop this very report.
        if (wasBrowsing && browseCallbacks_.stopped)
            deliver(browseCallbacks_.stopped);
    }

private:
    static const char* domainOrNull(const QByteArray& domain)
    {
        // A null domain makes Avahi use its default one.
        return domain.isEmpty() ? nullptr : domain.constData();
    }

    bool openClientLocked(AvahiThreadedPoll* poll)
    {
        int error = 0;
        // Without the no-fail flag, creating the client fails at once when no daemon runs, which
        // is how that case reaches the failed callback.
        client_ = avahi().client_new(avahi().threaded_poll_get(poll), AvahiClientFlags(0), nullptr,
                                   nullptr, &error);
        if (!client_)
            failLocked(error);
        return client_ != nullptr;
    }

    void startResolverLocked(AvahiProtocol addressProtocol)
    {
        addressProtocol_ = addressProtocol;
        resolver_ = avahi().service_resolver_new(
            client_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, name_.constData(), type_.constData(),
            domainOrNull(domain_), addressProtocol, AvahiLookupFlags(0),
            &AvahiServiceDiscovery::resolvedCallback, this);
        if (!resolver_)
            failLocked(avahi().client_errno(client_));
    }

    // Poll thread.
    static void resolvedCallback(AvahiServiceResolver* resolver, AvahiIfIndex interface,
                                 AvahiProtocol, AvahiResolverEvent event, const char*, const char*,
                                 const char*, const char* hostName, const AvahiAddress* address,
                                 uint16_t port, AvahiStringList*, AvahiLookupResultFlags,
                                 void* context)
    {
        auto* self = static_cast<AvahiServiceDiscovery*>(context);
        if (resolver != self->resolver_)
            return;
        avahi().service_resolver_free(self->resolver_);
        self->resolver_ = nullptr;
        if (event != AVAHI_RESOLVER_FOUND) {
            // IPv4 first; a service reachable only over IPv6 is tried again for that.
            if (self->addressProtocol_ == AVAHI_PROTO_INET)
                self->startResolverLocked(AVAHI_PROTO_INET6);
            else
                self->failLocked(avahi().client_errno(self->client_));
            return;
        }
        Resolved result;
        result.hostName = QString::fromUtf8(hostName ? hostName : "");
        result.port = port;
        if (address) {
            char text[AVAHI_ADDRESS_STR_MAX];
            avahi().address_snprint(text, sizeof text, address);
            result.address = QString::fromLatin1(text);
            char name[IF_NAMESIZE];
            // A link-local address means something only together with its interface: fe80::1 seen
            // on eth0 becomes "fe80::1%eth0". If the index has no name, the address stays without
            // a suffix.
            if (address->proto == AVAHI_PROTO_INET6
                && result.address.startsWith("fe80:", Qt::CaseInsensitive) && interface > 0
                && if_indextoname(unsigned(interface), name))
                result.address += QLatin1Char('%') + QString::fromLatin1(name);
        }
        self->deliver([self, result] { self->finishResolving(result, QString()); });
    }

    // Poll thread.
    static void browsed(AvahiServiceBrowser* browser, AvahiIfIndex, AvahiProtocol,
                        AvahiBrowserEvent event, const char* name, const char*, const char*,
                        AvahiLookupResultFlags, void* context)
    {
        auto* self = static_cast<AvahiServiceDiscovery*>(context);
        if (browser != self->browser_)
            return;
        const QString service = QString::fromUtf8(name ? name : "");
        // One service shows once per interface and protocol; it is found once and removed when
        // its last appearance goes.
        if (event == AVAHI_BROWSER_NEW && self->seen_[service]++ == 0) {
            self->deliver([self, service] {
                if (self->browseCallbacks_.found)
                    self->browseCallbacks_.found(service);
            });
        } else if (event == AVAHI_BROWSER_REMOVE && self->seen_.contains(service)
                   && --self->seen_[service] == 0) {
            self->seen_.remove(service);
            self->deliver([self, service] {
                if (self->browseCallbacks_.removed)
                    self->browseCallbacks_.removed(service);
            });
        } else if (event == AVAHI_BROWSER_FAILURE) {
            self->failLocked(avahi().client_errno(self->client_));
        }
    }

    void failLocked(int error) { failLater(QString::fromUtf8(avahi().strerror(error))); }

    // Always queued, even when called on the asking thread, so a failure inside resolve() or
    // browse() is reported after that method has returned. Which callback gets it is decided on
    // arrival, where browsing_ may be read.
    void failLater(const QString& reason)
    {
        deliver([this, reason] {
            if (browsing_) {
                browsing_ = false;
                if (browseCallbacks_.failed)
                    browseCallbacks_.failed(reason);
            } else {
                finishResolving({}, reason);
            }
        });
    }

    // Asking thread: exactly one answer per resolution.
    void finishResolving(const Resolved& result, const QString& failure)
    {
        closeAll();
        // Drops the pending time-out and any other answer still queued, which is what limits a
        // resolution to one report.
        beginOperation();
        // Moved to a local first, because the callback may start a new resolution, which replaces
        // the member, or destroy this object. Nothing after the call touches a member.
        ResolveCallbacks callbacks = std::move(resolveCallbacks_);
        resolveCallbacks_ = {};
        // A null string marks success. An empty but non-null reason still counts as a failure.
        if (failure.isNull() && callbacks.resolved)
            callbacks.resolved(result);
        else if (!failure.isNull() && callbacks.failed)
            callbacks.failed(failure);
    }

    void closeAll()
    {
        browsing_ = false;
        AvahiThreadedPoll* poll = avahiPollThread();
        if (!poll)
            return;
        avahi().threaded_poll_lock(poll);
        // The resolver and browser go before the client: freeing an Avahi client frees what was
        // made on it, and releasing them afterwards would be a double free.
        if (resolver_)
            avahi().service_resolver_free(resolver_);
        if (browser_)
            avahi().service_browser_free(browser_);
        if (client_)
            avahi().client_free(client_);
        resolver_ = nullptr;
        browser_ = nullptr;
        client_ = nullptr;
        avahi().threaded_poll_unlock(poll);
    }

    ResolveCallbacks resolveCallbacks_;
    BrowseCallbacks browseCallbacks_;
    bool browsing_ = false;
    // The name, type and domain are kept as members because the IPv6 round needs them after
    // resolve() has returned.
    QByteArray name_;
    QByteArray type_;
    QByteArray domain_;
    AvahiProtocol addressProtocol_ = AVAHI_PROTO_INET;
    QHash<QString, int> seen_; // poll thread
    AvahiClient* client_ = nullptr;
    AvahiServiceResolver* resolver_ = nullptr;
    AvahiServiceBrowser* browser_ = nullptr;
};

} // namespace

std::unique_ptr<ServiceDiscovery> ServiceDiscovery::create()
{
    {
        // The factory is called with the mutex held, so it must not call create() or setFactory()
        // itself.
        std::lock_guard<std::mutex> lock(factoryMutex());
        if (installedFactory())
            return installedFactory()();
    }
    return std::make_unique<AvahiServiceDiscovery>();
}

void ServiceDiscovery::setFactory(Factory factory)
{
    std::lock_guard<std::mutex> lock(factoryMutex());
    installedFactory() = std::move(factory);
}

} // namespace platform
