// A notification server of the test's own: owns "org.freedesktop.Notifications" on a bus given
// by address, answers on a thread of its own (so it answers while the test's thread waits) and
// records every bubble it is sent. It can also play a server that never answers, and the clicks
// of a user.
#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QEventLoop>
#include <QList>
#include <QThread>
#include <QUuid>
#include <QVariantMap>

#include <condition_variable>
#include <memory>
#include <mutex>

// What the fake server says of itself.
struct FakeNotificationOptions {
    QStringList capabilities {QStringLiteral("body"), QStringLiteral("body-markup"),
                              QStringLiteral("actions")};
    // False: a hung server, which takes the calls and never answers.
    bool answers = true;
};

class FakeNotificationService {
public:
    struct Bubble {
        QString applicationName;
        uint replacesId = 0;
        QString icon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout = -1;
        uint id = 0; // the id the server gave it
    };
    using Options = FakeNotificationOptions;

    // Connects to the bus at `address` and takes the name; isRegistered() tells whether it did.
    explicit FakeNotificationService(const QString& address,
                                     Options options = FakeNotificationOptions())
        : state_(std::make_shared<State>())
    {
        state_->options = std::move(options);
        connectionName_ = QStringLiteral("fake-notifications-") + QUuid::createUuid().toString();
        thread_.reset(QThread::create([this, address] { run(address); }));
        thread_->start();
        std::unique_lock<std::mutex> lock(state_->mutex);
        state_->changed.wait_for(lock, std::chrono::seconds(20), [this] { return state_->ready; });
    }
    ~FakeNotificationService()
    {
        thread_->quit();
        thread_->wait(20000);
        QDBusConnection::disconnectFromBus(connectionName_);
    }
    FakeNotificationService(const FakeNotificationService&) = delete;
    FakeNotificationService& operator=(const FakeNotificationService&) = delete;

    bool isRegistered() const
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        return state_->registered;
    }
    QList<Bubble> bubbles() const
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        return state_->bubbles;
    }
    int capabilityQueries() const
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        return state_->capabilityQueries;
    }
    // Waits (up to `timeoutMs`) until at least `count` bubbles arrived; true when they did.
    bool waitForBubbles(qsizetype count, int timeoutMs = 10000) const
    {
        std::unique_lock<std::mutex> lock(state_->mutex);
        return state_->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                        [&] { return state_->bubbles.size() >= count; });
    }
    // Waits the full `milliseconds` unless more than `count` bubbles arrive first; true when no
    // more came.
    bool noMoreBubblesThan(qsizetype count, int milliseconds) const
    {
        std::unique_lock<std::mutex> lock(state_->mutex);
        return !state_->changed.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                         [&] { return state_->bubbles.size() > count; });
    }

    // The user clicks the bubble `id` (the action "default") or one of its buttons: the server
    // sends an activation token first, as servers of version 1.2 do, then the action.
    void invokeAction(uint id, const QString& action, const QString& token = QString())
    {
        QDBusConnection connection(connectionName_);
        if (!token.isEmpty()) {
            QDBusMessage tokenSignal = signal(QStringLiteral("ActivationToken"));
            tokenSignal << id << token;
            connection.send(tokenSignal);
        }
        QDBusMessage actionSignal = signal(QStringLiteral("ActionInvoked"));
        actionSignal << id << action;
        connection.send(actionSignal);
    }
    // The bubble `id` goes (reason 2: dismissed by the user).
    void closeBubble(uint id)
    {
        QDBusMessage closed = signal(QStringLiteral("NotificationClosed"));
        closed << id << uint(2);
        QDBusConnection(connectionName_).send(closed);
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        Options options;
        bool ready = false;
        bool registered = false;
        QList<Bubble> bubbles;
        int capabilityQueries = 0;
        uint nextId = 1;
    };

    class Server : public QDBusVirtualObject {
    public:
        explicit Server(std::shared_ptr<State> state) : state_(std::move(state)) { }
        QString introspect(const QString&) const override { return QString(); }
        bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
        {
            const QString member = message.member();
            std::unique_lock<std::mutex> lock(state_->mutex);
            if (member == QLatin1String("Notify")) {
                const QList<QVariant> args = message.arguments();
                if (args.size() != 8)
                    return false;
                Bubble bubble;
                bubble.applicationName = args.at(0).toString();
                bubble.replacesId = args.at(1).toUInt();
                bubble.icon = args.at(2).toString();
                bubble.summary = args.at(3).toString();
                bubble.body = args.at(4).toString();
                bubble.actions = stringList(args.at(5));
                bubble.hints = variantMap(args.at(6));
                bubble.expireTimeout = args.at(7).toInt();
                bubble.id = state_->nextId++;
                state_->bubbles.append(bubble);
                const bool answers = state_->options.answers;
                lock.unlock();
                state_->changed.notify_all();
                if (answers)
                    connection.send(message.createReply(QVariant::fromValue(bubble.id)));
                return true;
            }
            if (member == QLatin1String("GetCapabilities")) {
                ++state_->capabilityQueries;
                const QStringList capabilities = state_->options.capabilities;
                const bool answers = state_->options.answers;
                lock.unlock();
                if (answers)
                    connection.send(message.createReply(QVariant(capabilities)));
                return true;
            }
            if (member == QLatin1String("GetServerInformation")) {
                QDBusMessage reply = message.createReply();
                reply << QStringLiteral("fake") << QStringLiteral("Brivanta tests")
                      << QStringLiteral("1") << QStringLiteral("1.2");
                connection.send(reply);
                return true;
            }
            if (member == QLatin1String("CloseNotification")) {
                connection.send(message.createReply());
                return true;
            }
            return false;
        }

    private:
        static QStringList stringList(const QVariant& value)
        {
            if (value.canConvert<QDBusArgument>())
                return qdbus_cast<QStringList>(value.value<QDBusArgument>());
            return value.toStringList();
        }
        static QVariantMap variantMap(const QVariant& value)
        {
            if (value.canConvert<QDBusArgument>())
                return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
            return value.toMap();
        }

        std::shared_ptr<State> state_;
    };

    // The server's thread: connects, takes the name, then answers until the test ends.
    void run(const QString& address)
    {
        QDBusConnection connection = QDBusConnection::connectToBus(address, connectionName_);
        Server server(state_);
        bool registered = false;
        if (connection.isConnected()
            && connection.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"),
                                                &server)) {
            registered = connection.interface()
                             ->registerService(QStringLiteral("org.freedesktop.Notifications"),
                                               QDBusConnectionInterface::ReplaceExistingService,
                                               QDBusConnectionInterface::DontAllowReplacement)
                             .value()
                == QDBusConnectionInterface::ServiceRegistered;
        }
        {
            std::lock_guard<std::mutex> lock(state_->mutex);
            state_->registered = registered;
            state_->ready = true;
        }
        state_->changed.notify_all();
        QEventLoop loop;
        loop.exec();
        connection.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    }

    static QDBusMessage signal(const QString& name)
    {
        return QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                          QStringLiteral("org.freedesktop.Notifications"), name);
    }

    std::shared_ptr<State> state_;
    QString connectionName_;
    std::unique_ptr<QThread> thread_;
};
