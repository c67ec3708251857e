// Escaping control characters of log text.
#include "log/NXLogText.h"

namespace {

// Replaces control characters in log text with a printable form. A first scan finds the earliest
// such character and returns the shared input if there is none; otherwise the text is rebuilt from
// that point on.
bool isEscaped(char16_t c)
{
    return (c < 0x20 && c != u'\t') || (c >= 0x7f && c <= 0x9f);
}

} // namespace

QString NXLogText::escapingControlCharacters(const QString& text)
{
    qsizetype end = text.size();
    if (end > 0 && text.at(end - 1) == u'\n')
        --end;
    qsizetype first = 0;
    while (first < end && !isEscaped(text.at(first).unicode()))
        ++first;
    if (first == end)
        return text;

    static const char digits[] = "0123456789abcdef";
    QString escaped;
    escaped.reserve(text.size() + 16);
    escaped.append(QStringView(text).left(first));
    for (qsizetype i = first; i < end; ++i) {
        const char16_t c = text.at(i).unicode();
        if (isEscaped(c)) {
            // Escaped characters end at 0x9f, so two hex digits suffice: 0x1b gives "1" then "b".
            escaped.append(QLatin1String("\\x"));
            escaped.append(QLatin1Char(digits[(c >> 4) & 0xf]));
            escaped.append(QLatin1Char(digits[c & 0xf]));
        } else {
            escaped.append(QChar(c));
        }
    }
    if (end < text.size())
        escaped.append(u'\n');
    return escaped;
}
