// NXHTTPAuthenticationRequest: the "Authorization" field of a request, read as Basic credentials
// or as the name=value list of a Digest answer.
#pragma once

#include <QString>

#include <optional>

class NXHTTPAuthenticationRequest {
public:
    // Reads a field value; anything that is neither scheme leaves both flags off.
    static NXHTTPAuthenticationRequest fromAuthorizationField(const QString& value);

    bool isBasic() const { return isBasic_; }
    bool isDigest() const { return isDigest_; }
    // Basic: the Base64 text after the scheme.
    const QString& base64Credentials() const { return base64Credentials_; }
    // Digest: each parameter, nullopt when absent (or when the list is malformed).
    const std::optional<QString>& username() const { return username_; }
    const std::optional<QString>& realm() const { return realm_; }
    const std::optional<QString>& nonce() const { return nonce_; }
    const std::optional<QString>& uri() const { return uri_; }
    const std::optional<QString>& qop() const { return qop_; }
    const std::optional<QString>& nc() const { return nc_; }
    const std::optional<QString>& cnonce() const { return cnonce_; }
    const std::optional<QString>& response() const { return response_; }

    // The longest field read; a longer one is read as neither scheme.
    static constexpr qsizetype MaximumFieldLength = 8192;

private:
    bool readDigestParameters(QStringView list);

    bool isBasic_ = false;
    bool isDigest_ = false;
    QString base64Credentials_;
    std::optional<QString> username_, realm_, nonce_, uri_, qop_, nc_, cnonce_, response_;
};
