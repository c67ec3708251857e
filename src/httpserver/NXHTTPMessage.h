// NXHTTPMessage: one HTTP request or response head (with an optional body). A request is parsed
// from the lines a connection appends, head only; a response head is built and serialised.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>

struct http_parser_settings;

class NXHTTPMessage {
public:
    // The versions heads are compared with; built heads always carry the first.
    static const QString& version1_1(); // "HTTP/1.1"
    static const QString& version1_0(); // "HTTP/1.0"

    // An empty request to append received bytes to.
    static std::unique_ptr<NXHTTPMessage> emptyRequest();
    static std::unique_ptr<NXHTTPMessage> request(const QString& method, const QString& url,
                                                  const QString& version);
    // A null description takes the standard reason phrase (none for a status without one).
    static std::unique_ptr<NXHTTPMessage> response(int statusCode, const QString& description,
                                                   const QString& version);
    ~NXHTTPMessage();
    NXHTTPMessage(const NXHTTPMessage&) = delete;
    NXHTTPMessage& operator=(const NXHTTPMessage&) = delete;

    // Feeds bytes of a request head. False once the bytes cannot be parsed (and for every later
    // call); bytes after the end of the head are not looked at.
    bool appendData(const QByteArray& data);
    bool isHeaderComplete() const { return headerComplete_; }

    // Null strings until known.
    QString version() const;
    QString method() const;
    QString url() const;
    int statusCode() const { return statusCode_; }

    // Field names compare case-insensitively; values keep the order in which they came.
    QList<QPair<QString, QString>> allHeaderFields() const;
    // The first field of that name; null when absent.
    QString headerField(const QString& name) const;
    // Every field of that name, in order.
    QList<QByteArray> headerFieldValues(const QByteArray& name) const;
    // Replaces every field of that name. Names and values holding CR, LF or NUL (and empty names)
    // are refused: false, nothing changes.
    bool setHeaderField(const QString& name, const QString& value);
    bool setHeaderField(const QByteArray& name, const QByteArray& value);

    // The serialised head (request line or status line, fields, blank line) and body.
    QByteArray messageData() const;
    const QByteArray& body() const { return body_; }
    void setBody(const QByteArray& body) { body_ = body; }

    // Standard reason phrase of a status; empty when it has none.
    static QByteArray reasonPhrase(int statusCode);

private:
    struct Parser;
    NXHTTPMessage() = default;
    // The parser callbacks of request heads, made once and shared by every request.
    static const http_parser_settings& requestSettings();

    bool isRequest_ = true;
    bool headerComplete_ = false;
    bool failed_ = false;
    int statusCode_ = 0;
    QByteArray method_;
    QByteArray url_;
    QString urlText_; // url_ decoded once the head is complete
    QByteArray version_;
    QByteArray description_;
    QList<QPair<QByteArray, QByteArray>> fields_;
    QByteArray body_;
    // A request head's parser state, in place (no allocation of its own); parser_ points into
    // the storage once the request is made, and stays null for built heads.
    static constexpr std::size_t kParserStorage = 48;
    alignas(8) unsigned char parserStorage_[kParserStorage];
    Parser* parser_ = nullptr;
};
