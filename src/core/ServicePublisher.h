// platform::ServicePublisher: announces one network service (DNS-SD) on the local network under a
// domain, type, name and port with an optional TXT record, and says under which name it went out.
// The system one goes through the Avahi daemon; tests install a fake through setFactory.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace platform {

class ServicePublisher {
public:
    using TXTRecord = std::optional<QMap<QString, QByteArray>>;
    struct Service {
        QString domain; // "local." and the like; empty: the default domain
        QString type; // "_http._tcp."
        QString name; // empty: the computer's name
        uint16_t port = 0;
        TXTRecord txtRecord;
    };
    // Reports, made on the publication thread: the name the service went out under, or why it
    // could not be published.
    struct Callbacks {
        std::function<void(const QString& name)> published;
        std::function<void(const QString& reason)> failed;
    };
    using Factory = std::function<std::unique_ptr<ServicePublisher>()>;

    virtual ~ServicePublisher() = default;

    // Starts publishing; the outcome arrives through the callbacks (a failure also when no
    // daemon runs).
    virtual void publish(const Service& service, Callbacks callbacks) = 0;
    virtual void setTXTRecord(const TXTRecord& record) = 0;
    // Withdraws the service; no callback follows.
    virtual void stop() = 0;
    // The live name; null until published.
    virtual QString publishedName() const = 0;

    // A publisher from the installed factory, else the system's.
    static std::unique_ptr<ServicePublisher> create();
    // Null restores the system's.
    static void setFactory(Factory factory);
};

} // namespace platform
