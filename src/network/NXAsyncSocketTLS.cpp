// The TLS steps of NXAsyncSocket over OpenSSL: one SSL object per socket in the client or server
// role, whose raw input and output go through a BIO that calls the socket's engine read and write
// functions, so the socket's own queues, sources and pre-buffers carry the encrypted bytes.
#include "network/NXAsyncSocket.h"

#include "core/ReadinessSource.h"

#include "network/NXAsyncSpecialPacket.h"

#include <QFile>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "network/NXOpenSSLLibrary.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// Every path into OpenSSL starts here: the library is opened and initialised on the first TLS
// connection or certificate, not at every start of the program.
bool openSSLAvailable()
{
    return NXOpenSSLLibrary::get().available;
}

// The largest plaintext chunk handed to the engine in one write.
constexpr uint64_t kMaxSSLWriteChunk = 32768;

// What the settings relax in the client's certificate checks.
struct VerifyPolicy {
    // Covers the five errors in isUnknownRootError, so a lone self-signed peer certificate passes
    // as well as a chain that ends at an unknown authority.
    bool allowsAnyRoot = false;
    bool allowsExpiredRoots = false;
    // Also decides for an expired intermediate, and both expiry settings cover certificates that
    // are not valid yet.
    bool allowsExpiredCertificates = false;
};

// The slot under which an SSL object carries its VerifyPolicy. It is reserved once for the whole
// process and has no free function, which is why closeSSL has to delete the policy itself.
int policyIndex()
{
    static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

// Shared by verifyCallback, which may forgive these errors, and sslStatus, which turns them into
// SSLUnknownRootCertificate; a code added here changes both.
bool isUnknownRootError(int error)
{
    switch (error) {
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        return true;
    default:
        return false;
    }
}

bool isExpiryError(int error)
{
    return error == X509_V_ERR_CERT_HAS_EXPIRED || error == X509_V_ERR_CERT_NOT_YET_VALID;
}

// OpenSSL calls this for each check on the chain, and a return of 1 lets the verification go on to
// the next one. An expired certificate under an unknown root therefore needs both exceptions, each
// judged in its own call. Errors outside the two groups, a wrong host name among them, end the
// handshake.
int verifyCallback(int ok, X509_STORE_CTX* store)
{
    if (ok)
        return 1;
    auto* ssl = static_cast<SSL*>(
        X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    const auto* policy =
        ssl ? static_cast<const VerifyPolicy*>(SSL_get_ex_data(ssl, policyIndex())) : nullptr;
    // Without a policy nothing can be forgiven, so the error stands.
    if (!policy)
        return 0;
    const int error = X509_STORE_CTX_get_error(store);
    if (isUnknownRootError(error))
        return policy->allowsAnyRoot ? 1 : 0;
    if (isExpiryError(error)) {
        X509* certificate = X509_STORE_CTX_get_current_cert(store);
        // Depth 0 is the peer's own certificate, and a root is one that issued itself. In a chain
        // of peer 0, intermediate 1 and root 2, an expired root asks allowsExpiredRoots while the
        // other two ask allowsExpiredCertificates. A self-signed certificate at depth 0 counts as
        // the peer's, not as a root.
        const bool isRoot = X509_STORE_CTX_get_error_depth(store) > 0 && certificate
                            && X509_check_issued(certificate, certificate) == X509_V_OK;
        return (isRoot ? policy->allowsExpiredRoots : policy->allowsExpiredCertificates) ? 1 : 0;
    }
    return 0;
}

// Extra authorities trusted beside the system's.
std::mutex anchorsMutex;
// Hold anchorsMutex while using the list. It owns one reference to each certificate and never
// gives it up.
std::vector<X509*>& anchors()
{
    // Never destroyed: sockets may still verify peers while the process exits.
    static auto* list = new std::vector<X509*>;
    return *list;
}

// The variable is read at the first client connection that validates its peer; a later change to
// it has no effect. The file's loading locks anchorsMutex, so this must not be called with that
// mutex held.
void addEnvironmentAnchorsOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const QByteArray path = qgetenv("BRIVANTA_EXTRA_CA_FILE");
        if (!path.isEmpty())
            NXAsyncSocket::addTrustAnchorsFromFile(QString::fromLocal8Bit(path));
    });
}

// Empties OpenSSL's error queue for this thread and keeps just the last text. With an empty queue
// the result is a null string.
QString openSSLErrorText()
{
    QString text;
    while (const unsigned long code = ERR_get_error()) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        text = QString::fromLatin1(buffer); // the last error is the most specific
    }
    return text;
}

// The one BIO type whose input and output are a socket's engine functions.
BIO_METHOD* socketBioMethod(int (*read)(BIO*, char*, int), int (*write)(BIO*, const char*, int))
{
    // Built on the first call and shared by all sockets, so the function pointers passed in later
    // calls are ignored.
    static BIO_METHOD* method = [&] {
        BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "NXAsyncSocket");
        BIO_meth_set_read(m, read);
        BIO_meth_set_write(m, write);
        BIO_meth_set_create(m, [](BIO* bio) {
            // OpenSSL refuses to read from or write to a BIO that is not marked as initialised.
            BIO_set_init(bio, 1);
            return 1;
        });
        // The handshake flushes after writing its messages and cannot go on unless the flush
        // reports success. There is nothing to flush here, as sslBioWrite passes its bytes
        // straight to the socket. Other commands answer 0, for unsupported.
        BIO_meth_set_ctrl(m, [](BIO*, int command, long, void*) -> long {
            return command == BIO_CTRL_FLUSH ? 1 : 0;
        });
        return m;
    }();
    return method;
}

// The caller owns the returned certificates. PEM blocks of other kinds are skipped, so the same
// text may also hold a private key, as the first entry of kCertificates does.
std::vector<X509*> readCertificates(const QByteArray& pem)
{
    std::vector<X509*> result;
    if (!openSSLAvailable())
        return result;
    BIO* bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    // Stops at the first block that cannot be read; certificates found before it are kept.
    while (X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr))
        result.push_back(certificate);
    BIO_free(bio);
    ERR_clear_error(); // the end of the input reads as an error
    return result;
}

} // namespace

bool NXAsyncSocket::addTrustAnchors(const QByteArray& pem)
{
    // Parsed before the lock is taken, so other threads wait only for the insertion. The
    // references pass to the list and must not be freed here.
    std::vector<X509*> certificates = readCertificates(pem);
    std::lock_guard<std::mutex> lock(anchorsMutex);
    anchors().insert(anchors().end(), certificates.begin(), certificates.end());
    return !certificates.empty();
}

// False means either that the file could not be opened or that no certificate was found in it.
bool NXAsyncSocket::addTrustAnchorsFromFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return addTrustAnchors(file.readAll());
}

// OpenSSL calls this from inside the handshake, SSL_read and SSL_write. Bytes that did arrive are
// returned even when the status says to wait: asked for 5 with 3 at hand, it returns 3, and
// OpenSSL's next call for the other 2 gets the retry.
int NXAsyncSocket::sslBioRead(bio_st* bio, char* buffer, int length)
{
    auto* self = static_cast<NXAsyncSocket*>(BIO_get_data(bio));
    // SSL_get_error looks at these flags, so one left from an earlier call would make a closed
    // connection look like a wait.
    BIO_clear_retry_flags(bio);
    size_t count = size_t(std::max(length, 0));
    const int status = self->sslReadWithBuffer(reinterpret_cast<uint8_t*>(buffer), &count);
    if (count > 0)
        return int(count);
    if (status == SSLWouldBlock) {
        BIO_set_retry_read(bio);
        return -1;
    }
    // Remembered for sslStatus, which then reports SSLClosedAbort, and for closeSSL, which then
    // sends no closing message.
    self->extras().sslTransportClosed_ = true;
    return 0;
}

// As in sslBioRead, a partial count wins over the status. A failure returns -1 without the retry
// flag, which is how OpenSSL tells it from a wait.
int NXAsyncSocket::sslBioWrite(bio_st* bio, const char* buffer, int length)
{
    auto* self = static_cast<NXAsyncSocket*>(BIO_get_data(bio));
    BIO_clear_retry_flags(bio);
    size_t count = size_t(std::max(length, 0));
    const int status = self->sslWriteWithBuffer(reinterpret_cast<const uint8_t*>(buffer), &count);
    if (count > 0)
        return int(count);
    if (status == SSLWouldBlock) {
        BIO_set_retry_write(bio);
        return -1;
    }
    self->extras().sslTransportClosed_ = true;
    return -1;
}

// On entry length holds the bytes wanted, on return the bytes delivered. The status is 0 only when
// the two are equal, so a wait or a close can come together with some bytes, and callers must look
// at the count first.
int NXAsyncSocket::sslReadWithBuffer(uint8_t* buffer, size_t* length)
{
    Q_ASSERT_X(isOnSocketQueue(), "NXAsyncSocket", "What the deuce?");
    const size_t wanted = *length;
    *length = 0;
    // With nothing known to be readable no read is tried; the read source is resumed to tell when
    // more arrives.
    if (socketFDBytesAvailable_ == 0 && extras().sslPreBuffer_.availableBytes() == 0) {
        resumeReadSource();
        return SSLWouldBlock;
    }
    size_t done = 0;
    // These bytes left the socket earlier than those still in it, so they must be handed over
    // first to keep the stream in order.
    if (extras().sslPreBuffer_.availableBytes() > 0) {
        done = size_t(std::min<uint64_t>(wanted, extras().sslPreBuffer_.availableBytes()));
        std::memcpy(buffer, extras().sslPreBuffer_.readBuffer(), done);
        extras().sslPreBuffer_.didRead(done);
        if (done == wanted) {
            *length = done;
            return 0;
        }
    }
    if (socketFDBytesAvailable_ == 0) {
        *length = done;
        resumeReadSource();
        return SSLWouldBlock;
    }
    const size_t still = wanted - done;
    ssize_t result;
    // The engine's reads never count as emptying the socket: its waits look again.
    if (readSource_)
        readSource_->setDrained(false);
    // Asked for 5 bytes with 1000 readable, this reads all 1000 into the pre-buffer, hands over 5
    // and leaves 995 for the next calls, which need no system call. Otherwise the bytes go
    // directly into the engine's buffer.
    if (socketFDBytesAvailable_ > still) {
        // Take everything readable at once; the engine asks in small steps.
        extras().sslPreBuffer_.ensureCapacityForWrite(socketFDBytesAvailable_);
        result = ::read(connectedFD(), extras().sslPreBuffer_.writeBuffer(),
                        size_t(socketFDBytesAvailable_));
        if (result > 0) {
            extras().sslPreBuffer_.didWrite(uint64_t(result));
            // The read may return less than was reported as available, so the copy is limited to
            // what came.
            const size_t copied = std::min(still, size_t(result));
            std::memcpy(buffer + done, extras().sslPreBuffer_.readBuffer(), copied);
            extras().sslPreBuffer_.didRead(copied);
            done += copied;
        }
    } else {
        result = ::read(connectedFD(), buffer + done, still);
        if (result > 0)
            done += size_t(result);
    }
    int status;
    if (result < 0) {
        status = errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? SSLWouldBlock
                                                                           : SSLClosedAbort;
        socketFDBytesAvailable_ = 0;
    } else if (result == 0) {
        status = SSLClosedAbort;
        socketFDBytesAvailable_ = 0;
    } else {
        // The direct read asks for what the engine wants, which can exceed the known count. With 3
        // bytes known and 5 arriving, the limit subtracts 3 and leaves 0 instead of wrapping
        // round.
        socketFDBytesAvailable_ -= std::min<uint64_t>(socketFDBytesAvailable_, uint64_t(result));
        status = done == wanted ? 0 : SSLWouldBlock;
    }
    if (status == SSLWouldBlock)
        resumeReadSource();
    *length = done;
    return status;
}

// Uses length in both directions, as sslReadWithBuffer does, and returns 0 only when all the bytes
// were taken.
int NXAsyncSocket::sslWriteWithBuffer(const uint8_t* buffer, size_t* length)
{
    const size_t wanted = *length;
    *length = 0;
    // Set by closeSSL around SSL_shutdown. This path comes before the queue assertion and leaves
    // the flags and the write source alone, so closing starts no new wait.
    if (extras().sslClosing_) {
        // The closing message goes out if the socket takes it now; nobody waits for it.
        const ssize_t result =
            ::send(connectedFD(), buffer, wanted, MSG_NOSIGNAL | MSG_DONTWAIT);
        *length = result > 0 ? size_t(result) : 0;
        return result == ssize_t(wanted) ? 0 : SSLClosedAbort;
    }
    Q_ASSERT_X(isOnSocketQueue(), "NXAsyncSocket", "What the deuce?");
    // While the flag is clear no send is tried, and the resumed write source has to report room
    // first.
    if (!(flags_ & kSocketCanAcceptBytes)) {
        resumeWriteSource();
        return SSLWouldBlock;
    }
    // MSG_NOSIGNAL turns a send to a closed peer into an error return instead of a SIGPIPE that
    // could end the process.
    const ssize_t result = ::send(connectedFD(), buffer, wanted, MSG_NOSIGNAL);
    if (result < 0) {
        flags_ &= ~kSocketCanAcceptBytes;
        resumeWriteSource();
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? SSLWouldBlock
                                                                         : SSLClosedAbort;
    }
    *length = size_t(result);
    // If 600 of 1000 bytes are taken, sslBioWrite returns 600. OpenSSL then offers the other 400,
    // finds the flag cleared and gets the retry.
    if (size_t(result) < wanted) {
        flags_ &= ~kSocketCanAcceptBytes;
        resumeWriteSource();
        return SSLWouldBlock;
    }
    return 0;
}

// Translates the result of the SSL call just made. SSL_get_error also looks at the thread's error
// queue, so callers clear the queue before that call and make no other SSL call in between. Detail
// is filled only for failures, not for a wait or an orderly close.
int NXAsyncSocket::sslStatus(int result, QString* detail)
{
    const int code = SSL_get_error(extras().sslContext_, result);
    switch (code) {
    case SSL_ERROR_NONE:
        return 0;
    case SSL_ERROR_WANT_READ:
    case SSL_ERROR_WANT_WRITE:
        return SSLWouldBlock;
    case SSL_ERROR_ZERO_RETURN:
        return SSLClosedGraceful;
    default:
        break;
    }
    // OpenSSL forbids SSL_shutdown after a fatal error; closeSSL checks this flag to skip it.
    extras().sslFailed_ = true;
    const long verify = SSL_get_verify_result(extras().sslContext_);
    QString text = openSSLErrorText();
    // An error that verifyCallback forgave stays as the verify result. Once the handshake is
    // finished it must not be blamed for a later failure, so the certificate statuses are limited
    // to the handshake of a verifying connection.
    if (verify != X509_V_OK && (SSL_get_verify_mode(extras().sslContext_) & SSL_VERIFY_PEER)
        && !SSL_is_init_finished(extras().sslContext_)) {
        *detail = QString::fromLatin1(X509_verify_cert_error_string(verify));
        if (isExpiryError(int(verify)))
            return SSLCertificateExpired;
        if (isUnknownRootError(int(verify)))
            return SSLUnknownRootCertificate;
        if (verify == X509_V_ERR_HOSTNAME_MISMATCH || verify == X509_V_ERR_IP_ADDRESS_MISMATCH)
            return SSLHostNameMismatch;
        return SSLCertificateChainInvalid;
    }
    if (extras().sslTransportClosed_) {
        *detail = text;
        return SSLClosedAbort;
    }
    *detail = text;
    return SSLProtocolError;
}

// Both directions must have reached the start of TLS. With one flag alone the other direction
// could still be moving plain bytes when the handshake begins.
void NXAsyncSocket::maybeStartTLS()
{
    if ((flags_ & kStartingReadTLS) && (flags_ & kStartingWriteTLS))
        startSSL();
}

// Builds the context, the SSL object, its BIO and the settings in that order, then takes the first
// handshake step. Any failure closes the socket, and closeSSL can free whatever had been made by
// then.
void NXAsyncSocket::startSSL()
{
    // The settings travel in the current read packet. Without one they are empty, which means a
    // client that validates its peer.
    const auto* packet = std::get_if<std::shared_ptr<NXAsyncSpecialPacket>>(&currentRead_);
    const QVariantMap settings = packet ? (*packet)->tlsSettings : QVariantMap();
    const bool isServer = settings.value(NXTLSSettings::kIsServer).toBool();

    if (!openSSLAvailable()) {
        closeWithError(otherError(QStringLiteral("Error in SSLNewContext: OpenSSL is missing")));
        return;
    }
    ERR_clear_error();
    extras().sslContextFactory_ = SSL_CTX_new(isServer ? TLS_server_method() : TLS_client_method());
    if (extras().sslContextFactory_)
        extras().sslContext_ = SSL_new(extras().sslContextFactory_);
    if (!extras().sslContext_) {
        closeWithError(otherError(QStringLiteral("Error in SSLNewContext")));
        return;
    }
    // A write that had to wait may be repeated from another address, as sslWrite does with its
    // caller's buffer. Partial writes stay off, so a successful SSL_write has taken its whole
    // chunk; sslWrite counts on that for the cached length.
    SSL_set_mode(extras().sslContext_, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    BIO* bio = BIO_new(socketBioMethod(&NXAsyncSocket::sslBioRead, &NXAsyncSocket::sslBioWrite));
    if (!bio) {
        closeWithError(otherError(QStringLiteral("Error in SSLSetIOFuncs")));
        return;
    }
    // The BIO functions find the socket through this plain pointer, so it must be set before the
    // handshake, and the socket must outlive the SSL object.
    BIO_set_data(bio, this);
    // Passing the same BIO for both directions hands over its single reference, and SSL_free
    // releases it.
    SSL_set_bio(extras().sslContext_, bio, bio);
    if (isServer)
        SSL_set_accept_state(extras().sslContext_);
    else
        SSL_set_connect_state(extras().sslContext_);

    const QString failure = applySSLSettings(settings);
    if (!failure.isNull()) {
        ERR_clear_error();
        closeWithError(otherError(failure));
        return;
    }

    // Bytes read after the start was queued belong to the handshake.
    extras().sslPreBuffer_ = NXAsyncSocketPreBuffer(4096);
    // The bytes are moved, not copied: after this preBuffer_ holds decrypted data only, as
    // flushSSLBuffers fills it, while sslPreBuffer_ holds encrypted data.
    const uint64_t waiting = preBuffer_.availableBytes();
    if (waiting > 0) {
        extras().sslPreBuffer_.ensureCapacityForWrite(waiting);
        std::memcpy(extras().sslPreBuffer_.writeBuffer(), preBuffer_.readBuffer(), waiting);
        extras().sslPreBuffer_.didWrite(waiting);
        preBuffer_.didRead(waiting);
    }
    sslErrCode_ = 0;
    continueSSLHandshake();
}

// Returns a null string on success and otherwise the text for the closing error. It must run
// before the handshake, and a setting that cannot be applied stops the connection instead of being
// passed over.
QString NXAsyncSocket::applySSLSettings(const QVariantMap& settings)
{
    const bool isServer = settings.value(NXTLSSettings::kIsServer).toBool();
    SSL* ssl = extras().sslContext_;

    // Peer name: the given text, else the host this socket connected to.
    QString peerName;
    const QVariant peer = settings.value(NXTLSSettings::kPeerName);
    // A string that is present wins even when empty, and then no name is checked or sent. Only a
    // missing or differently typed value falls back to the connected host.
    if (peer.typeId() == QMetaType::QString)
        peerName = peer.toString();
    else if (!isServer)
        peerName = extras().connectHost_;
    if (!peerName.isEmpty() && !isServer) {
        const QByteArray name = peerName.toUtf8();
        in6_addr scratch;
        const bool isAddress = ::inet_pton(AF_INET, name.constData(), &scratch) == 1
                               || ::inet_pton(AF_INET6, name.constData(), &scratch) == 1;
        // An address is compared with the certificate's address entries and is not sent to the
        // server, because the TLS server name field carries host names only.
        bool ok = isAddress ? X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), name.constData())
                            : SSL_set1_host(ssl, name.constData())
                                  && SSL_set_tlsext_host_name(ssl, name.constData());
        if (!ok)
            return QStringLiteral("Error in SSLSetPeerDomainName");
    }

    auto flag = [&](const QString& key, bool fallback) {
        const QVariant value = settings.value(key);
        return value.isValid() ? value.toBool() : fallback;
    };
    auto policy = std::make_unique<VerifyPolicy>();
    policy->allowsAnyRoot = flag(NXTLSSettings::kAllowsAnyRoot, false);
    policy->allowsExpiredRoots = flag(NXTLSSettings::kAllowsExpiredRoots, false);
    policy->allowsExpiredCertificates = flag(NXTLSSettings::kAllowsExpiredCertificates, false);
    // Clients validate unless told otherwise. A server asks for no client certificate here,
    // whatever the setting says.
    const bool validates = flag(NXTLSSettings::kValidatesCertificateChain, !isServer);
    if (validates && !isServer) {
        addEnvironmentAnchorsOnce();
        if (SSL_CTX_set_default_verify_paths(extras().sslContextFactory_) != 1)
            return QStringLiteral("Error in SSLSetEnableCertVerify");
        X509_STORE* store = SSL_CTX_get_cert_store(extras().sslContextFactory_);
        {
            // Each connection has its own context and store, so an anchor added later reaches only
            // connections that start later. The store takes its own references and the list keeps
            // its own.
            std::lock_guard<std::mutex> lock(anchorsMutex);
            for (X509* anchor : anchors())
                X509_STORE_add_cert(store, anchor);
        }
        ERR_clear_error(); // an anchor already present is not a failure
        // The policy lives as long as the SSL object: freed in closeSSL.
        if (!SSL_set_ex_data(ssl, policyIndex(), policy.get()))
            return QStringLiteral("Error in SSLSetAllowsAnyRoot");
        // Until the SSL object has accepted the pointer the unique_ptr frees it on an early
        // return; from here on closeSSL does.
        policy.release();
        SSL_set_verify(ssl, SSL_VERIFY_PEER, verifyCallback);
    } else {
        SSL_set_verify(ssl, SSL_VERIFY_NONE, nullptr);
    }

    const QVariantList certificates = settings.value(NXTLSSettings::kCertificates).toList();
    if (!certificates.isEmpty()) {
        // The first entry holds the private key and the socket's own certificate, which must come
        // before any others in it. The rest of that entry and the later entries are added as the
        // chain, in order.
        const QByteArray identity = certificates.first().toByteArray();
        BIO* bio = BIO_new_mem_buf(identity.constData(), int(identity.size()));
        EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
        BIO_free(bio);
        std::vector<X509*> chain = readCertificates(identity);
        for (qsizetype i = 1; i < certificates.size(); ++i) {
            std::vector<X509*> more = readCertificates(certificates.at(i).toByteArray());
            chain.insert(chain.end(), more.begin(), more.end());
        }
        bool ok = key && !chain.empty() && SSL_use_PrivateKey(ssl, key) == 1
                  && SSL_use_certificate(ssl, chain.front()) == 1
                  && SSL_check_private_key(ssl) == 1;
        for (size_t i = 1; ok && i < chain.size(); ++i)
            ok = SSL_add1_chain_cert(ssl, chain[i]) == 1;
        // The SSL object took its own references, so the key and the certificates are freed here
        // on success and failure alike. A null key is allowed.
        EVP_PKEY_free(key);
        for (X509* certificate : chain)
            X509_free(certificate);
        if (!ok)
            return QStringLiteral("Error in SSLSetCertificate");
    }

    // SSL 2, SSL 3 and TLS 1.0 alone are versions OpenSSL refuses as unsafe: never negotiate
    // another version than the caller asked for.
    const QString level = settings.value(NXTLSSettings::kLevel).toString();
    if (level == NXTLSSettings::kLevelSSLv2 || level == NXTLSSettings::kLevelSSLv3
        || level == NXTLSSettings::kLevelTLSv1)
        return QStringLiteral("Error in SSLSetProtocolVersionEnabled");

    const QVariant suites = settings.value(NXTLSSettings::kCipherSuites);
    if (suites.isValid()) {
        QByteArrayList older;
        QByteArrayList tls13;
        for (const QVariant& value : suites.toList()) {
            // SSL_CIPHER_find wants the two bytes as they appear on the wire: 0x1301 becomes 0x13,
            // 0x01 and goes to the TLS 1.3 list, while 0xC02F goes to the older one. OpenSSL sets
            // the two lists through separate functions that expect different names.
            const uint16_t number = uint16_t(value.toUInt());
            const unsigned char bytes[2] = {uint8_t(number >> 8), uint8_t(number & 0xff)};
            const SSL_CIPHER* cipher = SSL_CIPHER_find(ssl, bytes);
            if (!cipher)
                return QStringLiteral("Error in SSLSetEnabledCiphers");
            if (number >> 8 == 0x13) // the TLS 1.3 suites
                tls13.append(SSL_CIPHER_standard_name(cipher));
            else
                older.append(SSL_CIPHER_get_name(cipher));
        }
        // Called even with an empty list, which removes the default TLS 1.3 suites. If all suites
        // are 1.3, the minimum version is raised to 1.3; if all are older, the maximum drops to
        // 1.2; a mixed list leaves the versions alone.
        bool ok = SSL_set_ciphersuites(ssl, tls13.join(':').constData()) == 1;
        if (ok && !older.isEmpty())
            ok = SSL_set_cipher_list(ssl, older.join(':').constData()) == 1;
        else if (ok)
            ok = SSL_set_min_proto_version(ssl, TLS1_3_VERSION) == 1;
        if (ok && tls13.isEmpty())
            ok = SSL_set_max_proto_version(ssl, TLS1_2_VERSION) == 1;
        // An empty list of suites is refused instead of falling back to the defaults.
        if (!ok || (tls13.isEmpty() && older.isEmpty()))
            return QStringLiteral("Error in SSLSetEnabledCiphers");
    }

    const QByteArray dh = settings.value(NXTLSSettings::kDiffieHellmanParameters).toByteArray();
    if (!dh.isEmpty()) {
        EVP_PKEY* parameters = nullptr;
        // Text that starts with dashes is read as PEM, anything else as DER.
        if (dh.startsWith("-----")) {
            BIO* bio = BIO_new_mem_buf(dh.constData(), int(dh.size()));
            parameters = PEM_read_bio_Parameters(bio, nullptr);
            BIO_free(bio);
        } else {
            const auto* bytes = reinterpret_cast<const unsigned char*>(dh.constData());
            parameters = d2i_KeyParams(EVP_PKEY_DH, nullptr, &bytes, long(dh.size()));
        }
        // Ownership of the parameters passes to the SSL object only on success, so the failure
        // path frees them.
        if (!parameters || SSL_set0_tmp_dh_pkey(ssl, parameters) != 1) {
            EVP_PKEY_free(parameters);
            return QStringLiteral("Error in SSLSetDiffieHellmanParams");
        }
    }
    return QString();
}

// Each call resumes where the last one had to wait, so it is repeated as the socket becomes ready
// until it succeeds or closes the socket.
void NXAsyncSocket::continueSSLHandshake()
{
    ERR_clear_error();
    const int result = SSL_do_handshake(extras().sslContext_);
    if (result == 1) {
        // The flags change before the queues move on, so the reads and writes queued behind the
        // TLS start already find a secure socket.
        flags_ &= ~(kStartingReadTLS | kStartingWriteTLS);
        flags_ |= kSocketSecure;
        notifyDelegate([](NXAsyncSocketDelegate& d, NXAsyncSocket* s) { d.socketDidSecure(s); });
        endCurrentRead();
        endCurrentWrite();
        maybeDequeueRead();
        maybeDequeueWrite();
        return;
    }
    QString detail;
    const int status = sslStatus(result, &detail);
    if (status == SSLWouldBlock) {
        // Waiting for the peer: a writable socket must not wake the handshake over and over.
        if (SSL_get_error(extras().sslContext_, result) == SSL_ERROR_WANT_READ
            && (flags_ & kSocketCanAcceptBytes))
            suspendWriteSource();
        // The two starting flags stay set, which marks the handshake as unfinished. If the write
        // source was suspended, the next send that falls short resumes it in sslWriteWithBuffer.
        return;
    }
    closeWithError(sslError(status, detail));
}

// Decrypts what has arrived into preBuffer_, since the encrypted count does not tell how much
// plaintext there is. Nothing is done while preBuffer_ still holds earlier bytes.
void NXAsyncSocket::flushSSLBuffers()
{
    Q_ASSERT_X(flags_ & kSocketSecure, "NXAsyncSocket",
               "Cannot flush ssl buffers on non-secure socket");
    if (!extras().sslContext_ || preBuffer_.availableBytes() > 0)
        return;
    // Only a guess at the room needed: 300 bytes in the socket, 100 in the encrypted pre-buffer
    // and 50 already decrypted give 450. It is worked out again after each read, and the loop ends
    // at 0 or when the engine has no more to give.
    uint64_t estimate = socketFDBytesAvailable_ + sslBufferedBytes();
    while (estimate > 0) {
        preBuffer_.ensureCapacityForWrite(estimate);
        ERR_clear_error();
        const int result = SSL_read(extras().sslContext_, preBuffer_.writeBuffer(),
                                    int(std::min<uint64_t>(estimate, INT32_MAX)));
        if (result <= 0) {
            QString detail;
            // A close or failure is only noted in sslErrCode_; plaintext decrypted before it stays
            // in preBuffer_ to be read.
            const int status = sslStatus(result, &detail);
            if (status == SSLClosedGraceful || status == SSLClosedAbort)
                sslErrCode_ = status;
            else if (status != SSLWouldBlock)
                sslErrCode_ = status;
            break;
        }
        preBuffer_.didWrite(uint64_t(result));
        estimate = socketFDBytesAvailable_ + sslBufferedBytes();
    }
}

// Adds encrypted bytes waiting for the engine to plaintext it has already decrypted, so the sum is
// an estimate and not a count of readable bytes.
uint64_t NXAsyncSocket::sslBufferedBytes() const
{
    if (!extras_)
        return 0;
    return extras_->sslPreBuffer_.availableBytes()
           + (extras_->sslContext_ ? uint64_t(std::max(SSL_pending(extras_->sslContext_), 0))
                                   : 0);
}

// SSL_read returns at most one record, 16384 bytes, so the loop goes on until length is filled:
// 40000 bytes may take 16384, 16384 and 7232. The returned count is valid even when waiting or
// error is set.
int64_t NXAsyncSocket::sslRead(uint8_t* buffer, uint64_t length, bool* waiting,
                               platform::Error* error)
{
    uint64_t done = 0;
    while (done < length) {
        ERR_clear_error();
        const int result = SSL_read(extras().sslContext_, buffer + done,
                                    int(std::min<uint64_t>(length - done, INT32_MAX)));
        if (result > 0) {
            done += uint64_t(result);
            continue;
        }
        QString detail;
        const int status = sslStatus(result, &detail);
        if (status == SSLWouldBlock)
            *waiting = true;
        else if (status == SSLClosedGraceful || status == SSLClosedAbort)
            sslErrCode_ = status; // the end of the stream, once these bytes are taken
        else
            *error = sslError(status, detail);
        break;
    }
    return int64_t(done);
}

// Returns the bytes fully taken; the caller must come back with a buffer that starts right after
// them. Of 100000 bytes, if the second chunk has to wait, 32768 is returned and 32768 cached. The
// next call first repeats the cached chunk, then sends 32768 and the last 1696.
int64_t NXAsyncSocket::sslWrite(const uint8_t* buffer, uint64_t length, bool* waiting,
                                platform::Error* error)
{
    uint64_t done = 0;
    if (extras().sslWriteCachedLength_ > 0) {
        // The engine holds this chunk already: offering the same bytes again sends it.
        ERR_clear_error();
        // The cached length is used, not the new one, because OpenSSL rejects a repeated write
        // that is shorter than the pending one.
        const int result =
            SSL_write(extras().sslContext_, buffer, int(extras().sslWriteCachedLength_));
        if (result <= 0) {
            QString detail;
            const int status = sslStatus(result, &detail);
            if (status == SSLWouldBlock)
                *waiting = true;
            else
                *error = sslError(status, detail);
            return 0;
        }
        done = extras().sslWriteCachedLength_;
        extras().sslWriteCachedLength_ = 0;
    }
    while (done < length) {
        const uint64_t chunk = std::min(length - done, kMaxSSLWriteChunk);
        ERR_clear_error();
        const int result = SSL_write(extras().sslContext_, buffer + done, int(chunk));
        if (result > 0) {
            done += uint64_t(result);
            continue;
        }
        QString detail;
        const int status = sslStatus(result, &detail);
        if (status == SSLWouldBlock) {
            *waiting = true;
            // OpenSSL may have sent part of this chunk already but reports none of it, so the
            // whole chunk is remembered and left out of the returned count.
            extras().sslWriteCachedLength_ = chunk;
        } else {
            *error = sslError(status, detail);
        }
        break;
    }
    return int64_t(done);
}

// Frees in order of dependence: closing message, policy, SSL object, context. A repeated call
// finds null pointers and just resets the state.
void NXAsyncSocket::closeSSL()
{
    if (!extras_)
        return;
    if (extras().sslContext_) {
        // The closing message is sent only after a finished handshake and while neither the engine
        // nor the connection has failed.
        if ((flags_ & kSocketSecure) && !extras().sslFailed_ && !extras().sslTransportClosed_) {
            extras().sslClosing_ = true;
            ERR_clear_error();
            SSL_shutdown(extras().sslContext_);
            extras().sslClosing_ = false;
        }
        // Must come before SSL_free, which takes the slot holding the pointer with it. The pointer
        // is null when no verification was set up, and deleting null does nothing.
        delete static_cast<VerifyPolicy*>(SSL_get_ex_data(extras().sslContext_, policyIndex()));
        SSL_free(extras().sslContext_);
        extras().sslContext_ = nullptr;
        ERR_clear_error();
    }
    // Checked apart from the SSL object, as SSL_new can fail after the context was made.
    if (extras().sslContextFactory_) {
        SSL_CTX_free(extras().sslContextFactory_);
        extras().sslContextFactory_ = nullptr;
    }
    // A length left over here would make a later sslWrite repeat a chunk that a new SSL object
    // never received.
    extras().sslWriteCachedLength_ = 0;
    extras().sslTransportClosed_ = false;
    extras().sslFailed_ = false;
}
