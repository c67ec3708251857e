// NXHTTPAuthentication: one server (401) or proxy (407) challenge read from a reply, and the
// credentials it asks for turned into the "Authorization" or "Proxy-Authorization" field: Basic,
// Digest (MD5 and SHA-256, with or without "-sess", qop "auth", counted nonces) and NTLM (found
// and counted, but never applied: see applyCredentials).
#pragma once

#include "httpclient/NXHTTPHeaders.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

// A credential dictionary: user name and password under UsernameKey and PasswordKey, and the
// account domain under AccountDomainKey where the scheme needs one. Shared and never changed
// once made, so that the session store can tell one dictionary from an equal copy.
using NXHTTPCredentials = std::shared_ptr<const QVariantMap>;

class NXHTTPAuthentication {
public:
    static inline const QString BasicScheme = QStringLiteral("Basic");
    static inline const QString DigestScheme = QStringLiteral("Digest");
    static inline const QString NTLMScheme = QStringLiteral("NTLM");
    static inline const QString UsernameKey = QStringLiteral("Username");
    static inline const QString PasswordKey = QStringLiteral("Password");
    static inline const QString AccountDomainKey = QStringLiteral("AccountDomain");

    // One challenge of a "WWW-Authenticate" or "Proxy-Authenticate" value: the scheme as sent,
    // its parameters under lower-case names (quotes and escapes removed), or its token68.
    struct Challenge {
        QString scheme;
        QMap<QString, QString> parameters;
        QString token68;
    };

    enum class Validity {
        Valid,
        // The credentials presented with this challenge were refused.
        BadCredentials,
        // The reply carried no usable challenge of this scheme.
        NoChallenge,
    };

    // Every challenge of a field value (several fields of one name arrive joined by ", ").
    // Malformed pieces are skipped; at most 64 challenges are read.
    static QList<Challenge> parseChallenges(const QString& value);

    // The strongest challenge this client can answer among the reply's "WWW-Authenticate"
    // (`proxy` false) or "Proxy-Authenticate" fields: Digest SHA-256, then Digest MD5, then Basic,
    // then NTLM. Null when none is offered.
    static std::shared_ptr<NXHTTPAuthentication>
    createFromResponse(const NXHTTPHeaders& headers, bool proxy);

    QString scheme() const { return scheme_; }
    // Null when the challenge named none.
    QString realm() const { return realm_; }
    bool isProxy() const { return proxy_; }
    // NTLM needs an account domain (and has no realm).
    bool requiresAccountDomain() const { return scheme_ == NTLMScheme; }
    // Every scheme here needs a user name and password.
    bool requiresUsernameAndPassword() const { return true; }
    // The Digest algorithm as the challenge named it ("MD5" when it named none).
    QString algorithm() const;

    // Reads the next challenge of the same exchange. Once credentials were presented with this
    // object, a new challenge means they were refused, except a Digest challenge marked stale,
    // whose fresh nonce is taken (and the count starts again).
    void updateFromResponse(const NXHTTPHeaders& headers);
    Validity validity() const;

    // The value of the authorization field for a request `method` on `uri` (the request target
    // as sent); nullopt when these credentials cannot be applied: no user name or password, or
    // NTLM, whose exchange needs a connection of its own that this client does not hold. Each
    // Digest answer counts the nonce once more. Thread-safe: session entries share challenges.
    std::optional<QString> applyCredentials(const NXHTTPCredentials& credentials,
                                            const QString& method, const QString& uri);
    // "Authorization" or "Proxy-Authorization".
    QString headerName() const;

    // The Digest "response" (hex) for the given values; `algorithm` "MD5", "MD5-sess",
    // "SHA-256" or "SHA-256-sess" (any case); null for another. An empty `qop` gives the answer
    // without counts.
    static QString digestResponse(const QString& algorithm, const QString& username,
                                  const QString& realm, const QString& password,
                                  const QString& method, const QString& uri, const QString& nonce,
                                  const QString& nc, const QString& cnonce, const QString& qop);
    // Standard Base64 of the UTF-8 bytes of "user:password".
    static QString basicToken(const QString& username, const QString& password);
    // Credentials for the given user; the domain only when not null.
    static NXHTTPCredentials credentials(const QString& username, const QString& password,
                                         const QString& domain = QString());

    // Tests: the next client nonce of Digest answers instead of a random one (null: random).
    static void setClientNonceForTesting(const QString& cnonce);

private:
    NXHTTPAuthentication() = default;
    // Takes the challenge's values; false when this client cannot answer it.
    bool take(const Challenge& challenge);
    static int rank(const Challenge& challenge);

    mutable std::mutex lock_;
    QString scheme_;
    QString realm_;
    QString nonce_;
    QString opaque_;
    QString algorithm_;
    bool qopAuth_ = false;
    bool proxy_ = false;
    uint32_t nonceCount_ = 0;
    int presented_ = 0;
    Validity validity_ = Validity::Valid;
};

// One entry of a session credential store. Server entries carry the request URL and the
// realm; proxy entries the proxy's host and port. `authentication` is the challenge the
// credentials answered; null for credentials sent before any challenge.
struct NXHTTPSessionCredentials {
    NXHTTPCredentials credentials;
    QUrl url;
    QString host;
    int32_t port = 0;
    QString authenticationScheme;
    QString authenticationRealm; // null: none
    std::shared_ptr<NXHTTPAuthentication> authentication;
};
