// NXHTTPDigest: the arithmetic of HTTP Digest authentication (qop "auth", MD5) and a comparison of
// secrets that takes the same time wherever they differ.
#pragma once

#include <QString>

namespace NXHTTPDigest {

// The "response" a client must send: MD5 hex of HA1:nonce:nc:cnonce:qop:HA2, where HA1 is of
// user:realm:password and HA2 of method:uri.
QString expectedResponse(const QString& username, const QString& realm, const QString& password,
                         const QString& method, const QString& uri, const QString& nonce,
                         const QString& nc, const QString& cnonce, const QString& qop);

// Equal texts, compared in constant time for texts of one length.
bool secretsEqual(const QString& a, const QString& b);

// A Digest "nc" value: its leading hexadecimal digits; 0 for none, and for counts past 63 bits.
int64_t nonceCount(const QString& nc);

} // namespace NXHTTPDigest
