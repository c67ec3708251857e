// EXRESTServiceBroker: resolutions of local service names and browsing, over the platform's
// service discovery.
#include "syncclient/EXRESTServiceBroker.h"

#include "core/Log.h"
#include "core/ServiceDiscovery.h"
#include "syncclient/EXRESTConnection.h"
#include "syncclient/EXRESTServiceBrokerDelegate.h"

namespace {

// Looks up one service under several names at once and turns the first usable answer into a
// connection; separately it browses for services of the same type. Each look-up fills resolving_
// with one entry per name, and the callbacks of an entry lead to resolved() or failed(). Entries
// that end are moved to finished_, which is emptied when the next look-up starts. Browsing has a
// discovery object of its own, yet a successful resolution stops it too.
const QString kDomain = QStringLiteral("local.");

} // namespace

// One name's resolution. Its address is the identity that the callbacks hand back, so entries are
// held by unique_ptr: when the vector grows or an entry changes lists, the pointer moves and the
// object stays where it is.
struct EXRESTServiceBroker::Pending {
    QString name;
    std::unique_ptr<platform::ServiceDiscovery> discovery;
};

EXRESTServiceBroker::EXRESTServiceBroker(const QString& serviceType) : serviceType_(serviceType)
{
}

EXRESTServiceBroker::~EXRESTServiceBroker()
{
    // The callbacks capture this broker, so resolutions and browser are stopped before its members
    // go.
    clearResolving();
    if (browser_)
        browser_->stop();
}

void EXRESTServiceBroker::createConnectionForLocalServiceNamed(const QString& name,
                                                               const QStringList& aliasNames,
                                                               double timeout)
{
    // This order matters: entries of an earlier look-up pass into finished_ here and are destroyed
    // by the next line. Swapped, they would linger until the look-up after this one.
    clearResolving();
    finished_.clear();
    // The cast drops fractions in the log only: 2.5 is logged as 2, while resolve() gets 2.5.
    platform::logf("INFO: Starting Bonjour service look-up with timeout of %lds...", long(timeout));
    QStringList names {name};
    names += aliasNames;
    for (const QString& each : std::as_const(names)) {
        auto pending = std::make_unique<Pending>();
        pending->name = each;
        pending->discovery = platform::ServiceDiscovery::create();
        resolving_.push_back(std::move(pending));
    }
    // All are listed before any starts, so an answer cannot find the list half made.
    for (const auto& pending : resolving_) {
        Pending* raw = pending.get();
        platform::ServiceDiscovery::ResolveCallbacks callbacks;
        callbacks.resolved = [this, raw](const platform::ServiceDiscovery::Resolved& result) {
            resolved(raw, result.hostName, result.address, result.port);
        };
        callbacks.failed = [this, raw](const QString&) { failed(raw); };
        raw->discovery->resolve(raw->name, serviceType_, kDomain, timeout, std::move(callbacks));
    }
}

void EXRESTServiceBroker::stopCreatingConnectionForLocalService()
{
    clearResolving();
    platform::log(QStringLiteral("INFO: Bonjour service look-up stopped."));
}

void EXRESTServiceBroker::resolved(Pending* pending, const QString& hostName,
                                   const QString& address, int64_t port)
{
    platform::log(
        QStringLiteral("INFO: Bonjour service resolved for %1 at port %2").arg(hostName).arg(port));
    // The address itself goes into the connection, so reaching the peer needs no further
    // multicast name look-up.
    const QString host = address.isEmpty() ? hostName : address;
    // Without a host or a positive port there is nothing to connect to, so the answer counts as a
    // failure of this one name and the others go on.
    if (host.isEmpty() || port <= 0) {
        failed(pending);
        return;
    }
    // The first name that resolves wins: a server known under several names gets one run.
    clearResolving();
    // browser_ is kept, so startLocalServiceLookUp can browse with it again.
    if (browser_)
        browser_->stop();
    if (delegate_)
        delegate_->didCreateConnection(*this, std::make_shared<EXRESTConnection>(host, port));
}

// Reports to the delegate only when the last entry leaves: with three names, the first two
// failures are just logged. An entry no longer in resolving_ matches nothing, so a failure
// arriving after a success or a stop is not reported.
void EXRESTServiceBroker::failed(Pending* pending)
{
    platform::log(QStringLiteral("WARNING: Could not resolve Bonjour service"));
    for (auto it = resolving_.begin(); it != resolving_.end(); ++it) {
        if (it->get() != pending)
            continue;
        (*it)->discovery->stop();
        // Moved out before the erase, which would otherwise destroy the resolution along with its
        // list slot.
        finished_.push_back(std::move(*it));
        resolving_.erase(it);
        if (resolving_.empty() && delegate_)
            delegate_->serviceBrokerFailedCreatingConnectionForLocalService(*this);
        return;
    }
}

void EXRESTServiceBroker::clearResolving()
{
    for (auto& pending : resolving_) {
        pending->discovery->stop();
        finished_.push_back(std::move(pending));
    }
    // The loop leaves null pointers behind, and failed() reads an empty list as "all names done".
    resolving_.clear();
}

void EXRESTServiceBroker::startLocalServiceLookUp()
{
    if (!browser_)
        browser_ = platform::ServiceDiscovery::create();
    platform::ServiceDiscovery::BrowseCallbacks callbacks;
    callbacks.found = [this](const QString& name) {
        platform::log(QStringLiteral("INFO: Bonjour service didFindService."));
        if (delegate_)
            delegate_->didFindLocalService(*this, name);
    };
    callbacks.removed = [this](const QString& name) {
        platform::log(QStringLiteral("INFO: Bonjour service didRemoveService."));
        if (delegate_)
            delegate_->didRemoveLocalService(*this, name);
    };
    callbacks.failed = [this](const QString&) {
        platform::log(QStringLiteral("INFO: Bonjour service didNotSearch."));
        if (delegate_)
            delegate_->serviceBrokerLocalServiceLookupFailed(*this);
    };
    callbacks.stopped = [this] {
        platform::log(QStringLiteral("INFO: Bonjour service DidStopSearch."));
        if (delegate_)
            delegate_->serviceBrokerDidStopLocalServiceLookUp(*this);
    };
    browser_->browse(serviceType_, kDomain, std::move(callbacks));
}

void EXRESTServiceBroker::stopLocalServiceLookUp()
{
    if (browser_)
        browser_->stop();
}
