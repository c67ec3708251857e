// NXHTTPRedirectResponse: an empty 302 reply pointing at another path.
#pragma once

#include "httpserver/NXHTTPResponse.h"

// Answers with status 302 and a Location header holding the path exactly as given; the body is
// empty, so it reports itself done from the start, reads yield nothing and a set offset is
// ignored.
class NXHTTPRedirectResponse : public NXHTTPResponse {
public:
    explicit NXHTTPRedirectResponse(const QString& path)
        : redirectPath_(path)
    {
    }

    uint64_t contentLength() override { return 0; }
    uint64_t offset() override { return 0; }
    void setOffset(uint64_t) override { }
    QByteArray readDataOfLength(uint64_t) override { return QByteArray(); }
    bool isDone() override { return true; }
    int status() override { return 302; }
    QMap<QString, QString> httpHeaders() override
    {
        return {{QStringLiteral("Location"), redirectPath_}};
    }

private:
    QString redirectPath_;
};
