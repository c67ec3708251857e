// EXRESTServiceBroker: finds a REST service on the local network by its advertised name (or one of
// its alias names) and hands its delegate a connection to it; also browses the services of its
// type.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace platform {
class ServiceDiscovery;
}
class EXRESTServiceBrokerDelegate;

// Used on one thread, which runs its Qt event loop while a look-up is pending; the delegate calls
// come there. The delegate must not destroy the broker inside one of its calls.
class EXRESTServiceBroker {
public:
    // `serviceType` as "_brivanta._tcp"; no delegate, nothing running.
    explicit EXRESTServiceBroker(const QString& serviceType);
    ~EXRESTServiceBroker();
    EXRESTServiceBroker(const EXRESTServiceBroker&) = delete;
    EXRESTServiceBroker& operator=(const EXRESTServiceBroker&) = delete;

    const QString& serviceType() const { return serviceType_; }
    // Not owned; null for none. The owner clears it before the delegate goes.
    EXRESTServiceBrokerDelegate* delegate() const { return delegate_; }
    void setDelegate(EXRESTServiceBrokerDelegate* delegate) { delegate_ = delegate; }

    // Resolves the name and every alias name at once in "local.", with a time-out in seconds
    // (0: none). Exactly one answer follows: a connection to the first that resolves (the others
    // stop), or one failure after the last has failed. A look-up still pending is stopped first.
    void createConnectionForLocalServiceNamed(const QString& name,
                                              const QStringList& aliasNames = {},
                                              double timeout = 0);
    // Stops every pending resolution; the delegate hears nothing.
    void stopCreatingConnectionForLocalService();
    bool isResolving() const { return !resolving_.empty(); }

    // Browses for services of the type in "local." until stopLocalServiceLookUp.
    void startLocalServiceLookUp();
    void stopLocalServiceLookUp();

private:
    struct Pending;
    void resolved(Pending* pending, const QString& hostName, const QString& address, int64_t port);
    void failed(Pending* pending);
    // Stops and sets aside every pending resolution (each is destroyed later: a resolution may be
    // the one whose answer is being handled).
    void clearResolving();

    QString serviceType_;
    EXRESTServiceBrokerDelegate* delegate_ = nullptr;
    std::vector<std::unique_ptr<Pending>> resolving_;
    std::vector<std::unique_ptr<Pending>> finished_;
    std::unique_ptr<platform::ServiceDiscovery> browser_;
};
