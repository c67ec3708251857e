// EXSHA1Signature: the SHA-1 digest of a text (20 bytes) and its 40-character hexadecimal form.
#pragma once

#include "values/EXSignature.h"

class EXSHA1Signature : public EXSignature {
public:
    EXSHA1Signature() = delete;

    // The digest of the text's UTF-8 bytes (up to the first NUL character).
    static QByteArray signatureForString(const QString& text);
    static QString hexSignatureForString(const QString& text);
};
