// NXData: digests, hexadecimal text and Base64 of byte data, shared by authentication, the
// WebSocket handshake and the multipart parser.
#pragma once

#include <QByteArray>
#include <QString>

class NXData {
public:
    NXData() = delete;

    static QByteArray md5Digest(const QByteArray& data);  // 16 bytes
    static QByteArray sha1Digest(const QByteArray& data); // 20 bytes
    // Two lower-case hexadecimal digits per byte.
    static QString hexStringValue(const QByteArray& data);
    // Standard alphabet, "=" padding, no line breaks.
    static QByteArray base64Encoded(const QByteArray& data);
    // Lenient: skips characters outside the alphabet, stops at the first "=", and drops the
    // characters of an unfinished last group that no "=" follows (a lone last character before
    // "=" still gives one byte).
    static QByteArray base64Decoded(const QByteArray& text);
};
