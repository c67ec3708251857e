// EXRESTServiceResponse: the HTTP reply of a REST service: the REST response's bytes as body and
// the extra header fields (such as "Set-Cookie") the connection adds to the head.
#pragma once

#include "httpserver/NXHTTPDataResponse.h"

#include <QMap>
#include <QString>

class EXRESTServiceResponse : public NXHTTPDataResponse {
public:
    explicit EXRESTServiceResponse(QByteArray data) : NXHTTPDataResponse(std::move(data)) { }

    const QByteArray& body() const { return data(); }
    // Sets one header field, replacing an earlier value of the same name.
    void addHttpHeader(const QString& name, const QString& value) { headers_[name] = value; }
    QMap<QString, QString> httpHeaders() override { return headers_; }

private:
    QMap<QString, QString> headers_;
};
