// EXMD5Signature: the MD5 digest of a text (16 bytes) and its 32-character hexadecimal form.
#pragma once

#include "values/EXSignature.h"

class EXMD5Signature : public EXSignature {
public:
    EXMD5Signature() = delete;

    // The digest of the text's UTF-8 bytes (up to the first NUL character).
    static QByteArray signatureForString(const QString& text);
    static QString hexSignatureForString(const QString& text);
};
