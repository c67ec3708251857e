/*
 * Turns a Range field into checked, sorted byte ranges and builds the texts for a partial reply.
 * Parsing is all or nothing: one bad, unsatisfiable or overlapping piece discards the whole field.
 * The ranges that pass lie within the length and hold at least one byte, which the text builders
 * rely on. No state is kept between calls, and the bytes of the ranges themselves are never
 * touched here.
 */
#include "httpserver/NXHTTPRanges.h"

#include <QStringList>
#include <QUuid>

#include <algorithm>

namespace {

// Decimal digits only (blanks around them allowed): signs and trailing junk make a field
// malformed rather than quietly meaning something else.
std::optional<uint64_t> position(QStringView text)
{
    text = text.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    uint64_t value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const uint64_t digit = c.unicode() - u'0';
        // Checked before multiplying, so the value cannot wrap: after 1844674407370955161 a digit
        // 5 still fits, a 6 is refused.
        if (value > (UINT64_MAX - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

} // namespace

std::optional<std::vector<NXRange>> NXHTTPRanges::parse(const QString& field, uint64_t length)
{
    const qsizetype equals = field.indexOf(u'=');
    if (equals < 0
        || QStringView(field).first(equals).trimmed().compare(u"bytes", Qt::CaseInsensitive) != 0)
        return std::nullopt;
    std::vector<NXRange> ranges;
    for (const QStringView piece : QStringView(field).sliced(equals + 1).trimmed().split(u',')) {
        const qsizetype dash = piece.indexOf(u'-');
        // A piece without a dash is one byte: "5" gives location 5, length 1. An empty piece, as
        // after a trailing comma, fails here.
        if (dash < 0) {
            const auto byte = position(piece);
            if (!byte || *byte >= length)
                return std::nullopt;
            ranges.push_back(NXMakeRange(*byte, 1));
            continue;
        }
        // An empty side is left out; a side with anything but digits spoils the field.
        const QStringView firstText = piece.first(dash).trimmed();
        const QStringView lastText = piece.sliced(dash + 1).trimmed();
        const auto first = position(firstText);
        const auto last = position(lastText);
        if ((!first && !firstText.isEmpty()) || (!last && !lastText.isEmpty()))
            return std::nullopt;
        if (first && last) {
            if (*last < *first || *last >= length)
                return std::nullopt;
            // Both ends are inclusive, hence the one added: "2-5" gives location 2, length 4.
            ranges.push_back(NXMakeRange(*first, *last - *first + 1));
        } else if (first) {
            if (*first >= length)
                return std::nullopt;
            ranges.push_back(NXMakeRange(*first, length - *first));
        } else if (last) {
            // A suffix longer than the reply is refused, not cut down, which also keeps the
            // subtraction below from wrapping. With length 10, "-3" gives location 7, length 3.
            if (*last == 0 || *last > length)
                return std::nullopt;
            ranges.push_back(NXMakeRange(length - *last, *last));
        } else {
            return std::nullopt;
        }
    }
    std::sort(ranges.begin(), ranges.end());
    // Sorted, any overlap shows between neighbours.
    for (size_t index = 1; index < ranges.size(); ++index)
        if (NXRangeIntersection(ranges[index - 1], ranges[index]).length != 0)
            return std::nullopt;
    return ranges;
}

// The range must not be empty, or the last position would fall before the first. Location 2,
// length 4 of 10 gives "bytes 2-5/10".
QString NXHTTPRanges::contentRange(const NXRange& range, uint64_t length)
{
    return QStringLiteral("bytes %1-%2/%3")
        .arg(range.location)
        .arg(range.location + range.length - 1)
        .arg(length);
}

NXHTTPRanges::MultiRangeBody
NXHTTPRanges::multiRangeBody(const std::vector<NXRange>& ranges, uint64_t length, QString boundary)
{
    MultiRangeBody body;
    body.boundary = boundary.isEmpty()
        ? QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
        : std::move(boundary);
    for (const NXRange& range : ranges) {
        body.partHeads.push_back(QStringLiteral("\r\n--%1\r\nContent-Range: %2\r\n\r\n")
                                     .arg(body.boundary, contentRange(range, length))
                                     .toUtf8());
        // Counts the encoded head, so it must follow the push; the total has to match the bytes
        // sent exactly.
        body.contentLength += uint64_t(body.partHeads.back().size()) + range.length;
    }
    body.closing = QStringLiteral("\r\n--%1--\r\n").arg(body.boundary).toUtf8();
    body.contentLength += uint64_t(body.closing.size());
    return body;
}
