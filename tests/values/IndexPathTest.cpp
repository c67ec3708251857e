/*
 * Checks a section-and-row position as a plain value: its order, equality and hash, stepping from
 * row to row across sections, packing into an integer menu tag, and the way through a CBOR archive
 * and a pasteboard. The pasteboard text is only an attachment of a path. It takes no part in
 * equality, is dropped by copying and archiving, and reaches a pasteboard solely as plain text
 * beside the encoded positions.
 */
#include "values/BVIndexPath.h"

#include <QCborMap>
#include <QCborValue>
#include <QMimeData>
#include <QSet>
#include <QVariant>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <unordered_set>

TEST(IndexPath, OrdersBySectionThenRow)
{
    const BVIndexPath path(1, 5);
    EXPECT_EQ(path.compare(BVIndexPath(1, 7)), -1);
    EXPECT_EQ(path.compare(BVIndexPath(0, 9)), 1);
    EXPECT_EQ(path.compare(BVIndexPath(1, 5)), 0);
    // The section decides before the row is looked at, so row -3 of section 2 still comes after
    // row 5 of section 1.
    EXPECT_EQ(path.compare(BVIndexPath(2, -3)), -1);
    EXPECT_EQ(BVIndexPath::indexPathForRow(5, 1), path); // the row comes first

    QList<BVIndexPath> paths = {{2, 0}, {0, 3}, {1, 7}, {0, 1}, {1, 5}, {-1, 9}};
    std::sort(paths.begin(), paths.end());
    const QList<BVIndexPath> sorted = {{-1, 9}, {0, 1}, {0, 3}, {1, 5}, {1, 7}, {2, 0}};
    EXPECT_EQ(paths, sorted);
}

TEST(IndexPath, EqualityAndHashing)
{
    // The hash keeps only the low byte of the section, so these collide; they are still two
    // positions.
    const BVIndexPath a(0, 3), far(256, 3);
    EXPECT_EQ(a.hash(), far.hash());
    // The row sits above the section's byte: 3 << 8 is 768, and both 0 and 256 have a low byte of
    // 0.
    EXPECT_EQ(a.hash(), size_t(3 << 8));
    EXPECT_NE(a, far);
    EXPECT_NE(a, BVIndexPath(1, 3));
    // Three paths go in and two remain: the equal pair merges, while the colliding one is kept
    // apart by equality alone.
    EXPECT_EQ(std::unordered_set<BVIndexPath>({a, far, BVIndexPath(0, 3)}).size(), 2u);
    EXPECT_EQ(QSet<BVIndexPath>({a, far, BVIndexPath(0, 3)}).size(), 2);

    BVIndexPath withText(0, 3);
    withText.setPasteboardText("Buy milk");
    EXPECT_EQ(withText, a);
    EXPECT_EQ(withText.pasteboardText(), "Buy milk");
    const BVIndexPath copy = withText.copy();
    EXPECT_EQ(copy, withText);
    EXPECT_TRUE(copy.pasteboardText().isNull());
    EXPECT_EQ(QVariant::fromValue(a).value<BVIndexPath>(), a);
}

TEST(IndexPath, IteratesAcrossSections)
{
    // Here rowCount is the number of rows in the starting section. Going forward from row 4 of 5,
    // the next row would be 5, so the path moves to row 0 of section 3. Going backward from row 0,
    // the length of the previous section is not known to the call, so the row becomes the largest
    // int64_t. In the last case adding one to the row would overflow, yet the step must still land
    // on (1, 0).
    const struct {
        BVIndexPath from;
        int64_t rowCount;
        bool backward;
        BVIndexPath to;
        bool changedSection;
    } cases[] = {
        {{2, 4}, 5, false, {3, 0}, true},
        {{2, 3}, 5, false, {2, 4}, false},
        {{2, 0}, 0, false, {3, 0}, true}, // an empty section
        {{2, 1}, 5, true, {2, 0}, false},
        {{2, 0}, 5, true, {1, std::numeric_limits<int64_t>::max()}, true},
        {{0, std::numeric_limits<int64_t>::max()}, std::numeric_limits<int64_t>::max(), false,
         {1, 0}, true},
    };
    for (const auto& c : cases) {
        // iterate() changes the path in place and returns whether the section changed, so it works
        // on a copy of the table entry.
        BVIndexPath path = c.from;
        EXPECT_EQ(BVIndexPath::iterate(path, c.rowCount, c.backward), c.changedSection)
            << c.from.section() << "," << c.from.row();
        EXPECT_EQ(path.section(), c.to.section());
        EXPECT_EQ(path.row(), c.to.row());
    }
}

TEST(IndexPath, MenuTagsPackSectionAndItem)
{
    // A tag is section * 2^20 + item, with 8 bits for the section and 20 for the item: (3, 17)
    // gives 3145728 + 17 = 3145745. Parts that don't fit are cut, so the way back can give another
    // path. For instance (-1, -1) has all its bits set and shares its tag with (255, 1048575).
    const struct {
        BVIndexPath path;
        int64_t tag;
        BVIndexPath back;
    } cases[] = {
        {{3, 17}, 3 * 1048576 + 17, {3, 17}},
        {{0, 0}, 0, {0, 0}},
        {{255, 1048575}, 0xFFFFFFF, {255, 1048575}},
        {{256, 5}, 5, {0, 5}},            // the section is cut to 8 bits
        {{1, 1048576}, 1048576, {1, 0}},  // the item to 20 bits
        {{-1, -1}, 0xFFFFFFF, {255, 1048575}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BVIndexPath::tagForIndexPath(c.path), c.tag)
            << c.path.section() << "," << c.path.item();
        const BVIndexPath back = BVIndexPath::indexPathForTag(c.tag);
        EXPECT_EQ(back, c.back) << c.tag;
    }
    EXPECT_EQ(BVIndexPath::indexPathForItem(17, 3).item(), 17);
    // Bits above the lower 28 are ignored when a tag is read.
    EXPECT_EQ(BVIndexPath::indexPathForTag(0x7FFFFFFF), BVIndexPath(255, 1048575));
}

TEST(IndexPath, ArchivesAndTravelsOnThePasteboard)
{
    // The row needs more than 32 bits, so any narrowing on the way through the archive would show.
    BVIndexPath path(4, 1234567890123);
    path.setPasteboardText("Buy milk");
    const auto decoded = BVIndexPath::fromArchivedData(path.archivedData());
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, path);
    EXPECT_TRUE(decoded->pasteboardText().isNull());

    // The archive is keyed by the names other builds read.
    const QCborMap map = QCborValue::fromCbor(path.archivedData()).toMap();
    EXPECT_EQ(map.value(QStringLiteral("BVSection")).toInteger(), 4);
    EXPECT_EQ(map.value(QStringLiteral("BVRow")).toInteger(), 1234567890123);

    // In turn: no data, text that is no archive, well-formed CBOR that is a number instead of a
    // map, and a map cut off inside its first key.
    for (const QByteArray& bad : {QByteArray(), QByteArray("garbage"),
                                  QCborValue(42).toCbor(), QByteArray("\xa1\x65", 2)})
        EXPECT_EQ(BVIndexPath::fromArchivedData(bad), std::nullopt);

    QMimeData data;
    BVIndexPath second(0, 2);
    second.setPasteboardText("Call Anna");
    BVIndexPath::writeToPasteboard(data, {path, second, BVIndexPath(7, 0)});
    // The path format has to come first among the offered ones. The text has one line for each
    // path with pasteboard text, so (7, 0) adds no blank line.
    EXPECT_EQ(data.formats().value(0), BVIndexPath::pasteboardType());
    EXPECT_EQ(data.text(), "Buy milk\nCall Anna");
    const QList<BVIndexPath> read = BVIndexPath::readFromPasteboard(data);
    ASSERT_EQ(read.size(), 3);
    EXPECT_EQ(read[0], path);
    EXPECT_EQ(read[1], second);
    EXPECT_EQ(read[2], BVIndexPath(7, 0));
    EXPECT_TRUE(read[0].pasteboardText().isNull());

    // No pasteboard text: no plain text is offered.
    QMimeData bare;
    BVIndexPath::writeToPasteboard(bare, {BVIndexPath(1, 1)});
    EXPECT_FALSE(bare.hasText());
    EXPECT_EQ(BVIndexPath::readFromPasteboard(bare).size(), 1);

    QMimeData foreign;
    foreign.setText("just text");
    EXPECT_TRUE(BVIndexPath::readFromPasteboard(foreign).isEmpty());
    // The right format name is not enough: contents that don't decode also give an empty list.
    foreign.setData(BVIndexPath::pasteboardType(), "not cbor");
    EXPECT_TRUE(BVIndexPath::readFromPasteboard(foreign).isEmpty());
}
