/*
 * Drives a WebSocket connection from the opening handshake to the close report, with the
 * byte-level work left to the frame reader and framer. Starting writes the response head and
 * begins reading; the two-key handshake first waits for its 8-byte body. Each read is fed to the
 * reader, its events go to the delegate in order, and the next read is then requested, so reading
 * goes on as a chain of single reads. Connection state is touched on the WebSocket's queue, while
 * the count of waiting bytes is shared with sending threads under a lock. An end seen in the
 * frames and a lost socket lead to the same close report.
 */
#include "httpserver/NXWebSocket.h"

#include "httpserver/NXHTTPServer.h"

#include "core/SerialQueue.h"
#include "log/NXLogReport.h"

#include <vector>

namespace {

constexpr int kNXLogSourceLevel = NXLogLevelWarning;

using NXWebSocketFrames::Framing;

// The cast matters where char is signed: a byte such as 0xC3 would be negative there and pass the
// comparison as ASCII.
bool isAscii(QByteArrayView text)
{
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

} // namespace

bool NXWebSocket::isWebSocketRequest(const NXHTTPMessage& request)
{
    // Looked at in place: nearly every request carries a "Connection" field and no "Upgrade".
    const QByteArrayView upgrade = request.headerFieldView("Upgrade");
    // Null means that the field is absent. Testing it first lets an ordinary request leave after
    // one lookup.
    if (upgrade.isNull())
        return false;
    const QByteArrayView connection = request.headerFieldView("Connection");
    if (connection.isNull())
        return false;
    if (!isAscii(upgrade) || !isAscii(connection)) {
        // Beyond ASCII, as text (case folding may map a letter to an ASCII one).
        return QString::fromUtf8(upgrade).compare(QLatin1String("WebSocket"), Qt::CaseInsensitive)
            == 0
            && QString::fromUtf8(connection).contains(QLatin1String("Upgrade"),
                                                       Qt::CaseInsensitive);
    }
    if (upgrade.compare(QByteArrayView("WebSocket"), Qt::CaseInsensitive) != 0)
        return false;
    const QByteArrayView word("Upgrade");
    // The word may stand anywhere in the field: in "keep-alive, Upgrade" it matches at offset 12,
    // the last one tried, as 12 + 7 = 19 is the field's length. A field shorter than the word
    // never enters the loop.
    for (qsizetype at = 0; at + word.size() <= connection.size(); ++at) {
        if (connection.sliced(at, word.size()).compare(word, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool NXWebSocket::isVersion76Request(const NXHTTPMessage& request)
{
    return !request.headerField(QStringLiteral("Sec-WebSocket-Key1")).isNull()
        && !request.headerField(QStringLiteral("Sec-WebSocket-Key2")).isNull();
}

bool NXWebSocket::isRFC6455Request(const NXHTTPMessage& request)
{
    return !request.headerField(QStringLiteral("Sec-WebSocket-Key")).isNull();
}

std::shared_ptr<NXWebSocket>
NXWebSocket::create(std::unique_ptr<NXHTTPMessage> request, std::shared_ptr<NXAsyncSocket> socket)
{
    if (!request || !socket)
        return nullptr;
    std::shared_ptr<NXWebSocket> webSocket(new NXWebSocket(std::move(request), std::move(socket)));
    // The block captures a local by reference, so it has to finish before this function goes on.
    // Both values are stored before the delegate is set, hence before a socket callback could need
    // them.
    webSocket->socket_->performBlock([&webSocket] {
        webSocket->localPort_ = webSocket->socket_->localPort();
        webSocket->isSecure_ = webSocket->socket_->isSecure();
    });
    // Done here and not in the constructor, because the delegate is handed over as a weak pointer,
    // which needs the shared owner to exist already.
    webSocket->socket_->setDelegate(webSocket, webSocket->queue_);
    return webSocket;
}

// The initializers build on one another: the handshake flags read request_, since the parameter
// has been moved from, and the reader's framing depends on isRFC6455_. Members are initialized in
// the order of their declaration, so that order in the class must stay.
NXWebSocket::NXWebSocket(std::unique_ptr<NXHTTPMessage> request,
                         std::shared_ptr<NXAsyncSocket> socket)
    : queue_(platform::SerialQueue::create(QStringLiteral("WebSocket"))),
      request_(std::move(request)), socket_(std::move(socket)),
      isVersion76_(isVersion76Request(*request_)), isRFC6455_(isRFC6455Request(*request_)),
      reader_(isRFC6455_ ? Framing::RFC6455 : Framing::PreStandard)
{
}

NXWebSocket::~NXWebSocket()
{
    // Both only queue their work on the socket's queue when called off it.
    socket_->setDelegate(std::weak_ptr<NXAsyncSocketDelegate>());
    socket_->disconnect();
}

void NXWebSocket::setDelegate(std::weak_ptr<NXWebSocketDelegate> delegate)
{
    // The weak capture keeps a waiting block from prolonging the WebSocket's life; if it is gone
    // by then, the change is dropped.
    queue_->async([weak = weak_from_this(), delegate = std::move(delegate)] {
        if (const auto self = weak.lock())
            self->delegate_ = delegate;
    });
}

void NXWebSocket::setDidDieHandler(std::function<void(NXWebSocket*)> handler)
{
    // Waits for the queue, as the block refers to the caller's argument; the handler is in place
    // on return.
    queue_->sync([&] { didDie_ = std::move(handler); });
}

std::shared_ptr<NXWebSocketDelegate> NXWebSocket::delegate() const
{
    return delegate_.lock();
}

QByteArray NXWebSocket::handshakeHead() const
{
    auto head = NXHTTPMessage::response(101, QStringLiteral("Web Socket Protocol Handshake"),
                                        NXHTTPMessage::version1_1());
    head->setHeaderField(QStringLiteral("Upgrade"), QStringLiteral("WebSocket"));
    head->setHeaderField(QStringLiteral("Connection"), QStringLiteral("Upgrade"));
    const QString port = QString::number(localPort_);
    QString origin = request_->headerField(QStringLiteral("Origin"));
    // A request without "Origin" or "Host" is answered as if made to localhost on the socket's
    // port, so these header fields are never null.
    if (origin.isNull())
        origin = QStringLiteral("http://localhost:") + port;
    head->setHeaderField(isVersion76_ ? QStringLiteral("Sec-WebSocket-Origin")
                                      : QStringLiteral("WebSocket-Origin"),
                         origin);
    QString host = request_->headerField(QStringLiteral("Host"));
    if (host.isNull())
        host = QStringLiteral("localhost:") + port;
    head->setHeaderField(
        isVersion76_ ? QStringLiteral("Sec-WebSocket-Location")
                     : QStringLiteral("WebSocket-Location"),
        QStringLiteral("%1://%2%3")
            .arg(isSecure_ ? QStringLiteral("wss") : QStringLiteral("ws"), host,
                 request_->url()));
    // Depends on the key itself and not on the handshake flags; without a key the field is left
    // out.
    const QString key = request_->headerField(QStringLiteral("Sec-WebSocket-Key"));
    if (!key.isNull())
        head->setHeaderField(QStringLiteral("Sec-WebSocket-Accept"),
                             QString::fromLatin1(NXWebSocketFrames::acceptValue(key)));
    return head->messageData();
}

void NXWebSocket::start()
{
    // The strong capture keeps the WebSocket alive until the block has run. As started_ is read
    // and set only on this queue, a second start finds it set and writes no second head.
    queue_->async([self = shared_from_this()] {
        if (self->started_)
            return;
        self->started_ = true;
        // The answer depends on 8 bytes that follow the request head, so nothing is written yet;
        // didReadData sends head and answer once they arrive.
        if (self->isVersion76_) {
            const double idle = self->idleTimeout_;
            self->socket_->readDataToLength(8, idle > 0 ? idle : -1, kReadKeyBody);
            return;
        }
        // The head is handed to the socket before the delegate hears of the opening, so a message
        // sent from that callback is written after it.
        self->socket_->writeData(self->handshakeHead(), self->sendTimeout_, kWriteHead);
        self->didOpen();
    });
}

void NXWebSocket::stop()
{
    queue_->async([self = shared_from_this()] { self->socket_->disconnect(); });
}

void NXWebSocket::sendMessage(const QString& message)
{
    sendData(message.toUtf8());
}

void NXWebSocket::sendData(const QByteArray& data)
{
    // Framed before the lock is taken, so that senders do not hold it while copying. The size
    // counted is that of the whole frame, header included.
    const QByteArray frame
        = NXWebSocketFrames::frame(data, isRFC6455_ ? Framing::RFC6455 : Framing::PreStandard);
    const uint64_t size = uint64_t(frame.size());
    {
        std::lock_guard<std::mutex> lock(queuedLock_);
        if (overQueueBound_)
            return;
        // Checked before adding, so the count never passes the limit it was checked against. With
        // 16 MiB allowed and 10 MiB waiting, an 8 MiB frame closes the connection; a single frame
        // above the limit does so even with nothing waiting.
        if (queuedBytes_ + size > maximumQueuedBytes_) {
            // A peer that reads nothing would have the frames grow without end.
            overQueueBound_ = true;
            NX_LOG_WARN("NXWebSocket: closed a connection whose peer does not read (%llu bytes "
                        "waiting)", static_cast<unsigned long long>(queuedBytes_.load()));
            socket_->disconnect();
            return;
        }
        queuedBytes_ += size;
        queuedFrames_.push_back(size);
        // Under the lock, so that the frames' order is the order of their sizes.
        socket_->writeData(frame, sendTimeout_, kWriteMessage);
    }
}

void NXWebSocket::didWriteDataWithTag(NXAsyncSocket*, long tag)
{
    // The progress mark belongs to one write. Left standing, it would make the next write, which
    // counts from zero, look stalled.
    writeBytesAtLastTimeoutCheck_ = 0;
    // The head and the two-key answer were never added to the queued sizes, so finishing them must
    // not remove one.
    if (tag != kWriteMessage)
        return;
    std::lock_guard<std::mutex> lock(queuedLock_);
    if (queuedFrames_.empty())
        return;
    // The oldest size belongs to the write that just finished, as sizes are pushed in write order.
    queuedBytes_ -= queuedFrames_.front();
    queuedFrames_.pop_front();
}

// Answers how many more seconds the write gets. With 1000 bytes done at the first check the mark
// moves from 0 to 1000 and another send timeout is granted; still 1000 at the next check gives 0,
// and the write times out.
double NXWebSocket::shouldTimeoutWriteWithTag(NXAsyncSocket*, long, double, uint64_t bytesDone)
{
    // A write goes on while the peer takes bytes.
    if (bytesDone <= writeBytesAtLastTimeoutCheck_)
        return 0;
    writeBytesAtLastTimeoutCheck_ = bytesDone;
    return sendTimeout_;
}

void NXWebSocket::readFrames()
{
    const double idle = idleTimeout_;
    // In pieces, so that a peer sending fast makes no large buffer here.
    socket_->readDataWithTimeout(idle > 0 ? idle : -1, nullptr, 0, 65536, kReadFrames);
}

void NXWebSocket::didOpen()
{
    // The first read is requested before the delegate is told, and later ones follow from
    // didReadData.
    readFrames();
    if (const auto delegate = this->delegate())
        delegate->webSocketDidOpen(this);
}

void NXWebSocket::didReceiveMessage(const std::optional<QString>& message)
{
    if (const auto delegate = this->delegate())
        delegate->webSocketDidReceiveMessage(this, message);
}

void NXWebSocket::didClose()
{
    // A close found in the frames is reported at once, and the disconnect it causes arrives here
    // again; the flag keeps the report single.
    if (closed_)
        return;
    closed_ = true;
    // The server's list may hold the last reference.
    auto self = shared_from_this();
    if (const auto delegate = this->delegate())
        delegate->webSocketDidClose(this);
    if (didDie_)
        didDie_(this);
    NXHTTPServer::webSocketDidDie(this);
}

void NXWebSocket::didReadData(NXAsyncSocket*, const QByteArray& data, long tag)
{
    if (tag == kReadKeyBody) {
        const auto answer = NXWebSocketFrames::version76Answer(
            request_->headerField(QStringLiteral("Sec-WebSocket-Key1")).toLatin1(),
            request_->headerField(QStringLiteral("Sec-WebSocket-Key2")).toLatin1(), data);
        if (!answer) {
            // Keys that stand for no number: close without an answer.
            NX_LOG_WARN("NXWebSocket: refused a handshake with unusable keys");
            socket_->disconnect();
            return;
        }
        // The head must precede the 16-byte answer, which is the body of the response.
        socket_->writeData(handshakeHead(), sendTimeout_, kWriteHead);
        socket_->writeData(*answer, sendTimeout_, kWriteVersion76Answer);
        didOpen();
        return;
    }
    if (tag != kReadFrames)
        return;
    std::vector<NXWebSocketFrames::Reader::Event> events;
    reader_.feed(data, events);
    // Messages completed before a close in the same piece of data are still delivered. After the
    // close no further read is requested.
    for (const auto& event : events) {
        if (event.kind == NXWebSocketFrames::Reader::Event::Kind::Close) {
            socket_->disconnect();
            didClose();
            return;
        }
        didReceiveMessage(event.text);
    }
    readFrames();
}

void NXWebSocket::socketDidDisconnect(NXAsyncSocket*, const platform::Error&)
{
    // Reports the ends that did not come from a frame, such as stop(), a timeout or a refused
    // handshake.
    didClose();
}
