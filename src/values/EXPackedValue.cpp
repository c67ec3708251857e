/*
 * Packs three whole numbers into one signed 64-bit integer, takes them apart again, and reads such
 * triples from text. Packing and unpacking work on the magnitude, and only the first part takes
 * the sign back. scan() drives a Scanner that moves forward through the trimmed text, and it
 * checks each part against its bounds before it reads the next separator.
 */
#include "values/EXPackedValue.h"

#include <limits>

namespace EXPackedValue {
namespace {

uint64_t magnitude(int64_t v)
{
    // Negating in unsigned arithmetic covers the smallest int64_t too: its magnitude, 2^63, fits
    // uint64_t but not int64_t.
    return v < 0 ? 0 - uint64_t(v) : uint64_t(v);
}

// A scanner in the manner of the platform's: blanks and line breaks are skipped before each token.
class Scanner {
public:
    explicit Scanner(const QString& text) : text_(text) {}

    void skipBlanks()
    {
        while (pos_ < text_.size() && text_.at(pos_).isSpace())
            ++pos_;
    }

    // An optionally signed run of decimal digits; huge values saturate rather than overflow.
    std::optional<int64_t> scanInteger()
    {
        skipBlanks();
        // Works on a copy of the position, so that a sign without digits is left unread.
        qsizetype p = pos_;
        bool negative = false;
        if (p < text_.size() && (text_.at(p) == u'-' || text_.at(p) == u'+')) {
            negative = text_.at(p) == u'-';
            ++p;
        }
        const qsizetype digitsStart = p;
        uint64_t value = 0;
        bool saturated = false;
        while (p < text_.size() && text_.at(p) >= u'0' && text_.at(p) <= u'9') {
            const uint64_t digit = text_.at(p).unicode() - u'0';
            // Tests before multiplying, so value never wraps. Once set, the flag stays set while
            // the remaining digits are still passed over.
            if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10)
                saturated = true;
            else
                value = value * 10 + digit;
            ++p;
        }
        if (p == digitsStart)
            return std::nullopt;
        pos_ = p;
        constexpr uint64_t maxPositive = uint64_t(std::numeric_limits<int64_t>::max());
        if (negative)
            return (saturated || value > maxPositive) ? std::numeric_limits<int64_t>::min()
                                                      : -int64_t(value);
        return (saturated || value > maxPositive) ? std::numeric_limits<int64_t>::max()
                                                  : int64_t(value);
    }

    // The length of the run of `c` at the scan position (after blanks), consumed.
    qsizetype scanRun(QChar c)
    {
        skipBlanks();
        const qsizetype start = pos_;
        while (pos_ < text_.size() && text_.at(pos_) == c)
            ++pos_;
        return pos_ - start;
    }

private:
    const QString& text_;
    qsizetype pos_ = 0;
};

} // namespace

int64_t pack(int64_t first, int64_t second, int64_t third)
{
    // pack(-1, 2, 3) makes 65536 + 512 + 3 = 66051 and answers -66051. A second or third part
    // outside 0..255 would spill into its neighbours.
    const uint64_t packed = magnitude(first) * 65536u + uint64_t(second) * 256u + uint64_t(third);
    return int64_t(first < 0 ? 0 - packed : packed);
}

int64_t first(int64_t packed)
{
    const uint64_t high = magnitude(packed) >> 16;
    return packed < 0 ? -int64_t(high) : int64_t(high);
}

int64_t second(int64_t packed)
{
    return int64_t((magnitude(packed) >> 8) & 0xff);
}

int64_t third(int64_t packed)
{
    return int64_t(magnitude(packed) & 0xff);
}

std::optional<std::array<int64_t, 3>> scan(const QString& text, QChar separator, int64_t firstMin,
                                           int64_t firstMax, int64_t secondMin, int64_t secondMax,
                                           int64_t thirdMin, int64_t thirdMax)
{
    // The scanner keeps only a reference, so the trimmed text must outlive it.
    const QString trimmed = text.trimmed();
    Scanner scanner(trimmed);
    const auto a = scanner.scanInteger();
    // A missing separator counts 0 and a doubled one 2, so "8 30:00" and "8::30:00" both fail
    // here.
    if (!a || *a < firstMin || *a > firstMax || scanner.scanRun(separator) != 1)
        return std::nullopt;
    const auto b = scanner.scanInteger();
    if (!b || *b < secondMin || *b > secondMax || scanner.scanRun(separator) != 1)
        return std::nullopt;
    const auto c = scanner.scanInteger();
    if (!c || *c < thirdMin || *c > thirdMax)
        return std::nullopt;
    return std::array<int64_t, 3>{*a, *b, *c};
}

} // namespace EXPackedValue
