// NXAsyncSocket: an asynchronous TCP socket that either listens (IPv4, IPv6 or both) and hands
// out accepted connections, or is connected and runs tagged, queued reads and writes whose
// results reach the delegate on its queue. All socket work runs on one serial queue per socket.
#pragma once

#include "network/NXAsyncSocketDelegate.h"
#include "network/NXAsyncSocketPreBuffer.h"

#include "core/Error.h"
#include "core/Queue.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <variant>
#include <vector>

class NXAsyncReadPacket;
class NXAsyncWritePacket;
class NXAsyncSpecialPacket;

namespace platform {
class ReadinessSource;
class TimerSource;
class WatchedDescriptor;
} // namespace platform

struct bio_st;
struct ssl_st;
struct ssl_ctx_st;

// Keys and values of the settings map given to NXAsyncSocket::startTLS. An absent boolean key
// leaves the default: the client role verifies the peer's chain against the system's
// authorities (plus those added with NXAsyncSocket::addTrustAnchors) and its host name.
namespace NXTLSSettings {
inline const QString kIsServer = QStringLiteral("kCFStreamSSLIsServer"); // bool
inline const QString kPeerName = QStringLiteral("kCFStreamSSLPeerName"); // text: name to verify
inline const QString kAllowsAnyRoot = QStringLiteral("kCFStreamSSLAllowsAnyRoot");
inline const QString kAllowsExpiredRoots = QStringLiteral("kCFStreamSSLAllowsExpiredRoots");
inline const QString kValidatesCertificateChain =
    QStringLiteral("kCFStreamSSLValidatesCertificateChain");
inline const QString kAllowsExpiredCertificates =
    QStringLiteral("kCFStreamSSLAllowsExpiredCertificates");
// A list of PEM byte blocks: the identity (private key and its certificate), then the chain.
inline const QString kCertificates = QStringLiteral("kCFStreamSSLCertificates");
// One of the level texts below; other texts change nothing.
inline const QString kLevel = QStringLiteral("kCFStreamSSLLevel");
// A list of IANA cipher-suite numbers (unsigned 16-bit).
inline const QString kCipherSuites = QStringLiteral("NXAsyncSocketSSLCipherSuites");
// Diffie-Hellman parameters, DER or PEM encoded (server role).
inline const QString kDiffieHellmanParameters =
    QStringLiteral("NXAsyncSocketSSLDiffieHellmanParameters");

inline const QString kLevelSSLv2 = QStringLiteral("kCFStreamSocketSecurityLevelSSLv2");
inline const QString kLevelSSLv3 = QStringLiteral("kCFStreamSocketSecurityLevelSSLv3");
inline const QString kLevelTLSv1 = QStringLiteral("kCFStreamSocketSecurityLevelTLSv1");
inline const QString kLevelNegotiated =
    QStringLiteral("kCFStreamSocketSecurityLevelNegotiatedSSL");
} // namespace NXTLSSettings

class NXAsyncSocket : public std::enable_shared_from_this<NXAsyncSocket> {
public:
    // State bits of flags().
    enum Flag : uint32_t {
        kSocketStarted = 0x1,
        kConnected = 0x2,
        kForbidReadsWrites = 0x4,
        kReadsPaused = 0x8,
        kWritesPaused = 0x10,
        kDisconnectAfterReads = 0x20,
        kDisconnectAfterWrites = 0x40,
        kSocketCanAcceptBytes = 0x80,
        kReadSourceSuspended = 0x100,
        kWriteSourceSuspended = 0x200,
        kQueuedTLS = 0x400,
        kStartingReadTLS = 0x800,
        kStartingWriteTLS = 0x1000,
        kSocketSecure = 0x2000,
        kSocketHasReadEOF = 0x4000,
        kReadStreamClosed = 0x8000,
        kReadLengthUnmeasured = 0x10000, // the read count is a guess, see readsWithoutMeasuring
        kWriteDeadlineDeferred = 0x20000, // the starting write's time-out begins if it waits
        kNoDelay = 0x40000, // TCP_NODELAY is on for the descriptors, see enableNoDelay
    };
    // Configuration bits.
    enum Config : uint16_t {
        kIPv4Disabled = 0x1,
        kIPv6Disabled = 0x2,
        kPreferIPv6 = 0x4,
        kAllowHalfDuplexConnection = 0x8,
    };
    // Error codes of the domain "NXAsyncSocketErrorDomain".
    enum ErrorCode {
        NoError = 0,
        BadConfigError = 1,
        BadParamError = 2,
        ConnectTimeoutError = 3,
        ReadTimeoutError = 4,
        WriteTimeoutError = 5,
        ReadMaxedOutError = 6,
        ClosedError = 7,
        OtherError = 8,
    };
    static const QString& errorDomain();
    // Status codes of TLS failures (the code of an sslError).
    enum SSLStatus {
        SSLProtocolError = -9800,
        SSLWouldBlock = -9803,
        SSLClosedGraceful = -9805,
        SSLClosedAbort = -9806,
        SSLCertificateChainInvalid = -9807,
        SSLUnknownRootCertificate = -9812,
        SSLCertificateExpired = -9814,
        SSLHostNameMismatch = -9843,
    };

    // `delegate` is held weakly; `delegateQueue` and `socketQueue` strongly. A null socket queue
    // gives the socket a new serial queue "NXAsyncSocket"; a concurrent one is refused (a new
    // serial queue is used).
    static std::shared_ptr<NXAsyncSocket> create(
        std::weak_ptr<NXAsyncSocketDelegate> delegate = {},
        std::shared_ptr<platform::Queue> delegateQueue = nullptr,
        std::shared_ptr<platform::Queue> socketQueue = nullptr);
    // Closes without a disconnect callback.
    ~NXAsyncSocket();
    NXAsyncSocket(const NXAsyncSocket&) = delete;
    NXAsyncSocket& operator=(const NXAsyncSocket&) = delete;

    // Delegate and queue (asynchronous setters; the synchronously... forms wait).
    std::shared_ptr<NXAsyncSocketDelegate> delegate() const;
    std::shared_ptr<platform::Queue> delegateQueue() const;
    void getDelegate(std::shared_ptr<NXAsyncSocketDelegate>* delegate,
                     std::shared_ptr<platform::Queue>* delegateQueue) const;
    void setDelegate(std::weak_ptr<NXAsyncSocketDelegate> delegate);
    void synchronouslySetDelegate(std::weak_ptr<NXAsyncSocketDelegate> delegate);
    void setDelegateQueue(std::shared_ptr<platform::Queue> queue);
    void synchronouslySetDelegateQueue(std::shared_ptr<platform::Queue> queue);
    void setDelegate(std::weak_ptr<NXAsyncSocketDelegate> delegate,
                     std::shared_ptr<platform::Queue> queue);
    void synchronouslySetDelegate(std::weak_ptr<NXAsyncSocketDelegate> delegate,
                                  std::shared_ptr<platform::Queue> queue);

    // Configuration.
    bool isIPv4Enabled() const;
    void setIPv4Enabled(bool flag);
    bool isIPv6Enabled() const;
    void setIPv6Enabled(bool flag);
    bool isIPv4PreferredOverIPv6() const;
    void setPreferIPv4OverIPv6(bool flag);
    bool autoDisconnectOnClosedReadStream() const;
    void setAutoDisconnectOnClosedReadStream(bool flag);
    std::shared_ptr<void> userData() const;
    void setUserData(std::shared_ptr<void> data);

    // Listening. `interface`: a name ("eth0"), a numeric IPv4 address, "localhost" or "loopback",
    // optionally followed by ":port"; null for every interface. Answers false with `error` set.
    bool acceptOnPort(uint16_t port, platform::Error* error = nullptr);
    bool acceptOnInterface(const QString& interface, uint16_t port,
                           platform::Error* error = nullptr);

    // Connecting outward. `host` is a name or a numeric address ("localhost" and "loopback" need
    // no resolver); `interface` is as for acceptOnInterface (null: any); a negative time-out means
    // none. Answers false with `error` set when the attempt could not begin; success then comes
    // through didConnectToHost, a later failure through socketDidDisconnect.
    bool connectToHost(const QString& host, uint16_t port, platform::Error* error = nullptr);
    bool connectToHost(const QString& host, uint16_t port, double timeout,
                       platform::Error* error = nullptr);
    bool connectToHost(const QString& host, uint16_t port, const QString& interface,
                       double timeout, platform::Error* error = nullptr);
    // `address` is a sockaddr_in (16 bytes) or sockaddr_in6 (28 bytes) byte block.
    bool connectToAddress(const QByteArray& address, platform::Error* error = nullptr);
    bool connectToAddress(const QByteArray& address, double timeout,
                          platform::Error* error = nullptr);
    bool connectToAddress(const QByteArray& address, const QString& interface, double timeout,
                          platform::Error* error = nullptr);

    // Name resolution: answers 0 and fills the first IPv4 and the first IPv6 socket address with
    // `port` (either may stay empty), or a resolver error code (EAI_...). Runs on the global
    // queue and may block.
    using Resolver = std::function<int(const QString& host, uint16_t port, QByteArray* address4,
                                       QByteArray* address6)>;
    // Replaces the system resolver (tests); null restores it.
    static void setResolver(Resolver resolver);

    // Extra certificate authorities trusted by the client role beside the system's (PEM, one or
    // more certificates). The file named by BRIVANTA_EXTRA_CA_FILE is added once, on first use.
    // Answer false, adding nothing, when no certificate could be read.
    static bool addTrustAnchors(const QByteArray& pem);
    static bool addTrustAnchorsFromFile(const QString& path);

    // Reads: the result arrives through didReadData with the tag. A negative time-out means none.
    // A caller's buffer is held and written from `offset`; maxLength 0 means no limit.
    void readDataWithTimeout(double timeout, long tag);
    void readDataWithTimeout(double timeout, std::shared_ptr<QByteArray> buffer, uint64_t offset,
                             long tag);
    void readDataWithTimeout(double timeout, std::shared_ptr<QByteArray> buffer, uint64_t offset,
                             uint64_t maxLength, long tag);
    void readDataToLength(uint64_t length, double timeout, long tag);
    void readDataToLength(uint64_t length, double timeout, std::shared_ptr<QByteArray> buffer,
                          uint64_t offset, long tag);
    void readDataToData(const QByteArray& data, double timeout, long tag);
    void readDataToData(const QByteArray& data, double timeout, std::shared_ptr<QByteArray> buffer,
                        uint64_t offset, long tag);
    void readDataToData(const QByteArray& data, double timeout, uint64_t maxLength, long tag);
    void readDataToData(const QByteArray& data, double timeout, std::shared_ptr<QByteArray> buffer,
                        uint64_t offset, uint64_t maxLength, long tag);

    // As readDataToData, but a read that reaches `maxLength` (> 0) without the terminator
    // completes with those bytes instead of failing, so that the caller can still answer the
    // peer; the missing terminator at the end tells it so. The bytes are read straight into
    // their own storage, which has the room of a whole read (a few KiB): a reader that keeps
    // them for long copies them, one done with them gives the storage back to the thread's
    // spares (platform::SpareBytes) for the next read.
    void readDataToDataOrMaximum(const QByteArray& data, double timeout, uint64_t maxLength,
                                 long tag);

    // Writes `data` (empty data is ignored); didWriteDataWithTag reports completion.
    void writeData(const QByteArray& data, double timeout, long tag);
    // The same with a buffer the caller gives up (kept for reuse once written).
    void writeData(QByteArray&& data, double timeout, long tag);

    // TLS: queued on both sides after the reads and writes before it.
    void startTLS(const QVariantMap& settings);

    // Closes (no error) when started: at once on the socket queue or from a thread outside the
    // I/O pool; from another queue's block as the next block queued on the socket queue, without
    // waiting for it.
    void disconnect();
    // Ends the sending direction of a plain connection once no write is pending (the peer reads
    // the end of the stream); reads go on. Does nothing on a TLS connection.
    void closeWriteStream();
    // Forbid further reads and writes and close once the named queues drain.
    void disconnectAfterReading();
    void disconnectAfterWriting();
    void disconnectAfterReadingAndWriting();

    // State and addresses. Called off the socket queue these hop onto it synchronously.
    bool isDisconnected() const;
    bool isConnected() const;
    QString connectedHost() const; // null when none
    uint16_t connectedPort() const;
    QString localHost() const;
    uint16_t localPort() const;
    QByteArray connectedAddress() const;
    QByteArray localAddress() const;
    bool isIPv4() const;
    bool isIPv6() const;
    bool isSecure() const;
    // For use on the socket queue only (no hop).
    QString connectedHost4() const;
    QString connectedHost6() const;
    uint16_t connectedPort4() const;
    uint16_t connectedPort6() const;
    QString localHost4() const;
    QString localHost6() const;
    uint16_t localPort4() const;
    uint16_t localPort6() const;

    // Progress of the current read or write: NaN with tag, done and total 0 when none.
    float progressOfReadReturningTag(long* tag, uint64_t* done, uint64_t* total) const;
    float progressOfWriteReturningTag(long* tag, uint64_t* done, uint64_t* total) const;

    bool usingCFStreamForTLS() const { return false; }
    bool usingSecureTransportForTLS() const { return true; }

    // Code running on `queue` (a target of the socket queue) counts as on the socket queue.
    void markSocketQueueTargetQueue(platform::Queue& queue);
    void unmarkSocketQueueTargetQueue(platform::Queue& queue);
    // Runs `block` on the socket queue (directly when there, else synchronously).
    void performBlock(const std::function<void()>& block);
    // Turns TCP's delay of small segments off for the socket's descriptors (synchronously, on
    // the socket queue), unless it is off already. A listening socket passes the setting on to
    // the sockets it accepts from then on, as the kernel copies it to them: they need no call of
    // their own. Ends with the descriptors when the socket closes.
    void enableNoDelay();
    // setDelegate(delegate, queue) and enableNoDelay() in one turn of the socket queue, ahead of
    // any read or write queued after it: what a connection does first with a socket it was
    // handed.
    void setDelegateEnablingNoDelay(std::weak_ptr<NXAsyncSocketDelegate> delegate,
                                    std::shared_ptr<platform::Queue> queue);
    // Descriptors; -1 off the socket queue.
    int socketFD() const;
    int socket4FD() const;
    int socket6FD() const;

    const std::shared_ptr<platform::Queue>& socketQueue() const { return socketQueue_; }
    bool isOnSocketQueue() const;

    // Errors of the table.
    static platform::Error badConfigError(const QString& message);
    static platform::Error badParamError(const QString& message);
    static platform::Error connectTimeoutError();
    static platform::Error readTimeoutError();
    static platform::Error writeTimeoutError();
    static platform::Error readMaxedOutError();
    static platform::Error connectionClosedError();
    static platform::Error otherError(const QString& message);
    static platform::Error gaiError(int code);
    static platform::Error errnoErrorWithReason(const QString& reason);
    static platform::Error errnoError();
    // A TLS failure (domain "kCFStreamErrorDomainSSL"); `detail`, OpenSSL's own text, becomes the
    // recovery suggestion.
    static platform::Error sslError(int status, const QString& detail = QString());

    // Class utilities over socket addresses (sockaddr_in / sockaddr_in6 byte blocks).
    static QString hostFromSockaddr4(const void* address);
    static QString hostFromSockaddr6(const void* address);
    static uint16_t portFromSockaddr4(const void* address);
    static uint16_t portFromSockaddr6(const void* address);
    static bool getHost(QString* host, uint16_t* port, const QByteArray& address);
    static QString hostFromAddress(const QByteArray& address);
    static uint16_t portFromAddress(const QByteArray& address);
    static QByteArray CRLFData();
    static QByteArray CRData();
    static QByteArray LFData();
    static QByteArray ZeroData();

    // Resolves an interface text and a port into IPv4 and IPv6 socket addresses (each may stay
    // empty).
    static void getInterfaceAddress(QByteArray* address4, QByteArray* address6,
                                    const QString& interfaceDescription, uint16_t port);

    // Test hook: how long accepting pauses after the process ran out of descriptors (seconds).
    static void setAcceptRetryDelay(double seconds);

private:
    using Packet = std::variant<std::shared_ptr<NXAsyncReadPacket>,
                                std::shared_ptr<NXAsyncWritePacket>,
                                std::shared_ptr<NXAsyncSpecialPacket>>;
    enum class AcceptResult { Accepted, Again, Failed };

    NXAsyncSocket(std::weak_ptr<NXAsyncSocketDelegate> delegate,
                  std::shared_ptr<platform::Queue> delegateQueue,
                  std::shared_ptr<platform::Queue> socketQueue);

    // Runs `block` at once on the socket queue, else synchronously on it.
    void onSocketQueueSync(const platform::Block& block) const;
    void queueRead(std::shared_ptr<NXAsyncReadPacket> packet);
    // Make `packet` the current read or write and start it (the queue's front, or a packet
    // that found the queue empty and nothing current: it skips the queue).
    void startRead(Packet packet);
    void startWrite(Packet packet);
    template<class Call>
    void notifyDelegate(Call call);

    int createListenSocket(const QByteArray& address, platform::Error* error);
    void setupAcceptSource(int fd, bool isIPv4);
    AcceptResult doAccept(int listenFD);
    void pauseAccepting();
    // `descriptor`: the registration the connect already made for `fd`, or null.
    void setupReadAndWriteSourcesForNewlyConnectedSocket(
        int fd, std::shared_ptr<platform::WatchedDescriptor> descriptor = nullptr);
    void makeWriteSource();
    void suspendReadSource();
    void resumeReadSource();
    void suspendWriteSource();
    void resumeWriteSource();

    void maybeDequeueRead();
    // Whether a readable event may read without asking the kernel for the count first: a
    // plain, connected socket with a data read waiting.
    bool readsWithoutMeasuring() const;
    // How much such a read asks for (the pre-buffer's first size).
    static constexpr uint64_t kUnmeasuredReadLength = 4096;
    void doReadData();
    NXAsyncReadPacket* currentReadPacket() const; // null when the current read is none or TLS
    void doReadEOF();
    void completeCurrentRead();
    void endCurrentRead();
    // Waits for the next readable event; an empty pre-buffer gives its storage back meanwhile.
    void waitForReadableBytes();
    void setupReadTimerWithTimeout(double timeout);
    void doReadTimeout();
    void doReadTimeoutWithExtension(double extension);

    void maybeDequeueWrite();
    void doWriteData();
    NXAsyncWritePacket* currentWritePacket() const; // null when the current write is none or TLS
    void completeCurrentWrite();
    void endCurrentWrite();
    void setupWriteTimerWithTimeout(double timeout);
    void doWriteTimeout();
    void doWriteTimeoutWithExtension(double extension);

    // Time-outs of both directions: a deadline per packet, the delegate's question, its answer.
    // One process-wide list with one timer holds the sockets' wake-ups in time order. A
    // direction keeps its entry across packets; it is moved only when it would come after the
    // new deadline, and a wake-up before the deadline enters the rest, so that a packet costs
    // no timer operation of its own and an idle socket holds no timer.
    class DeadlineList;
    struct Deadline {
        Deadline(NXAsyncSocket* owner, bool forReads)
            : socket(owner)
            , read(forReads)
        {
        }
        NXAsyncSocket* socket;
        bool read;
        bool active = false;
        bool entered = false; // entered since it last left (socket queue only)
        bool listed = false; // guarded by the list, as are armedFor and place
        uint32_t place = 0;  // its index in the list's heap while listed
        std::chrono::steady_clock::time_point due; // of the current packet
        std::chrono::steady_clock::time_point armedFor; // of the entry in the list
        // The time it was entered for (socket queue only): while listed, the same as armedFor.
        std::chrono::steady_clock::time_point enteredFor;
    };
    void startDeadline(bool read, double timeout);
    void armDeadline(bool read);
    void deadlineFired(bool read);
    void cancelDeadline(Deadline& deadline);
    void askTimeoutExtension(bool read);
    void applyTimeoutExtension(bool read, double extension);

    void maybeClose();
    void closeWithError(const platform::Error& error);
    void closeSocket(const platform::Error& error, bool notify);
    // Whether a close has left nothing that the members' own destruction does not end (kept
    // beside closeSocket: it lists what that resets).
    bool isClosed() const;
    // enableNoDelay's work, on the socket queue.
    void applyNoDelay();
    void endConnectTimeout();

    // Connecting steps, on the socket queue.
    bool preConnectWithInterface(const QString& interface, platform::Error* error);
    void lookupDidSucceed(int index, const QByteArray& address4, const QByteArray& address6);
    void lookupDidFail(int index, const platform::Error& error);
    bool connectWithAddress(const QByteArray& address4, const QByteArray& address6,
                            platform::Error* error);
    void didConnect(int index);
    void didNotConnect(int index, const platform::Error& error);
    void startConnectTimeout(double timeout);
    void doConnectTimeout();

    // TLS steps (secure sockets only).
    void maybeStartTLS();
    void startSSL();
    // Applies the settings to the new TLS connection; a null string on success, else the message
    // to close with.
    QString applySSLSettings(const QVariantMap& settings);
    void continueSSLHandshake();
    void flushSSLBuffers();
    uint64_t sslBufferedBytes() const;
    // Reads or writes through the TLS layer: bytes moved, 0 with `waiting` set, or -1 with `error`.
    int64_t sslRead(uint8_t* buffer, uint64_t length, bool* waiting, platform::Error* error);
    int64_t sslWrite(const uint8_t* buffer, uint64_t length, bool* waiting,
                     platform::Error* error);
    void closeSSL();
    // The status of a failed TLS call's result, with OpenSSL's text for it in `detail`.
    int sslStatus(int result, QString* detail);
    // The raw input and output of the TLS engine: bytes moved in `length`, and a status (0, or
    // would-block, or closed-abort).
    int sslReadWithBuffer(uint8_t* buffer, size_t* length);
    int sslWriteWithBuffer(const uint8_t* buffer, size_t* length);
    static int sslBioRead(bio_st* bio, char* buffer, int length);
    static int sslBioWrite(bio_st* bio, const char* buffer, int length);

    int connectedFD() const { return socket4FD_ != -1 ? socket4FD_ : socket6FD_; }

    uint32_t flags_ = 0;
    uint16_t config_ = 0;
    std::weak_ptr<NXAsyncSocketDelegate> delegate_;
    std::shared_ptr<platform::Queue> delegateQueue_;
    int socket4FD_ = -1;
    int socket6FD_ = -1;
    int connectIndex_ = 0;
    int sslErrCode_ = 0;
    std::shared_ptr<platform::Queue> socketQueue_;
    std::shared_ptr<platform::ReadinessSource> readSource_;
    std::shared_ptr<platform::ReadinessSource> writeSource_; // made on first need
    std::shared_ptr<platform::WatchedDescriptor> connectedDescriptor_; // for the write source
    Deadline readDeadline_{this, true};
    Deadline writeDeadline_{this, false};
    // Few packets wait at a time; a vector holds no storage while none does.
    std::vector<Packet> readQueue_;
    std::vector<Packet> writeQueue_;
    Packet currentRead_;
    Packet currentWrite_;
    bool hasCurrentRead_ = false;
    bool hasCurrentWrite_ = false;
    uint64_t socketFDBytesAvailable_ = 0;
    NXAsyncSocketPreBuffer preBuffer_{4096};
    // What only a listening, connecting or secure socket uses, made on first need: an accepted
    // plain connection, the common idle case, holds none of it.
    struct Extras {
        std::shared_ptr<platform::ReadinessSource> accept4Source_;
        std::shared_ptr<platform::ReadinessSource> accept6Source_;
        std::shared_ptr<platform::TimerSource> acceptRetryTimer_;
        std::shared_ptr<platform::TimerSource> connectTimer_;
        QByteArray connectInterface4_;
        QByteArray connectInterface6_;
        QString connectHost_; // the host connected to, for certificate checks
        std::shared_ptr<platform::WatchedDescriptor> connectDescriptor_;
        std::shared_ptr<platform::ReadinessSource> connectSource_;
        std::shared_ptr<bool> connectSourceOwnsFD_;
        NXAsyncSocketPreBuffer sslPreBuffer_{0};
        uint64_t sslWriteCachedLength_ = 0;
        ssl_ctx_st* sslContextFactory_ = nullptr;
        ssl_st* sslContext_ = nullptr;
        bool sslTransportClosed_ = false; // the engine's raw input ended or failed
        bool sslFailed_ = false;          // a fatal TLS failure: no closing message is sent
        bool sslClosing_ = false;         // closing: the engine's output goes straight out
        std::shared_ptr<void> userData_;
    };
    Extras& extras();
    std::unique_ptr<Extras> extras_;
    // Its address is the queue-specific key that marks the queues given to
    // markSocketQueueTargetQueue (the socket queue itself is known by its pointer).
    const char isOnSocketQueueOrTargetQueueKey_ = 0;
    std::atomic<bool> markedTargetQueues_ {false}; // ever marked one: look the key up as well

    bool configBitClear(uint16_t bit) const;
    void setConfigBit(uint16_t bit, bool set);
};

template<class Call>
inline void NXAsyncSocket::notifyDelegate(Call call)
{
    if (!delegateQueue_)
        return;
    std::shared_ptr<NXAsyncSocketDelegate> delegate = delegate_.lock();
    if (!delegate)
        return;
    // Socket code never waits for the delegate queue, so the call may follow on this thread.
    // (The owners move into the block: no count goes up and down again per call.)
    delegateQueue_->asyncContinuation(
        [self = shared_from_this(), delegate = std::move(delegate), call = std::move(call)] {
            call(*delegate, self.get());
        });
}
