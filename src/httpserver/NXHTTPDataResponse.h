// NXHTTPDataResponse: a reply whose body is data in memory, handed out without copying.
#pragma once

#include "httpserver/NXHTTPResponse.h"

class NXHTTPDataResponse : public NXHTTPResponse {
public:
    explicit NXHTTPDataResponse(QByteArray data);

    uint64_t contentLength() override { return uint64_t(data_.size()); }
    uint64_t offset() override { return offset_; }
    void setOffset(uint64_t offset) override { offset_ = offset; }
    // The next bytes as a view on the response's data: valid while the response lives, which the
    // connection ensures until the reply's writes are done.
    QByteArray readDataOfLength(uint64_t length) override;
    bool isDone() override { return offset_ >= uint64_t(data_.size()); }

protected:
    const QByteArray& data() const { return data_; }

private:
    uint64_t offset_ = 0;
    QByteArray data_;
};
