// NXHTTPResponse: what a reply supplies to the HTTP connection (status, extra header fields and a
// body handed out piece by piece); NXHTTPResponseConnection: the two calls a response makes back.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include <cstdint>

class NXHTTPResponse {
public:
    virtual ~NXHTTPResponse() = default;

    // Ignored when chunked.
    virtual uint64_t contentLength() = 0;
    virtual uint64_t offset() = 0;
    virtual void setOffset(uint64_t offset) = 0;
    // Up to `length` bytes; an empty or null array when none is ready yet.
    virtual QByteArray readDataOfLength(uint64_t length) = 0;
    // All body data has been handed out.
    virtual bool isDone() = 0;

    // Hold the head back until the response says it has data.
    virtual bool delayResponseHeaders() { return false; }
    virtual int status() { return 200; }
    virtual QMap<QString, QString> httpHeaders() { return {}; }
    virtual bool isChunked() { return false; }
    // The connection no longer needs the response.
    virtual void connectionDidClose() { }
};

// The connection side, callable from any thread; calls of a response that is no longer the
// connection's current one are ignored.
class NXHTTPResponseConnection {
public:
    virtual ~NXHTTPResponseConnection() = default;
    virtual void responseHasAvailableData(NXHTTPResponse* sender) = 0;
    // The response cannot go on: the connection closes once its queued writes are sent.
    virtual void responseDidAbort(NXHTTPResponse* sender) = 0;
};
