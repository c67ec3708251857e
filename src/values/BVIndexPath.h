// BVIndexPath: the (section, row) position of a row in a sectioned list: comparable, hashable,
// archivable and carried on the pasteboard in drag and drop; and the integer tags that menu items
// carry for a (section, item) position.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>

#include <compare>
#include <cstdint>
#include <functional>
#include <optional>

class QMimeData;

class BVIndexPath {
public:
    BVIndexPath() = default; // (0, 0)
    BVIndexPath(int64_t section, int64_t row) : section_(section), row_(row) {}
    static BVIndexPath indexPathForRow(int64_t row, int64_t section) { return {section, row}; }
    // Menus speak of items where tables speak of rows; the item is the row.
    static BVIndexPath indexPathForItem(int64_t item, int64_t section) { return {section, item}; }

    // The same section and row without the pasteboard text: the copy a drag starts from.
    BVIndexPath copy() const { return {section_, row_}; }

    int64_t section() const { return section_; }
    void setSection(int64_t section) { section_ = section; }
    int64_t row() const { return row_; }
    void setRow(int64_t row) { row_ = row; }
    int64_t item() const { return row_; }
    // The plain text written to the pasteboard beside the path; null when there is none.
    const QString& pasteboardText() const { return pasteboardText_; }
    void setPasteboardText(const QString& text) { pasteboardText_ = text; }

    // (row << 8) | (low 8 bits of the section).
    size_t hash() const { return size_t((uint64_t(row_) << 8) | (uint64_t(section_) & 0xff)); }
    // -1, 0 or 1, by section, then by row.
    int compare(const BVIndexPath& other) const;
    // Equal positions: section and row; the pasteboard text plays no part.
    friend bool operator==(const BVIndexPath& a, const BVIndexPath& b)
    {
        return a.section_ == b.section_ && a.row_ == b.row_;
    }
    friend std::strong_ordering operator<=>(const BVIndexPath& a, const BVIndexPath& b)
    {
        if (const auto bySection = a.section_ <=> b.section_; bySection != 0)
            return bySection;
        return a.row_ <=> b.row_;
    }

    // Moves `path` one row forward (or backward) through a section of `rowCountOfSection` rows.
    // Past the last row it goes to row 0 of the next section, before row 0 to the previous section
    // with the largest int64_t as row (the caller clamps it); answers true when the section
    // changed. Whether the new section exists is the caller's to check.
    static bool iterate(BVIndexPath& path, int64_t rowCountOfSection, bool backward);

    // The menu tag: the low 8 bits of the section in bits 20..27, the low 20 bits of the item in
    // bits 0..19.
    static int64_t tagForIndexPath(const BVIndexPath& path);
    static BVIndexPath indexPathForTag(int64_t tag);

    // A keyed archive: a CBOR map of "BVSection" and "BVRow". Decoding answers nothing for data
    // that is no such map; a decoded path has no pasteboard text.
    QByteArray archivedData() const;
    static std::optional<BVIndexPath> fromArchivedData(const QByteArray& data);

    // The private MIME type of index paths on the pasteboard.
    static QString pasteboardType();
    // Writes the paths under pasteboardType() (a CBOR array of their archives) and, when any of
    // them has one, their pasteboard texts joined by line breaks as plain text.
    static void writeToPasteboard(QMimeData& data, const QList<BVIndexPath>& paths);
    // The paths of the private type, without pasteboard texts; empty when there are none or the
    // data is malformed.
    static QList<BVIndexPath> readFromPasteboard(const QMimeData& data);

private:
    int64_t section_ = 0;
    int64_t row_ = 0;
    QString pasteboardText_;
};

inline size_t qHash(const BVIndexPath& path, size_t seed = 0)
{
    return path.hash() ^ seed;
}

template <> struct std::hash<BVIndexPath> {
    size_t operator()(const BVIndexPath& path) const noexcept { return path.hash(); }
};

Q_DECLARE_METATYPE(BVIndexPath)
