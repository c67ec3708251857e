/*
 * Fixes the algorithm to MD5; digest() and hexString() do the work.
 */
#include "values/EXMD5Signature.h"

QByteArray EXMD5Signature::signatureForString(const QString& text)
{
    return digest(text, QCryptographicHash::Md5);
}

QString EXMD5Signature::hexSignatureForString(const QString& text)
{
    return hexString(signatureForString(text));
}
