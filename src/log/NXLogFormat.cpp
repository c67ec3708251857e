// Directives take their arguments in order; hexadecimal and address forms convert the decimal
// text back, since every argument arrives as text.
#include "log/NXLogFormat.h"

#include <cstring>

QString NXLogFormat::render(const char* format, const std::vector<QString>& arguments)
{
    QString result;
    size_t next = 0;
    const char* p = format;
    while (*p) {
        if (*p != '%') {
            const char* end = std::strchr(p, '%');
            const size_t length = end ? size_t(end - p) : std::strlen(p);
            result += QString::fromUtf8(p, qsizetype(length));
            p += length;
            continue;
        }
        if (p[1] == '%') {
            result += QLatin1Char('%');
            p += 2;
            continue;
        }
        // One directive: "%@", "%p", "%i", "%d", "%x", "%u", "%hu", "%qu", "%lu", "%llu", "%ld",
        // "%lld".
        const char* q = p + 1;
        while (*q == 'l' || *q == 'q' || *q == 'h')
            ++q;
        if (!*q || !std::strchr("@pidxu", *q)) {
            result += QLatin1Char('%');
            ++p;
            continue;
        }
        const char conversion = *q;
        if (next >= arguments.size()) {
            result += QString::fromUtf8(p, qsizetype(q - p + 1));
        } else {
            const QString& argument = arguments[next++];
            if (conversion == 'x') {
                bool ok = false;
                const qlonglong value = argument.toLongLong(&ok);
                result += ok ? QString::number(quint64(value), 16) : argument;
            } else {
                result += argument;
            }
        }
        p = q + 1;
    }
    return result;
}
