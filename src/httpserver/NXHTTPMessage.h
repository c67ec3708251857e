// NXHTTPMessage: one HTTP request or response head (with an optional body). A request is parsed
// from the lines a connection appends, head only; a response head is built and serialised.
//
// A head's texts live in one buffer: a parsed request keeps the received bytes (shared with
// the caller's buffer when it is fed slices of one, copied piece by piece otherwise) and knows
// its target and fields as places in them; a built head holds its serialised form, to which each
// field is added. Owned texts are made only when a caller asks for one.
#pragma once

#include "core/SpareBytes.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

struct http_parser_settings;

class NXHTTPMessage {
public:
    // The versions heads are compared with; built heads always carry the first.
    static const QString& version1_1(); // "HTTP/1.1"
    static const QString& version1_0(); // "HTTP/1.0"

    // An empty request to append received bytes to.
    static std::unique_ptr<NXHTTPMessage> emptyRequest();
    // Gives back a request its owner is done with: the calling thread keeps one, emptied, for
    // its next emptyRequest (a connection's request then costs no allocation of its own, and
    // an idle connection still holds none).
    static void recycle(std::unique_ptr<NXHTTPMessage> request);
    static std::unique_ptr<NXHTTPMessage> request(const QString& method, const QString& url,
                                                  const QString& version);
    // A null description takes the standard reason phrase (none for a status without one).
    static std::unique_ptr<NXHTTPMessage> response(int statusCode, const QString& description,
                                                   const QString& version);
    // A field the server writes itself: a fixed name and a text it made (no CR, LF or NUL).
    struct ServerField {
        QByteArrayView name;
        QByteArrayView value;
    };
    // An HTTP/1.1 reply head with the standard reason phrase and `fields`, made in place at once
    // (each name must be there once: none is looked for); its buffer has room for a few more
    // fields and `bodyRoom` bytes more, for a body appended to the head.
    static NXHTTPMessage responseHead(int statusCode, qsizetype bodyRoom = 0,
                                      std::span<const ServerField> fields = {});
    // A built reply head's bytes and fields, kept to make equal heads again at the cost of one
    // copy: a server's replies mostly repeat the head before them.
    class Snapshot;
    // Keeps this head in `snapshot` (reusing its storage); false, and `snapshot` left as it
    // was, for a head that is not a built reply head without a body or has many fields.
    bool saveTo(Snapshot& snapshot) const;
    // A head equal to the saved one, with room for `bodyRoom` bytes more.
    static NXHTTPMessage responseHead(const Snapshot& snapshot, qsizetype bodyRoom);
    ~NXHTTPMessage();
    NXHTTPMessage(const NXHTTPMessage&) = delete;
    NXHTTPMessage& operator=(const NXHTTPMessage&) = delete;

    // Feeds bytes of a request head. False once the bytes cannot be parsed (and for every later
    // call); bytes after the end of the head are not looked at.
    bool appendData(const QByteArray& data);
    // The same for data[from, from + length): slices of one buffer fed in turn share it (it is
    // kept, not copied, while the message lives). `stoppedAt`, when given, learns where in
    // `data` the parser stopped: at the line feed that ended the head, or at the byte it refused.
    bool appendData(const QByteArray& data, qsizetype from, qsizetype length,
                    qsizetype* stoppedAt = nullptr);
    bool isHeaderComplete() const { return headerComplete_; }

    // Null strings until known.
    const QString& version() const;
    const QString& method() const;
    QString url() const;
    int statusCode() const { return statusCode_; }

    // Field names compare case-insensitively; values keep the order in which they came.
    QList<QPair<QString, QString>> allHeaderFields() const;
    // The first field of that name; null when absent.
    QString headerField(const QString& name) const;
    // The same as a view of the head's bytes, valid until the message changes or goes; a null
    // view when absent (an empty one for an empty value).
    QByteArrayView headerFieldView(QByteArrayView name) const
    {
        return mayHaveName(name.size()) ? findFieldView(name) : QByteArrayView();
    }
    // What the first "Connection" field asks of the connection, its value compared
    // case-insensitively: noted once as a request head completes (each reply asks twice),
    // looked up again once a field was set.
    enum class ConnectionAsk : uint8_t { Nothing, Close, KeepAlive, Other };
    ConnectionAsk connectionAsk() const
    {
        return connectionAskNoted_ ? connectionAsk_ : lookUpConnectionAsk();
    }
    // Every field of that name, in order.
    QList<QByteArray> headerFieldValues(const QByteArray& name) const
    {
        return mayHaveName(name.size()) ? findFieldValues(name) : QList<QByteArray>();
    }
    // Replaces every field of that name. Names and values holding CR, LF or NUL (and empty names)
    // are refused: false, nothing changes.
    bool setHeaderField(const QString& name, const QString& value);
    bool setHeaderField(const QByteArray& name, const QByteArray& value);
    bool setHeaderFieldBytes(QByteArrayView name, QByteArrayView value);
    // The decimal digits of a number as the field's value.
    bool setHeaderFieldNumber(QByteArrayView name, uint64_t value);
    // The same for a field the server writes itself from fixed names and texts it made (a
    // date, "close"): replaced as above, without looking for forbidden bytes again.
    void setServerHeaderField(QByteArrayView name, QByteArrayView value);
    void setServerHeaderFieldNumber(QByteArrayView name, uint64_t value);

    // The serialised head (request line or status line, fields, blank line) and body.
    QByteArray messageData() const;
    // The same, made in the head's own buffer, which the caller takes (with the room left in
    // it): the message is empty afterwards.
    QByteArray takeMessageData();
    const QByteArray& body() const { return body_; }
    void setBody(const QByteArray& body) { body_ = body; }

    // Standard reason phrase of a status; empty when it has none.
    static QByteArray reasonPhrase(int statusCode);

    // Makes `buffer` `size` bytes longer and returns where they begin: within the room it has (a
    // buffer of its own, reserved before) without Qt's general resize, a call out with checks of
    // its own on the way of every reply; a buffer without the room grows.
    static char* growWithinRoom(QByteArray& buffer, qsizetype size)
    {
        const qsizetype at = buffer.size();
        platform::SpareBytes::resizeWithinRoom(buffer, at + size);
        return buffer.data_ptr().data() + at;
    }

private:
    struct Parser;
    // A place in text_. Not set when made (Span() and Field() are empty): the fields in place
    // beyond the count are never read, and a head made per request need not clear them.
    struct Span {
        uint32_t at;
        uint32_t size;
    };
    struct Field {
        Span name;
        Span value;
    };
    // A request head's fields are few: this many in place, the rest in fieldsBeyond_.
    static constexpr uint32_t kFieldsInPlace = 12;

    NXHTTPMessage() = default;
    // A reply head with its first fields; `versionText` is `version` as text (a reply has no
    // method).
    NXHTTPMessage(int statusCode, const QByteArray& description, const QByteArray& version,
                  const QString& versionText, qsizetype room,
                  std::span<const ServerField> fields = {});
    NXHTTPMessage(const Snapshot& snapshot, qsizetype room);
    // The parser callbacks of request heads, made once and shared by every request.
    static const http_parser_settings& requestSettings();
    // Reads a whole head of the plainest form from text_[from, from + length) (see the
    // definition), setting `end` past its empty line; false, with nothing changed, for any other.
    bool readPlainHead(qsizetype from, qsizetype length, qsizetype* end);
    // Ends a request head once its fields are in: false when a field name is no token.
    bool completeHead(unsigned method, unsigned short major, unsigned short minor);

    // Whether a field name of this size may be there: most look-ups ask for a field the head
    // does not have, and are answered here without a call.
    bool mayHaveName(qsizetype size) const
    {
        return (nameSizes_ >> std::min<qsizetype>(size, 63)) & 1u;
    }
    void noteNameSize(uint32_t size) { nameSizes_ |= uint64_t(1) << std::min<uint32_t>(size, 63); }
    QByteArrayView findFieldView(QByteArrayView name) const;
    ConnectionAsk lookUpConnectionAsk() const;
    QList<QByteArray> findFieldValues(const QByteArray& name) const;

    QByteArrayView view(Span span) const
    {
        return QByteArrayView(text_.constData() + span.at, span.size);
    }
    Field& field(uint32_t index)
    {
        return index < kFieldsInPlace ? fieldsInPlace_[index]
                                      : fieldsBeyond_[index - kFieldsInPlace];
    }
    const Field& field(uint32_t index) const
    {
        return index < kFieldsInPlace ? fieldsInPlace_[index]
                                      : fieldsBeyond_[index - kFieldsInPlace];
    }
    void appendField(const Field& added)
    {
        noteNameSize(added.name.size);
        if (fieldCount_ < kFieldsInPlace)
            fieldsInPlace_[fieldCount_++] = added;
        else
            appendFieldBeyond(added);
    }
    void appendFieldBeyond(const Field& added);
    void removeField(uint32_t index);
    // Adds a piece the parser reported (at points into the bytes being parsed) to a span.
    void addPiece(Span& span, const char* at, size_t length);
    // Turns a buffer shared with a caller into one of our own holding only the kept texts.
    void ownText();
    // Puts bytes in place of a span's (the span takes their size), or removes text_[at, at +
    // size); the places after it move with the text.
    void replaceText(Span& span, QByteArrayView bytes);
    void eraseText(uint32_t at, uint32_t size);
    Span appendText(QByteArrayView bytes);
    // A built head's field line "name: value" CRLF, or a parsed head's name and value.
    void appendFieldText(QByteArrayView name, QByteArrayView value);
    // Replaces every field of that name with texts already known to be allowed.
    void replaceField(QByteArrayView name, QByteArrayView value);
    void setTexts();
    template <typename F>
    void forEachSpan(F&& f);

    bool isRequest_ = true;
    bool headerComplete_ = false;
    bool failed_ = false;
    // text_ is the serialised head (built heads) rather than received bytes.
    bool serialised_ = false;
    // text_ shares a caller's buffer (received bytes not copied).
    bool shared_ = false;
    bool connectionAskNoted_ = false;
    ConnectionAsk connectionAsk_ = ConnectionAsk::Nothing;
    int statusCode_ = 0;
    QByteArray text_;
    QByteArray method_;
    QString methodText_; // method_ and version_ as texts, made once
    QString versionText_;
    Span url_{};
    QString urlText_; // the target decoded once the head is complete
    QByteArray version_;
    QByteArray description_;
    Field fieldsInPlace_[kFieldsInPlace];
    std::vector<Field> fieldsBeyond_;
    uint32_t fieldCount_ = 0;
    // A bit for each size of the field names there (the last for 63 bytes and more); bits may
    // stay for names gone. All set while a request head is parsed (its names still grow).
    uint64_t nameSizes_ = 0;
    QByteArray body_;
    // A request head's parser state, in place (no allocation of its own); parser_ points into
    // the storage once the request is made, and stays null for built heads.
    static constexpr std::size_t kParserStorage = 48;
    alignas(8) unsigned char parserStorage_[kParserStorage];
    Parser* parser_ = nullptr;
};

class NXHTTPMessage::Snapshot {
public:
    bool isEmpty() const { return !saved_; }

private:
    friend class NXHTTPMessage;
    bool saved_ = false;
    int statusCode_ = 0;
    QByteArray text_;
    QByteArray version_;
    QString versionText_;
    QByteArray description_;
    uint32_t fieldCount_ = 0;
    uint64_t nameSizes_ = 0;
    Field fields_[kFieldsInPlace];
};
