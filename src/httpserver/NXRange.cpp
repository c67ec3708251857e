// Range arithmetic in unsigned 64 bits; ends are compared, never subtracted below zero.
#include "httpserver/NXRange.h"

#include "httpserver/NXNumber.h"

#include <algorithm>

bool NXRange::operator<(const NXRange& other) const { return NXRangeOrder(*this, other) < 0; }

// A gap between the ranges is covered too: {2, 3} and {10, 5} start at 2 and end at max(5, 15) =
// 15, which gives {2, 13}.
NXRange NXRangeUnion(const NXRange& r1, const NXRange& r2)
{
    const uint64_t location = std::min(r1.location, r2.location);
    const uint64_t end = std::max(r1.location + r1.length, r2.location + r2.length);
    return NXRange{location, end - location};
}

NXRange NXRangeIntersection(const NXRange& r1, const NXRange& r2)
{
    const uint64_t end1 = r1.location + r1.length;
    const uint64_t end2 = r2.location + r2.length;
    // The strict comparison lets touching ranges through: {0, 5} and {5, 5} give {5, 0}. It also
    // keeps the subtraction below from wrapping, as the smaller end is then at least the larger
    // location.
    if (end1 < r2.location || end2 < r1.location)
        return NXRange{0, 0};
    const uint64_t location = std::max(r1.location, r2.location);
    const uint64_t end = std::min(end1, end2);
    return NXRange{location, end - location};
}

QString NXRangeToString(const NXRange& range)
{
    return QStringLiteral("{%1, %2}").arg(range.location).arg(range.length);
}

NXRange NXRangeParse(const QString& text)
{
    QString runs[2];
    int run = -1;
    bool inRun = false;
    for (QChar c : text) {
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (digit && !inRun) {
            // A third run stops the loop before it could index past the two slots: "1-22/3" keeps
            // "1" and "22".
            if (++run > 1)
                break;
        }
        inRun = digit;
        if (digit)
            runs[run] += c;
    }
    NXRange range;
    // A null text makes the parser store 0, so "{7}" becomes {7, 0}. The answer is ignored, and an
    // overflowing run also gives 0.
    NXNumber::parseStringIntoUInt64(runs[0].isEmpty() ? QString() : runs[0], &range.location);
    NXNumber::parseStringIntoUInt64(runs[1].isEmpty() ? QString() : runs[1], &range.length);
    return range;
}

int NXRangeOrder(const NXRange& r1, const NXRange& r2)
{
    if (r1.location != r2.location)
        return r1.location < r2.location ? -1 : 1;
    if (r1.length != r2.length)
        return r1.length < r2.length ? -1 : 1;
    return 0;
}
