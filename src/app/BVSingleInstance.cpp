#include "app/BVSingleInstance.h"

#include "core/Log.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace {

constexpr char Acknowledgement = '\x06';
constexpr int RetryMs = 50;

} // namespace

BVSingleInstance::BVSingleInstance(QString folder, QObject* parent)
    : QObject(parent),
      folder_(folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)
                               : std::move(folder))
{
}

BVSingleInstance::~BVSingleInstance()
{
    if (server_)
        server_->close();
}

QString BVSingleInstance::socketPath() const
{
    return QDir(folder_).filePath(QStringLiteral("brivanta.socket"));
}

BVSingleInstance::Role
BVSingleInstance::claim(const BVInstanceMessage& handover, QString* error, int waitMs)
{
    QDir().mkpath(folder_);
    lock_ = std::make_unique<QLockFile>(QDir(folder_).filePath(QStringLiteral("brivanta.lock")));
    // Held for the life of the process. The lock file names its owner, so the lock of a process
    // that died (even by kill -9) counts as stale and is taken over; a live owner is never
    // overruled, however long it has run.
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(0)) {
        listen();
        return Role::Primary;
    }
    lock_.reset();
    return handOver(handover, error, waitMs);
}

void BVSingleInstance::listen()
{
    // Holding the lock, any socket file left is a dead instance's.
    const QString path = socketPath();
    QLocalServer::removeServer(path);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(path)) {
        // Still the one instance (the lock says so); later starts just cannot hand over.
        platform::logf("WARNING: Cannot listen for later starts at %s: %s", qUtf8Printable(path),
                       qUtf8Printable(server_->errorString()));
        return;
    }
    connect(server_, &QLocalServer::newConnection, this, &BVSingleInstance::acceptPeers);
}

void BVSingleInstance::acceptPeers()
{
    while (QLocalSocket* peer = server_->nextPendingConnection()) {
        auto reader = std::make_shared<BVInstanceMessageReader>();
        auto* timeout = new QTimer(peer);
        timeout->setSingleShot(true);
        connect(timeout, &QTimer::timeout, peer, &QLocalSocket::abort);
        timeout->start(PeerTimeoutMs);
        connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        connect(peer, &QLocalSocket::readyRead, this, [this, peer, reader] {
            const QByteArray bytes = peer->readAll();
            switch (reader->feed(bytes.constData(), size_t(bytes.size()))) {
            case BVInstanceMessageReader::State::NeedMore:
                return;
            case BVInstanceMessageReader::State::Invalid:
                platform::log(
                    QStringLiteral("WARNING: Ignored a malformed message from a later start"));
                peer->abort();
                return;
            case BVInstanceMessageReader::State::Complete:
                // Out before the message is handled: a handler may end the process.
                peer->write(&Acknowledgement, 1);
                peer->flush();
                peer->disconnectFromServer();
                emit messageReceived(reader->message());
                return;
            }
        });
    }
}

BVSingleInstance::Role
BVSingleInstance::handOver(const BVInstanceMessage& handover, QString* error, int waitMs)
{
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return Role::Failed;
    };
    const std::optional<QByteArray> frame = handover.encoded();
    if (!frame)
        return fail(QStringLiteral("The arguments are too long to hand to the running Brivanta."));
    // The running instance may have taken the lock an instant ago and not listen yet.
    QDeadlineTimer deadline(waitMs);
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(socketPath());
        if (socket.waitForConnected(int(std::max<qint64>(deadline.remainingTime(), 0))))
            break;
        socket.abort();
        if (deadline.hasExpired())
            return fail(QStringLiteral("Brivanta is already running but does not answer."));
        QThread::msleep(ulong(std::clamp<qint64>(deadline.remainingTime(), 1, RetryMs)));
    }
    socket.write(*frame);
    while (socket.bytesToWrite() > 0 && !deadline.hasExpired())
        socket.waitForBytesWritten(int(std::max<qint64>(deadline.remainingTime(), 1)));
    while (socket.bytesAvailable() == 0 && socket.state() == QLocalSocket::ConnectedState
           && !deadline.hasExpired())
        socket.waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 1)));
    char answer = 0;
    if (socket.read(&answer, 1) != 1 || answer != Acknowledgement)
        return fail(QStringLiteral("Brivanta is already running but did not take the request."));
    return Role::HandedOver;
}
