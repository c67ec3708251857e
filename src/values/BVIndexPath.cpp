/*
 * Steps index paths through a sectioned list, packs them into menu tags and converts them to and
 * from CBOR. The archive and unarchive helpers serve both the single-path archive and the
 * pasteboard list, so the two share one format and one set of checks.
 */
#include "values/BVIndexPath.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QMimeData>
#include <QStringList>

#include <limits>

namespace {

const QString kSectionKey = QStringLiteral("BVSection");
const QString kRowKey = QStringLiteral("BVRow");

QCborMap archive(const BVIndexPath& path)
{
    QCborMap map;
    map.insert(kSectionKey, qint64(path.section()));
    map.insert(kRowKey, qint64(path.row()));
    return map;
}

std::optional<BVIndexPath> unarchive(const QCborValue& value)
{
    if (!value.isMap())
        return std::nullopt;
    const QCborMap map = value.toMap();
    const QCborValue section = map.value(kSectionKey), row = map.value(kRowKey);
    // A missing key reads as 0, as keyed archives do; a key of another kind is malformed.
    if ((!section.isUndefined() && !section.isInteger())
        || (!row.isUndefined() && !row.isInteger()))
        return std::nullopt;
    // The default argument supplies the 0 for a missing key; wrong kinds were turned away above.
    return BVIndexPath(section.toInteger(0), row.toInteger(0));
}

// Adds as unsigned, where overflow wraps; signed overflow would be undefined behaviour. The
// largest int64_t plus 1 becomes the smallest.
int64_t wrappingAdd(int64_t v, int64_t delta)
{
    return int64_t(uint64_t(v) + uint64_t(delta));
}

} // namespace

int BVIndexPath::compare(const BVIndexPath& other) const
{
    const auto order = *this <=> other;
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

bool BVIndexPath::iterate(BVIndexPath& path, int64_t rowCountOfSection, bool backward)
{
    if (!backward) {
        // The first test keeps row_ + 1 from overflowing when the row is still the largest int64_t
        // left by a backward step. In a section of 3 rows, row 1 moves to row 2, and row 2 moves
        // to row 0 of the next section.
        if (path.row_ < std::numeric_limits<int64_t>::max() && path.row_ + 1 < rowCountOfSection) {
            ++path.row_;
            return false;
        }
        path.section_ = wrappingAdd(path.section_, 1);
        path.row_ = 0;
        return true;
    }
    if (path.row_ > 0) {
        --path.row_;
        return false;
    }
    path.section_ = wrappingAdd(path.section_, -1);
    path.row_ = std::numeric_limits<int64_t>::max();
    return true;
}

int64_t BVIndexPath::tagForIndexPath(const BVIndexPath& path)
{
    // Section 2, item 5 gives (2 << 20) | 5 = 2097157. Higher bits are masked off, so section 256
    // has the same tag as section 0.
    return int64_t(((uint64_t(path.section_) << 20) & 0xFF00000u)
                   | (uint64_t(path.row_) & 0xFFFFFu));
}

BVIndexPath BVIndexPath::indexPathForTag(int64_t tag)
{
    // Undoes tagForIndexPath for sections 0 to 255 and items 0 to 1048575: 2097157 gives back
    // section 2, item 5.
    return indexPathForItem(tag & 0xFFFFF, (tag >> 20) & 0xFF);
}

QByteArray BVIndexPath::archivedData() const
{
    return archive(*this).toCborValue().toCbor();
}

std::optional<BVIndexPath> BVIndexPath::fromArchivedData(const QByteArray& data)
{
    QCborParserError error;
    const QCborValue value = QCborValue::fromCbor(data, &error);
    if (error.error != QCborError::NoError)
        return std::nullopt;
    return unarchive(value);
}

QString BVIndexPath::pasteboardType()
{
    return QStringLiteral("application/x-brivanta-indexpaths");
}

void BVIndexPath::writeToPasteboard(QMimeData& data, const QList<BVIndexPath>& paths)
{
    QCborArray archives;
    QStringList texts;
    for (const BVIndexPath& path : paths) {
        archives.append(archive(path));
        // Only a null text is left out; an empty one that is not null still adds a line.
        if (!path.pasteboardText().isNull())
            texts.append(path.pasteboardText());
    }
    data.setData(pasteboardType(), archives.toCborValue().toCbor());
    if (!texts.isEmpty())
        data.setText(texts.join(u'\n'));
}

QList<BVIndexPath> BVIndexPath::readFromPasteboard(const QMimeData& data)
{
    QList<BVIndexPath> paths;
    if (!data.hasFormat(pasteboardType()))
        return paths;
    QCborParserError error;
    const QCborValue value = QCborValue::fromCbor(data.data(pasteboardType()), &error);
    if (error.error != QCborError::NoError || !value.isArray())
        return paths;
    for (const QCborValue& entry : value.toArray()) {
        const auto path = unarchive(entry);
        // One malformed entry discards the whole list, so the caller does not get part of a drag.
        if (!path)
            return {};
        paths.append(*path);
    }
    return paths;
}
