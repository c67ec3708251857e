// NXHTTPRanges: the "Range" field of a GET read against a reply's length, and the texts of a
// 206 reply: "Content-Range" of one range, the part heads and closing of "multipart/byteranges".
#pragma once

#include "httpserver/NXRange.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace NXHTTPRanges {

// The ranges a "bytes=" field asks for within `length` bytes, sorted by location; nullopt when
// the field is malformed, asks for bytes outside the reply, or has overlapping ranges (ranges
// that only touch are fine), so the plain reply goes out. A zero-length suffix ("-0") is
// unsatisfiable too.
std::optional<std::vector<NXRange>> parse(const QString& field, uint64_t length);

// "bytes <first>-<last>/<length>".
QString contentRange(const NXRange& range, uint64_t length);

// The body of a reply with several ranges: before each range its part head, after the last the
// closing text.
struct MultiRangeBody {
    QString boundary;
    std::vector<QByteArray> partHeads;
    QByteArray closing;
    // Every byte of the body: heads, ranges and closing.
    uint64_t contentLength = 0;
};

// `boundary` empty: a new random UUID.
MultiRangeBody
multiRangeBody(const std::vector<NXRange>& ranges, uint64_t length, QString boundary = {});

} // namespace NXHTTPRanges
