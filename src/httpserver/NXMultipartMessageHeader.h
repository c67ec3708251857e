// NXMultipartMessageHeader: the header block of one part of a multipart body, split into fields
// (folded lines kept inside their field) and parsed.
#pragma once

#include "httpserver/NXMultipartMessageHeaderField.h"

#include <QMap>

class NXMultipartMessageHeader {
public:
    // `data` is the block up to and including its last line's CRLF (empty for a part without
    // fields). Fields that cannot be parsed are logged and skipped; a later field replaces an
    // earlier one of the same name; with no field at all, "Content-Type" is "text/plain".
    NXMultipartMessageHeader(QByteArrayView data, QStringConverter::Encoding formEncoding);

    const QMap<QString, NXMultipartMessageHeaderField>& fields() const { return fields_; }
    // The field of that name; null when there is none.
    const NXMultipartMessageHeaderField* field(const QString& name) const;
    // The content transfer coding of the header; always 0 (not read from the fields).
    int32_t encoding() const { return 0; }
    QString description() const;

private:
    QMap<QString, NXMultipartMessageHeaderField> fields_;
};
