// errno decides success, as the C conversions report both a missing number and an overflow there.
#include "httpserver/NXNumber.h"

#include <cerrno>
#include <cstdlib>

namespace {

template<class T, class Convert>
bool parse(const QString& text, T* value, Convert convert)
{
    if (text.isNull()) {
        if (value)
            *value = 0;
        return false;
    }
    const QByteArray utf8 = text.toUtf8();
    errno = 0;
    char* end = nullptr;
    const T result = T(convert(utf8.constData(), &end, 10));
    // glibc reports a text without digits only through the end pointer.
    const bool noDigits = end == utf8.constData();
    const bool ok = errno == 0 && !noDigits;
    if (value)
        *value = ok ? result : T(0);
    return ok;
}

} // namespace

bool NXNumber::parseStringIntoSInt64(const QString& text, int64_t* value)
{
    return parse(text, value, std::strtoll);
}

bool NXNumber::parseStringIntoUInt64(const QString& text, uint64_t* value)
{
    return parse(text, value, std::strtoull);
}

bool NXNumber::parseStringIntoNSInteger(const QString& text, long* value)
{
    return parse(text, value, std::strtol);
}

bool NXNumber::parseStringIntoNSUInteger(const QString& text, unsigned long* value)
{
    return parse(text, value, std::strtoul);
}
