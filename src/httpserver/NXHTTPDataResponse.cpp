// Whole data goes out as the shared array itself; a part as a raw view into it.
#include "httpserver/NXHTTPDataResponse.h"

#include <algorithm>

NXHTTPDataResponse::NXHTTPDataResponse(QByteArray data)
    : data_(std::move(data))
{
}

QByteArray NXHTTPDataResponse::readDataOfLength(uint64_t length)
{
    const uint64_t size = uint64_t(data_.size());
    const uint64_t remaining = offset_ < size ? size - offset_ : 0;
    const uint64_t count = std::min(length, remaining);
    const uint64_t start = offset_;
    offset_ += count;
    if (start == 0 && count == size)
        return data_;
    return QByteArray::fromRawData(data_.constData() + start, qsizetype(count));
}
