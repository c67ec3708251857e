/*
 * Fixes the algorithm to SHA-1 and leaves hashing and hexadecimal form to EXSignature.
 */
#include "values/EXSHA1Signature.h"

QByteArray EXSHA1Signature::signatureForString(const QString& text)
{
    return digest(text, QCryptographicHash::Sha1);
}

QString EXSHA1Signature::hexSignatureForString(const QString& text)
{
    return hexString(signatureForString(text));
}
