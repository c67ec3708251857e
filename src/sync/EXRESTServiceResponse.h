// EXRESTServiceResponse: the HTTP reply of a REST service: the REST response's bytes as body and
// the extra header fields (such as "Set-Cookie") the connection adds to the head.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

class EXRESTServiceResponse {
public:
    explicit EXRESTServiceResponse(QByteArray data) : data_(std::move(data)) { }
    virtual ~EXRESTServiceResponse() = default;

    const QByteArray& body() const { return data_; }
    // Sets one header field, replacing an earlier value of the same name.
    void addHttpHeader(const QString& name, const QString& value) { headers_[name] = value; }
    QMap<QString, QString> httpHeaders() { return headers_; }

private:
    QByteArray data_;
    QMap<QString, QString> headers_;
};
