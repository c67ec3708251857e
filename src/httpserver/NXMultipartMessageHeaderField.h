// NXMultipartMessageHeaderField: one field of a multipart part's header ("Content-Disposition:
// form-data; name="file"; filename="a.txt""), with its value and parameters.
#pragma once

#include <QByteArrayView>
#include <QMap>
#include <QString>
#include <QStringConverter>

#include <optional>

class NXMultipartMessageHeaderField {
public:
    // Parses one field without its line end; nullopt (with the reason logged) when it has no
    // colon, a name that is not ASCII, a value that does not decode in `encoding`, or parameters
    // that cannot be read. Blanks after ":" and ";" are optional.
    static std::optional<NXMultipartMessageHeaderField>
    fromData(QByteArrayView data, QStringConverter::Encoding encoding);

    const QString& name() const { return name_; }
    const QString& value() const { return value_; }
    const QMap<QString, QString>& params() const { return params_; }
    QString description() const;

    bool operator==(const NXMultipartMessageHeaderField&) const = default;

private:
    bool parseParams(QByteArrayView bytes, QStringConverter::Encoding encoding);

    QString name_;
    QString value_;
    QMap<QString, QString> params_;
};
