// EXRESTServiceBrokerDelegate: what a service broker reports: a connection made for a local
// service, or none, and the services its browsing finds and loses.
#pragma once

#include <QString>

#include <memory>

class EXRESTConnection;
class EXRESTServiceBroker;

// Every call comes on the thread that started the look-up. Each has an empty default.
class EXRESTServiceBrokerDelegate {
public:
    virtual ~EXRESTServiceBrokerDelegate() = default;

    // A ready connection (not secure, no service path) to the resolved service.
    virtual void
    didCreateConnection(EXRESTServiceBroker& broker, std::shared_ptr<EXRESTConnection> connection)
    {
        (void)broker;
        (void)connection;
    }
    // No name of the look-up resolved.
    virtual void serviceBrokerFailedCreatingConnectionForLocalService(EXRESTServiceBroker& broker)
    {
        (void)broker;
    }
    virtual void didFindLocalService(EXRESTServiceBroker& broker, const QString& name)
    {
        (void)broker;
        (void)name;
    }
    virtual void didRemoveLocalService(EXRESTServiceBroker& broker, const QString& name)
    {
        (void)broker;
        (void)name;
    }
    // Browsing could not start.
    virtual void serviceBrokerLocalServiceLookupFailed(EXRESTServiceBroker& broker)
    {
        (void)broker;
    }
    virtual void serviceBrokerDidStopLocalServiceLookUp(EXRESTServiceBroker& broker)
    {
        (void)broker;
    }
};
