/*
 * Reads cookies from header text, completes them and decides which hosts and paths they apply to
 * and which URL may set them. parseCookies() leaves domain and path empty where the text names
 * none; normalize() then fills them from the URL, and the matching methods work on the result. A
 * domain with a leading dot covers a host and its subdomains, one without it that single host.
 * mayBeSetBy() also consults the public suffix rules, which are sorted once into three sets.
 */
#include "httpclient/NXHTTPCookie.h"

#include "httpclient/NXIPAddress.h"

#include <QSet>

#include <algorithm>
#include <cstring>
#include <optional>

// Built in from the public suffix list, one rule a line.
extern const char kNXPublicSuffixList[];

namespace {

bool isAddress(const QString& host)
{
    return NXIPAddress::fromString(host).has_value();
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

QByteArray trimmed(const QByteArray& text, qsizetype from, qsizetype to)
{
    while (from < to && isSpace(text[from]))
        ++from;
    while (to > from && isSpace(text[to - 1]))
        --to;
    return text.mid(from, to - from);
}

// Reads up to (not past) the first of `stops`.
qsizetype scan(const QByteArray& text, qsizetype at, const char* stops)
{
    // strchr() also finds the zero that ends `stops`, so a zero byte in the text stops the scan
    // too.
    while (at < text.size() && !std::strchr(stops, text[at]))
        ++at;
    return at;
}

// The value of an "Expires" attribute: up to ';', or to a comma that does not follow the weekday
// name a date begins with.
qsizetype scanDate(const QByteArray& text, qsizetype at)
{
    const qsizetype start = at;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c == ';' || c == '\n')
            return at;
        // In "Sun, 06 Nov 1994 08:49:37 GMT, b=2" the text before the first comma is letters only,
        // so the scan goes on; before the second it holds digits and spaces, so the value ends
        // there.
        if (c == ',') {
            const QByteArray before = trimmed(text, start, at);
            const bool weekday
                = !before.isEmpty() && std::all_of(before.begin(), before.end(), [](char d) {
                      return (d >= 'a' && d <= 'z') || (d >= 'A' && d <= 'Z');
                  });
            if (!weekday)
                return at;
        }
    }
    return at;
}

struct PublicSuffixes {
    QSet<QString> rules;
    QSet<QString> wildcards; // "*.ck" as "ck"
    QSet<QString> exceptions; // "!www.ck" as "www.ck"
};

const PublicSuffixes& publicSuffixes()
{
    // Read on the first cookie with a domain: most runs never set one.
    static const PublicSuffixes suffixes = [] {
        PublicSuffixes read;
        for (const QByteArray& line :
             QByteArray::fromRawData(kNXPublicSuffixList,
                                     qsizetype(std::strlen(kNXPublicSuffixList)))
                 .split('\n')) {
            const QString rule = QString::fromUtf8(line).trimmed().toLower();
            if (rule.isEmpty())
                continue;
            if (rule.startsWith(QLatin1String("*.")))
                read.wildcards.insert(rule.mid(2));
            else if (rule.startsWith(u'!'))
                read.exceptions.insert(rule.mid(1));
            else
                read.rules.insert(rule);
        }
        return read;
    }();
    return suffixes;
}

} // namespace

NXHTTPCookie::NXHTTPCookie(QByteArray name, QByteArray value)
    : name_(std::move(name)), value_(std::move(value))
{
}

// Value, expiry and flags do not count. The comparison is exact, so both cookies should have been
// through normalize().
bool NXHTTPCookie::hasSameIdentity(const NXHTTPCookie& other) const
{
    return name_ == other.name_ && domain_ == other.domain_ && path_ == other.path_;
}

void NXHTTPCookie::normalize(const QUrl& url)
{
    if (path_.isEmpty() || !path_.startsWith(u'/')) {
        // The folder of the URL's path, without its closing slash.
        const QString path = url.path();
        const qsizetype slash = path.lastIndexOf(u'/');
        // "/a/b" gives "/a", and "/a/b/" gives "/a/b"; "/a" and an empty path give "/".
        path_ = slash <= 0 ? QStringLiteral("/") : path.left(slash);
    }
    // Without a named domain the cookie belongs to the URL's host alone and gets no dot. A second
    // call would take that bare host for a named domain and add one, so call this once per cookie.
    if (domain_.isEmpty())
        domain_ = url.host().toLower();
    else if (!domain_.startsWith(u'.') && !isAddress(domain_))
        domain_.prepend(u'.');
}

QList<NXHTTPCookie> NXHTTPCookie::parseCookies(const QByteArray& text)
{
    QList<NXHTTPCookie> cookies;
    qsizetype at = 0;
    while (at < text.size()) {
        // name=value
        const qsizetype pairEnd = scan(text, at, ";,\n");
        const qsizetype equals = text.indexOf('=', at);
        NXHTTPCookie cookie;
        bool named = false;
        // An "=" beyond the end of the pair belongs to an attribute or a later cookie, as in "a;
        // Path=/". Such a pair, or one with an empty name, has its attributes read but yields no
        // cookie.
        if (equals >= 0 && equals < pairEnd) {
            cookie.name_ = trimmed(text, at, equals);
            cookie.value_ = trimmed(text, equals + 1, pairEnd);
            named = !cookie.name_.isEmpty();
        }
        at = pairEnd;
        std::optional<qint64> maxAge;
        // ; attribute[=value] ...
        while (at < text.size() && text[at] == ';') {
            ++at;
            const qsizetype nameEnd = scan(text, at, "=;,\n");
            const QByteArray attribute = trimmed(text, at, nameEnd).toLower();
            QByteArray value;
            at = nameEnd;
            if (at < text.size() && text[at] == '=') {
                // Only a date may contain a comma; for other attributes it starts the next cookie.
                const qsizetype valueEnd
                    = attribute == "expires" ? scanDate(text, at + 1) : scan(text, at + 1, ";,\n");
                value = trimmed(text, at + 1, valueEnd);
                at = valueEnd;
            }
            if (attribute == "domain") {
                QString domain = QString::fromUtf8(value).toLower();
                while (domain.startsWith(u'.'))
                    domain.remove(0, 1);
                // "Example.com" and ".example.com" both end up as ".example.com"; an address has
                // no subdomains and stays bare. An empty value leaves the domain for normalize()
                // to fill.
                if (!domain.isEmpty())
                    cookie.domain_ = isAddress(domain) ? domain : u'.' + domain;
            } else if (attribute == "path") {
                if (value.startsWith('/'))
                    cookie.path_ = QString::fromUtf8(value);
            } else if (attribute == "expires") {
                const QDateTime date = parseExpiryDate(value);
                if (date.isValid())
                    cookie.expirationDate_ = date;
            } else if (attribute == "max-age") {
                bool ok = false;
                const qint64 seconds = value.toLongLong(&ok);
                if (ok)
                    maxAge = seconds;
            } else if (attribute == "secure") {
                cookie.secure_ = true;
            } else if (attribute == "httponly") {
                cookie.httpOnly_ = true;
            }
        }
        // Max-Age wins over Expires; zero or less ends the cookie now.
        if (maxAge) {
            // The epoch serves as a date long past. The cap of 2^40 seconds, over 34000 years,
            // keeps a huge Max-Age within what the date arithmetic can hold.
            cookie.expirationDate_ = *maxAge <= 0 ? QDateTime::fromSecsSinceEpoch(0, Qt::UTC)
                                                  : QDateTime::currentDateTimeUtc().addSecs(
                                                      std::min<qint64>(*maxAge, qint64(1) << 40));
        }
        if (named)
            cookies.append(cookie);
        if (at < text.size())
            ++at; // past the comma or line end before the next cookie
    }
    return cookies;
}

// Splits the text into tokens and lets each fill the first open field it fits, tried in the order
// time, day, month, year. "Sun, 06 Nov 1994 08:49:37 GMT" gives day 6, month 11, year 1994 and the
// time; "Sun" and "GMT" fit nothing and are passed over. The result is always taken as UTC, and is
// invalid if a field is missing or out of range.
QDateTime NXHTTPCookie::parseExpiryDate(const QByteArray& text)
{
    const auto delimiter = [](unsigned char c) {
        // The colon, 0x3A, is left out so that a time stays one token, while "06-Nov-94" falls
        // into three.
        return c == 0x09 || (c >= 0x20 && c <= 0x2F) || (c >= 0x3B && c <= 0x40)
            || (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E);
    };
    const auto digits = [](const QByteArray& token, qsizetype from, int least, int most,
                           int* value) -> qsizetype {
        qsizetype at = from;
        int number = 0;
        while (at < token.size() && at - from < most && token[at] >= '0' && token[at] <= '9')
            number = number * 10 + (token[at++] - '0');
        if (at - from < least)
            return -1;
        *value = number;
        return at;
    };
    static const char* const months[]
        = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
    int hour = -1, minute = 0, second = 0, day = -1, month = -1, year = -1;
    qsizetype at = 0;
    while (at < text.size()) {
        while (at < text.size() && delimiter(uchar(text[at])))
            ++at;
        const qsizetype start = at;
        while (at < text.size() && !delimiter(uchar(text[at])))
            ++at;
        const QByteArray token = text.mid(start, at - start);
        if (token.isEmpty())
            continue;
        const auto endsDigits = [&](qsizetype end) {
            // Refuses a number that goes on: "1994" read with at most two digits stops before "9",
            // so it is not taken for a day.
            return end >= 0 && (end == token.size() || token[end] < '0' || token[end] > '9');
        };
        int a = 0, b = 0, c = 0;
        if (hour < 0) {
            qsizetype end = digits(token, 0, 1, 2, &a);
            if (end > 0 && end < token.size() && token[end] == ':') {
                end = digits(token, end + 1, 1, 2, &b);
                if (end > 0 && end < token.size() && token[end] == ':') {
                    end = digits(token, end + 1, 1, 2, &c);
                    if (endsDigits(end)) {
                        hour = a, minute = b, second = c;
                        continue;
                    }
                }
            }
        }
        if (day < 0 && endsDigits(digits(token, 0, 1, 2, &a))) {
            day = a;
            continue;
        }
        if (month < 0 && token.size() >= 3) {
            const QByteArray name = token.left(3).toLower();
            for (int i = 0; i < 12; ++i) {
                if (name == months[i])
                    month = i + 1;
            }
            if (month > 0)
                continue;
        }
        if (year < 0 && endsDigits(digits(token, 0, 2, 4, &a)))
            year = a;
    }
    // Two-digit years: 94 becomes 1994 and 37 becomes 2037.
    if (year >= 70 && year <= 99)
        year += 1900;
    else if (year >= 0 && year <= 69)
        year += 2000;
    if (hour < 0 || day < 1 || day > 31 || month < 0 || year < 1601 || hour > 23 || minute > 59
        || second > 59)
        return QDateTime();
    // Catches days the month does not have, such as 31 February, which pass the range test above.
    const QDate date(year, month, day);
    if (!date.isValid())
        return QDateTime();
    return QDateTime(date, QTime(hour, minute, second), Qt::UTC);
}

bool NXHTTPCookie::matchesHost(const QString& host) const
{
    const QString name = host.toLower();
    if (!domain_.startsWith(u'.'))
        return name == domain_.toLower();
    const QString domain = domain_.toLower();
    return name == QStringView(domain).mid(1) || (name.endsWith(domain) && !isAddress(name));
}

bool NXHTTPCookie::matchesPath(const QString& path) const
{
    const QString request = path.isEmpty() ? QStringLiteral("/") : path;
    const QString own = path_.isEmpty() ? QStringLiteral("/") : path_;
    if (!request.startsWith(own))
        return false;
    // "/a" matches "/a" and "/a/b" but not "/ab". Equal lengths are tested first, which keeps the
    // index below inside the request path.
    return request.size() == own.size() || own.endsWith(u'/') || request[own.size()] == u'/';
}

bool NXHTTPCookie::mayBeSetBy(const QUrl& url) const
{
    const QString host = url.host().toLower();
    if (!matchesHost(host))
        return false;
    if (!domain_.startsWith(u'.'))
        return true; // the host itself
    const QString domain = domain_.mid(1).toLower();
    // A host may name itself even when it is a public suffix; any other host is refused a domain
    // that is one.
    return host == domain || !isPublicSuffix(domain);
}

bool NXHTTPCookie::isPublicSuffix(const QString& domain)
{
    if (!domain.contains(u'.'))
        return true;
    const PublicSuffixes& list = publicSuffixes();
    if (list.exceptions.contains(domain))
        return false;
    if (list.rules.contains(domain))
        return true;
    const qsizetype dot = domain.indexOf(u'.');
    return list.wildcards.contains(domain.mid(dot + 1));
}
