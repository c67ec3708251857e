// NXHTTPCookie: one cookie as a server set it ("Set-Cookie") and the client sends it back, with
// the reading of the header and the domain, path and expiry rules the cookie jar applies.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

class NXHTTPCookie {
public:
    NXHTTPCookie() = default;
    explicit NXHTTPCookie(QByteArray name, QByteArray value = QByteArray());

    const QByteArray& name() const { return name_; }
    void setName(const QByteArray& name) { name_ = name; }
    const QByteArray& value() const { return value_; }
    void setValue(const QByteArray& value) { value_ = value; }
    // Empty until set or normalized. A domain a server named starts with a dot (the cookie goes
    // to subdomains too); a bare host name means that host only.
    const QString& domain() const { return domain_; }
    void setDomain(const QString& domain) { domain_ = domain; }
    const QString& path() const { return path_; }
    void setPath(const QString& path) { path_ = path; }
    // Invalid for a session cookie (kept until the process ends).
    const QDateTime& expirationDate() const { return expirationDate_; }
    void setExpirationDate(const QDateTime& date) { expirationDate_ = date; }
    bool isSessionCookie() const { return !expirationDate_.isValid(); }
    bool isSecure() const { return secure_; }
    void setSecure(bool secure) { secure_ = secure; }
    bool isHttpOnly() const { return httpOnly_; }
    void setHttpOnly(bool httpOnly) { httpOnly_ = httpOnly; }

    // Same name, domain and path: a later one replaces the earlier.
    bool hasSameIdentity(const NXHTTPCookie& other) const;
    bool operator==(const NXHTTPCookie& other) const = default;

    // Fills what the server left out from the URL that set the cookie: the host as domain, the
    // URL's folder as path; a named domain gets its leading dot.
    void normalize(const QUrl& url);

    // The cookies of Set-Cookie values. Several may stand in one text, one to a line or joined
    // with commas (as repeated header fields are joined); a comma inside an expiry date does not
    // split. Values without a name are dropped.
    static QList<NXHTTPCookie> parseCookies(const QByteArray& text);

    // RFC 6265's date reading for "Expires" (the three formats servers send, leniently); invalid
    // when no date is found.
    static QDateTime parseExpiryDate(const QByteArray& text);

    // Whether `host` lies within the cookie's domain (itself, or beneath a domain with a dot).
    bool matchesHost(const QString& host) const;
    // Whether a request to `path` gets the cookie.
    bool matchesPath(const QString& path) const;
    // Whether the host of `url` may set this (normalized) cookie: its domain covers the host and
    // is not a public suffix such as "com" or "co.uk", unless it is the host itself.
    bool mayBeSetBy(const QUrl& url) const;

    // Whether `domain` (no leading dot, lower case) is a public suffix: any name without an inner
    // dot, and every registry of the public suffix list built into the program.
    static bool isPublicSuffix(const QString& domain);

private:
    QByteArray name_;
    QByteArray value_;
    QString domain_;
    QString path_;
    QDateTime expirationDate_;
    bool secure_ = false;
    bool httpOnly_ = false;
};
