// EXSignature: the hexadecimal form of digests (and of any bytes), shared by the MD5 and SHA-1
// signatures that the cloud client signs its requests with.
#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>

class EXSignature {
public:
    EXSignature() = delete;

    // Lower-case hexadecimal, two characters per byte, high half first.
    static QString hexString(const QByteArray& bytes);

protected:
    // The digest of the text's UTF-8 bytes up to the first NUL character.
    static QByteArray digest(const QString& text, QCryptographicHash::Algorithm algorithm);
};
