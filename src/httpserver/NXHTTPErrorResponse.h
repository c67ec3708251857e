// NXHTTPErrorResponse: an empty reply with a chosen status.
#pragma once

#include "httpserver/NXHTTPResponse.h"

// The body is empty and done from the start, so offsets and read lengths are ignored. The status
// is passed on as given, without a range check.
class NXHTTPErrorResponse : public NXHTTPResponse {
public:
    explicit NXHTTPErrorResponse(int32_t errorCode)
        : status_(errorCode)
    {
    }

    uint64_t contentLength() override { return 0; }
    uint64_t offset() override { return 0; }
    void setOffset(uint64_t) override { }
    QByteArray readDataOfLength(uint64_t) override { return QByteArray(); }
    bool isDone() override { return true; }
    int status() override { return status_; }

private:
    int32_t status_;
};
