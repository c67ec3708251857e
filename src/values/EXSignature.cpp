/*
 * Hashes text through QCryptographicHash and writes bytes as hexadecimal.
 */
#include "values/EXSignature.h"

QString EXSignature::hexString(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

QByteArray EXSignature::digest(const QString& text, QCryptographicHash::Algorithm algorithm)
{
    QByteArray bytes = text.toUtf8();
    const qsizetype nul = bytes.indexOf('\0');
    // What follows a NUL does not count: "ab", NUL, "cd" has the digest of "ab".
    if (nul >= 0)
        bytes.truncate(nul);
    return QCryptographicHash::hash(bytes, algorithm);
}
