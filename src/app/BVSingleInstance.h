// BVSingleInstance: keeps one Brivanta per user. The first start holds a lock file and listens on
// a user-only local socket in the runtime folder; a later start hands its message to it and is
// told to exit. Settled before the database opens.
#pragma once

#include "app/BVInstanceMessage.h"

#include <QObject>
#include <QString>

#include <memory>

class QSocketNotifier;

class BVSingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Role {
        Primary, // this process is the instance; messages arrive through messageReceived
        HandedOver, // another instance took the message; this process should exit 0
        Failed // another instance holds the lock but took no message (see claim's error)
    };

    // `folder` holds the lock file and the socket; empty means the user's runtime folder
    // (XDG_RUNTIME_DIR, which only the user may enter).
    explicit BVSingleInstance(QString folder = QString(), QObject* parent = nullptr);
    ~BVSingleInstance() override;

    // Settles who runs. `handover` is sent when another instance runs. `waitMs` bounds how long a
    // start waits for a running instance that is itself still starting or busy. On Failed,
    // *error (when not null) says why, in a line fit for the user.
    Role claim(const BVInstanceMessage& handover, QString* error = nullptr, int waitMs = 5000);

    QString socketPath() const;

    // How long a connected peer may take to send its frame before it is dropped.
    static constexpr int PeerTimeoutMs = 5000;

signals:
    // A later start's message, on the thread that called claim().
    void messageReceived(const BVInstanceMessage& message);

private:
    class Peer;

    Role handOver(const BVInstanceMessage& handover, QString* error, int waitMs);
    void listen();
    void acceptPeers();

    QString folder_;
    // The lock file, held with flock for the life of the process, or -1.
    int lock_ = -1;
    // The listening Unix socket (user-only), or -1.
    int server_ = -1;
    QSocketNotifier* serverNotifier_ = nullptr;
};
