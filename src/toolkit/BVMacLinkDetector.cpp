/*
 * Splits a text into plain and linked runs. runsByDetectingLinks looks for the next "://" and "@"
 * from its position, lets the two range functions grow each marker into a link, keeps the earlier
 * one and goes on behind it. The position is also the floor below which neither function reaches
 * back, so runs do not overlap. No state is kept between calls.
 */
#include "toolkit/BVMacLinkDetector.h"

#include <QUrl>

namespace {

bool isAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
        || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

bool isDomainCharacter(QChar c)
{
    return isAsciiLetter(c) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        || c == QLatin1Char('-') || c == QLatin1Char('.') || c == QLatin1Char('@');
}

// Schemes a click may hand to the desktop: others ("file", "javascript", a program's own) could
// open local files or run handlers from text that came from elsewhere.
bool isWebScheme(const QString& scheme)
{
    const QString lower = scheme.toLower();
    return lower == QLatin1String("http") || lower == QLatin1String("https")
        || lower == QLatin1String("ftp");
}

// The address part of a mailto link, with the characters that would start or escape a query or
// fragment encoded.
QString encodedMailAddress(const QString& address)
{
    QString encoded;
    encoded.reserve(address.size());
    for (QChar c : address) {
        // Works in one pass over the typed characters, so the percent signs added here are not
        // encoded again. A typed "%3F" becomes "%253F" and stays literal text instead of turning
        // into a question mark.
        switch (c.unicode()) {
        case '?':
            encoded += QLatin1String("%3F");
            break;
        case '&':
            encoded += QLatin1String("%26");
            break;
        case '#':
            encoded += QLatin1String("%23");
            break;
        case '%':
            encoded += QLatin1String("%25");
            break;
        default:
            encoded += c;
        }
    }
    return encoded;
}

} // namespace

QString BVMacLinkDetector::urlForLinkAroundRange(qsizetype separator, const QString& text,
                                                 qsizetype floor, Range* range)
{
    const qsizetype length = text.size();
    if (separator < 0 || separator + 3 > length)
        return QString();
    qsizetype start = separator;
    while (start > floor && start > 0 && isAsciiLetter(text.at(start - 1)))
        --start;
    if (start == separator)
        return QString();
    const qsizetype first = separator + 3;
    if (first >= length || text.at(first).isSpace())
        return QString();
    qsizetype end = first;
    while (end < length && !text.at(end).isSpace())
        ++end;
    if (end == length && QStringView(u"!,.:;?").contains(text.at(end - 1)))
        --end;
    if (end <= first || !isWebScheme(text.mid(start, separator - start)))
        return QString();
    const QUrl url(text.mid(start, end - start).trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return QString();
    if (range)
        *range = Range {start, end - start};
    return url.toString(QUrl::FullyEncoded);
}

QString BVMacLinkDetector::urlForEmailAroundRange(qsizetype at, const QString& text,
                                                  qsizetype floor, Range* range)
{
    const qsizetype length = text.size();
    // With a floor of 0 or more, this demands a character between the floor and the "@" and keeps
    // at - 1 inside the text.
    if (at <= floor || at >= length || text.at(at - 1).isSpace())
        return QString();
    qsizetype start = at;
    while (start > floor && !text.at(start - 1).isSpace())
        --start;
    qsizetype end = at + 1;
    while (end < length && isDomainCharacter(text.at(end)))
        ++end;
    if (end == length && end > at + 1
        && (text.at(end - 1) == QLatin1Char('-') || text.at(end - 1) == QLatin1Char('.')))
        --end;
    // Tested after the trim, so that "a@" and "a@." both give no link.
    if (end == at + 1)
        return QString();
    const QString address = text.mid(start, end - start).trimmed();
    const QUrl url(QStringLiteral("mailto:") + encodedMailAddress(address), QUrl::StrictMode);
    if (!url.isValid())
        return QString();
    if (range)
        *range = Range {start, end - start};
    return url.toString(QUrl::FullyEncoded);
}

QList<BVMacLinkDetector::Run> BVMacLinkDetector::runsByDetectingLinks(const QString& text)
{
    QList<Run> runs;
    auto appendPlain = [&](qsizetype from, qsizetype to) {
        if (to > from)
            runs.append(Run {text.mid(from, to - from), QString()});
    };
    const qsizetype length = text.size();
    qsizetype position = 0;
    while (position < length) {
        Range web;
        Range mail;
        const qsizetype separator = text.indexOf(QLatin1String("://"), position);
        const qsizetype at = text.indexOf(QLatin1Char('@'), position);
        const QString webUrl
            = separator >= 0 ? urlForLinkAroundRange(separator, text, position, &web) : QString();
        const QString mailUrl
            = at >= 0 ? urlForEmailAroundRange(at, text, position, &mail) : QString();
        // Neither marker gave a link, so the rest of the text becomes one plain run after the
        // loop.
        if (webUrl.isEmpty() && mailUrl.isEmpty())
            break;
        const bool mailWins
            = !mailUrl.isEmpty() && (webUrl.isEmpty() || mail.location <= web.location);
        const Range& winner = mailWins ? mail : web;
        appendPlain(position, winner.location);
        runs.append(Run {text.mid(winner.location, winner.length), mailWins ? mailUrl : webUrl});
        // A winner is never empty, so the position grows at every turn and the loop ends.
        position = winner.location + winner.length;
    }
    appendPlain(position, length);
    return runs;
}
