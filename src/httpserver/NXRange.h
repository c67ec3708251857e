// NXRange: a byte range (location, length) of two unsigned 64-bit values, covering the bytes
// location to location + length - 1, and its operations.
#pragma once

#include <QString>

#include <cstdint>

struct NXRange {
    uint64_t location = 0;
    uint64_t length = 0;

    bool operator==(const NXRange& other) const = default;
    // Ordered by NXRangeOrder, so lists of ranges sort with std::sort.
    bool operator<(const NXRange& other) const;
};

inline NXRange NXMakeRange(uint64_t location, uint64_t length) { return NXRange{location, length}; }

// From the smaller location to the larger end.
NXRange NXRangeUnion(const NXRange& r1, const NXRange& r2);
// (0, 0) when one ends before the other begins; ranges that only touch give length 0.
NXRange NXRangeIntersection(const NXRange& r1, const NXRange& r2);
// "{location, length}".
QString NXRangeToString(const NXRange& range);
// The first two runs of decimal digits; a missing run gives 0.
NXRange NXRangeParse(const QString& text);
// -1, 0 or 1 by location, then by length.
int NXRangeOrder(const NXRange& r1, const NXRange& r2);
