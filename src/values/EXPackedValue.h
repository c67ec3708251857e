// The packing shared by date-only and time-only values: three parts in one signed 64-bit integer,
// sign(first) * (|first| * 65536 + second * 256 + third), and the text scanner for their forms.
#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace EXPackedValue {

// Packs without range checks; arithmetic wraps like two's complement instead of overflowing.
int64_t pack(int64_t first, int64_t second, int64_t third);
int64_t first(int64_t packed);   // |v| >> 16, negated when v < 0
int64_t second(int64_t packed);  // bits 8..15 of |v|
int64_t third(int64_t packed);   // bits 0..7 of |v|

// Reads "<int> <sep> <int> <sep> <int>" with blanks allowed around each part, a separator run of
// exactly one character, and the second and third parts within [secondMin, secondMax] and
// [thirdMin, thirdMax]; firstMin/firstMax bound the first part. Text after the third part is
// ignored. Answers nothing when a step fails or when the first part cannot be packed.
std::optional<std::array<int64_t, 3>> scan(const QString& text, QChar separator, int64_t firstMin,
                                           int64_t firstMax, int64_t secondMin, int64_t secondMax,
                                           int64_t thirdMin, int64_t thirdMax);

} // namespace EXPackedValue
