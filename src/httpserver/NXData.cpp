// Digests through Qt's hashes (as the signatures of src/values), Base64 written out by hand for
// the lenient decoding rules.
#include "httpserver/NXData.h"

#include "values/EXSignature.h"

#include <QCryptographicHash>

namespace {

// The position of a character is its 6-bit value, so the order here has to agree with the offsets
// in sextet().
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Gives the 6-bit value of a Base64 character, or -1 for one outside the alphabet. "=" also gives
// -1, so the decoder has to test for it before calling this.
int sextet(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

} // namespace

QByteArray NXData::md5Digest(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Md5);
}

QByteArray NXData::sha1Digest(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha1);
}

QString NXData::hexStringValue(const QByteArray& data) { return EXSignature::hexString(data); }

// Works on groups of three bytes, with missing bytes taken as zero and their characters replaced
// by "=". The bytes 77, 97 ("Ma") give the values 19, 22 and 4, so the text is "TWE=".
QByteArray NXData::base64Encoded(const QByteArray& data)
{
    QByteArray result;
    // Four characters for each started group: 4 bytes give (4 + 2) / 3 * 4 = 8.
    result.reserve((data.size() + 2) / 3 * 4);
    // Read as unsigned because a plain char may be signed, and a byte from 0x80 up would then
    // become a negative table index.
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.constData());
    const qsizetype size = data.size();
    for (qsizetype i = 0; i < size; i += 3) {
        const unsigned b0 = bytes[i];
        const unsigned b1 = i + 1 < size ? bytes[i + 1] : 0;
        const unsigned b2 = i + 2 < size ? bytes[i + 2] : 0;
        result += kAlphabet[b0 >> 2];
        result += kAlphabet[((b0 & 0x3) << 4) | (b1 >> 4)];
        result += i + 1 < size ? kAlphabet[((b1 & 0xf) << 2) | (b2 >> 6)] : '=';
        result += i + 2 < size ? kAlphabet[b2 & 0x3f] : '=';
    }
    return result;
}

QByteArray NXData::base64Decoded(const QByteArray& text)
{
    QByteArray result;
    result.reserve(text.size() * 3 / 4);
    int group[4];
    int count = 0;
    bool padded = false;
    for (char c : text) {
        if (c == '=') {
            padded = true;
            break;
        }
        const int value = sextet(c);
        // Line breaks and blanks inside the text are passed over without disturbing the group
        // being filled.
        if (value < 0)
            continue;
        group[count++] = value;
        if (count == 4) {
            result += char((group[0] << 2) | (group[1] >> 4));
            result += char(((group[1] & 0xf) << 4) | (group[2] >> 2));
            result += char(((group[2] & 0x3) << 6) | group[3]);
            count = 0;
        }
    }
    // A padded group holds fewer than four values: two give one byte, three give two. "TWE="
    // arrives here with 19, 22 and 4 and yields 77 and 97.
    if (padded && count > 0) {
        if (count == 1) {
            result += char(group[0] << 2);
        } else {
            result += char((group[0] << 2) | (group[1] >> 4));
            if (count == 3)
                result += char(((group[1] & 0xf) << 4) | (group[2] >> 2));
        }
    }
    return result;
}
