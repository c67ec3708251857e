/*
 * Computes the value a Digest client's answer must match, compares two secrets, and parses the
 * client's hexadecimal request counter. The functions share no state; a caller can pass the result
 * of expectedResponse and the client's value to secretsEqual. Texts are hashed and compared as
 * UTF-8 bytes.
 */
#include "httpserver/NXHTTPDigest.h"

#include "httpserver/NXData.h"

#include <QStringList>

namespace {

QString md5Hex(const QString& text)
{
    return NXData::hexStringValue(NXData::md5Digest(text.toUtf8()));
}

} // namespace

QString NXHTTPDigest::expectedResponse(const QString& username, const QString& realm,
                                       const QString& password, const QString& method,
                                       const QString& uri, const QString& nonce, const QString& nc,
                                       const QString& cnonce, const QString& qop)
{
    // The multi-argument arg() fills its places in one pass, so a "%2" inside a user name stays as
    // it is.
    const QString ha1 = md5Hex(QStringLiteral("%1:%2:%3").arg(username, realm, password));
    const QString ha2 = md5Hex(QStringLiteral("%1:%2").arg(method, uri));
    return md5Hex(QStringList {ha1, nonce, nc, cnonce, qop, ha2}.join(u':'));
}

bool NXHTTPDigest::secretsEqual(const QString& a, const QString& b)
{
    const QByteArray left = a.toUtf8();
    const QByteArray right = b.toUtf8();
    if (left.size() != right.size())
        return false;
    // Every byte is compared whatever the first difference: the time taken tells nothing about
    // where a guess went wrong.
    unsigned char difference = 0;
    for (qsizetype i = 0; i < left.size(); ++i)
        difference |= static_cast<unsigned char>(left[i] ^ right[i]);
    return difference == 0;
}

int64_t NXHTTPDigest::nonceCount(const QString& nc)
{
    int64_t value = 0;
    for (const QChar c : nc) {
        const char16_t u = c.unicode();
        const int digit = u >= u'0' && u <= u'9' ? u - u'0'
            : u >= u'a' && u <= u'f'             ? u - u'a' + 10
            : u >= u'A' && u <= u'F'             ? u - u'A' + 10
                                                 : -1;
        // The first other character ends the number: "1fz" gives 31.
        if (digit < 0)
            break;
        // Tested before multiplying, as signed overflow is undefined: sixteen digits starting with
        // 7 still fit, starting with 8 they give 0.
        if (value > (INT64_MAX - digit) / 16)
            return 0;
        value = value * 16 + digit;
    }
    return value;
}
