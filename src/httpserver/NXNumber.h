// NXNumber: decimal parsing of numbers from text through the C conversions, as lenient as they
// are: leading blanks and a sign pass, the first non-digit ends the number. Each answers false
// with 0 stored for a null text, a text without digits, or an overflow. ("-1" passes the unsigned
// parser as all bits set: request lengths are parsed strictly elsewhere.)
#pragma once

#include <QString>

#include <cstdint>

class NXNumber {
public:
    NXNumber() = delete;

    static bool parseStringIntoSInt64(const QString& text, int64_t* value);
    static bool parseStringIntoUInt64(const QString& text, uint64_t* value);
    static bool parseStringIntoNSInteger(const QString& text, long* value);
    static bool parseStringIntoNSUInteger(const QString& text, unsigned long* value);
};
