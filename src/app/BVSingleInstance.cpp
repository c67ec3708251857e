#include "app/BVSingleInstance.h"

#include "core/Log.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>

// Plain Unix sockets rather than Qt's local sockets: the network module they live in (and the
// libraries under it) would otherwise be loaded and relocated at every start for this alone.

namespace {

constexpr char Acknowledgement = '\x06';
constexpr int RetryMs = 50;

// The socket address of `path`; false when the path does not fit.
bool socketAddress(const QString& path, sockaddr_un* address)
{
    const QByteArray bytes = QFile::encodeName(path);
    *address = {};
    address->sun_family = AF_UNIX;
    if (size_t(bytes.size()) >= sizeof address->sun_path)
        return false;
    std::memcpy(address->sun_path, bytes.constData(), size_t(bytes.size()));
    return true;
}

int remainingMs(const QDeadlineTimer& deadline)
{
    return int(std::clamp<qint64>(deadline.remainingTime(), 0, 60'000));
}

// Waits until `fd` is ready for `events` or the deadline passes.
bool waitFor(int fd, short events, const QDeadlineTimer& deadline)
{
    for (;;) {
        pollfd entry {fd, events, 0};
        const int ready = ::poll(&entry, 1, remainingMs(deadline));
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

// After a call on the non-blocking `fd` that moved nothing (errno set): whether to call again,
// because it was interrupted or the socket became ready for `events` before the deadline.
bool callAgain(int fd, short events, const QDeadlineTimer& deadline)
{
    if (errno == EINTR)
        return true;
    return (errno == EAGAIN || errno == EWOULDBLOCK) && !deadline.hasExpired()
        && waitFor(fd, events, deadline);
}

// Names the owner in the lock file as earlier Brivantas (through Qt's lock file) read it: process
// id, program name, host name. One of those started while this one runs then sees a live owner
// and hands over, and once this one is gone takes the lock over.
void writeOwner(int fd)
{
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    const QByteArray owner = QByteArray::number(qint64(::getpid())) + '\n'
        + QFile::encodeName(QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")))
                                .fileName())
        + '\n' + QByteArray(host) + '\n';
    // Written over the last owner, and cut only where that was longer: cutting the file to
    // nothing while the last owner's text was not yet on disk made the file system write it out
    // first, a wait for the disk on the main thread at nearly every start.
    if (::pwrite(fd, owner.constData(), size_t(owner.size()), 0) != ssize_t(owner.size()))
        return;
    struct stat written {};
    if (::fstat(fd, &written) == 0 && written.st_size > owner.size())
        (void)!::ftruncate(fd, owner.size());
}

} // namespace

// One connected later start: reads its frame, answers, and is gone. Dropped after PeerTimeoutMs
// however far it got, so a silent or slow peer cannot hold the instance.
class BVSingleInstance::Peer : public QObject {
public:
    Peer(int fd, BVSingleInstance* instance) : QObject(instance), fd_(fd), instance_(instance)
    {
        notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, &Peer::read);
        auto* timeout = new QTimer(this);
        timeout->setSingleShot(true);
        connect(timeout, &QTimer::timeout, this, &Peer::close);
        timeout->start(PeerTimeoutMs);
    }

    ~Peer() override
    {
        if (fd_ >= 0)
            ::close(fd_);
    }

private:
    void read()
    {
        char buffer[4096];
        while (fd_ >= 0) {
            const ssize_t got = ::read(fd_, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            if (got <= 0) {
                close(); // gone before its frame was complete
                return;
            }
            switch (reader_.feed(buffer, size_t(got))) {
            case BVInstanceMessageReader::State::NeedMore:
                continue;
            case BVInstanceMessageReader::State::Invalid:
                platform::log(
                    QStringLiteral("WARNING: Ignored a malformed message from a later start"));
                close();
                return;
            case BVInstanceMessageReader::State::Complete:
                // Out before the message is handled: a handler may end the process.
                (void)::send(fd_, &Acknowledgement, 1, MSG_NOSIGNAL);
                close();
                emit instance_->messageReceived(reader_.message());
                return;
            }
        }
    }

    void close()
    {
        if (fd_ < 0)
            return;
        notifier_->setEnabled(false);
        ::close(fd_);
        fd_ = -1;
        deleteLater();
    }

    int fd_;
    BVSingleInstance* instance_;
    QSocketNotifier* notifier_ = nullptr;
    BVInstanceMessageReader reader_;
};

BVSingleInstance::BVSingleInstance(QString folder, QObject* parent)
    : QObject(parent),
      folder_(folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)
                               : std::move(folder))
{
}

BVSingleInstance::~BVSingleInstance()
{
    if (server_ >= 0) {
        delete serverNotifier_;
        ::close(server_);
        // Still holding the lock: the socket file is ours to take away.
        ::unlink(QFile::encodeName(socketPath()).constData());
    }
    // The lock file stays: taken away, a start that opened it an instant before could lock it
    // while another start made and locked a new one.
    if (lock_ >= 0)
        ::close(lock_);
}

QString BVSingleInstance::socketPath() const
{
    return QDir(folder_).filePath(QStringLiteral("brivanta.socket"));
}

BVSingleInstance::Role
BVSingleInstance::claim(const BVInstanceMessage& handover, QString* error, int waitMs)
{
    QDir().mkpath(folder_);
    // Held for the life of the process. The kernel lets go of it when the process ends, however
    // it ends (even by kill -9), so a dead instance's lock is simply taken over; a live owner is
    // never overruled, however long it has run. Nothing is synced to disk: the lock is the open
    // file, not what it holds.
    const QByteArray path
        = QFile::encodeName(QDir(folder_).filePath(QStringLiteral("brivanta.lock")));
    lock_ = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (lock_ >= 0) {
        int locked;
        do
            locked = ::flock(lock_, LOCK_EX | LOCK_NB);
        while (locked != 0 && errno == EINTR);
        if (locked == 0) {
            writeOwner(lock_);
            listen();
            return Role::Primary;
        }
        ::close(lock_);
        lock_ = -1;
    }
    return handOver(handover, error, waitMs);
}

void BVSingleInstance::listen()
{
    // Holding the lock, any socket file left is a dead instance's.
    const QString path = socketPath();
    const auto warn = [&path](const char* why) {
        // Still the one instance (the lock says so); later starts just cannot hand over.
        platform::logf("WARNING: Cannot listen for later starts at %s: %s", qUtf8Printable(path),
                       why);
    };
    sockaddr_un address;
    if (!socketAddress(path, &address))
        return warn("The path is too long");
    ::unlink(address.sun_path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return warn(std::strerror(errno));
    // User-only (the folder is too): no other user may hand this instance anything.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || ::chmod(address.sun_path, S_IRUSR | S_IWUSR) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        const int failure = errno;
        ::close(fd);
        return warn(std::strerror(failure));
    }
    server_ = fd;
    serverNotifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(serverNotifier_, &QSocketNotifier::activated, this, &BVSingleInstance::acceptPeers);
}

void BVSingleInstance::acceptPeers()
{
    for (;;) {
        const int peer = ::accept4(server_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (peer < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return; // EAGAIN: all taken; anything else: try again at the next readiness
        }
        new Peer(peer, this);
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
    sockaddr_un address;
    if (!socketAddress(socketPath(), &address))
        return fail(QStringLiteral("Brivanta is already running but does not answer."));
    // The running instance may have taken the lock an instant ago and not listen yet.
    QDeadlineTimer deadline(waitMs);
    int fd = -1;
    for (;;) {
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd >= 0
            && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            break;
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        if (deadline.hasExpired())
            return fail(QStringLiteral("Brivanta is already running but does not answer."));
        QThread::msleep(ulong(std::clamp<qint64>(deadline.remainingTime(), 1, RetryMs)));
    }
    const auto notTaken = [&] {
        ::close(fd);
        return fail(QStringLiteral("Brivanta is already running but did not take the request."));
    };
    qsizetype written = 0;
    while (written < frame->size()) {
        const ssize_t sent = ::send(fd, frame->constData() + written,
                                    size_t(frame->size() - written), MSG_NOSIGNAL);
        if (sent > 0) {
            written += sent;
            continue;
        }
        if (sent < 0 && callAgain(fd, POLLOUT, deadline))
            continue;
        return notTaken();
    }
    char answer = 0;
    for (;;) {
        const ssize_t got = ::read(fd, &answer, 1);
        if (got == 1)
            break;
        if (got < 0 && callAgain(fd, POLLIN, deadline))
            continue;
        return notTaken();
    }
    if (answer != Acknowledgement)
        return notTaken();
    ::close(fd);
    return Role::HandedOver;
}
