/*
 * Checks how a section measures itself and places what it holds from top to bottom: separator, top
 * inset, rows with a gap of 6 between them, bottom inset. The tests add rows with addSubview, call
 * setFrame with a rectangle and the spare height to hand out, and compare exact frames.
 */
#include "Boxes.h"

#include "toolkit/BVMacSectionView.h"

#include <gtest/gtest.h>

namespace {

BVMacDetailField* row(double height, bool flexible)
{
    auto* field = new BVMacDetailField();
    field->setRowHeight(height);
    field->setFlexibleHeight(flexible);
    return field;
}

} // namespace

TEST(SectionView, StacksFixedRowsUnderTheSeparator)
{
    BVMacSectionView section(QRectF(), true);
    BVMacDetailField* first = row(30, false);
    BVMacDetailField* second = row(40, false);
    section.addSubview(first);
    section.addSubview(second);
    // 1 for the separator, 30 and 40 for the rows, 6 between them and an inset of 10 at each end:
    // 97, the height of the frame set next.
    EXPECT_DOUBLE_EQ(section.sectionHeight(), 1 + 30 + 6 + 40 + 10 + 10);
    section.setFrame(QRectF(0, 0, 250, 97), 0);
    EXPECT_EQ(section.separator()->frame(), QRectF(0, 0, 250, 1));
    EXPECT_FALSE(section.separator()->isHidden());
    EXPECT_EQ(section.separator()->backgroundColor(), QColor(192, 192, 192));
    EXPECT_EQ(first->frame(), QRectF(0, 11, 250, 30));
    EXPECT_EQ(second->frame(), QRectF(0, 47, 250, 40));
}

TEST(SectionView, SharesSpareHeightAmongFlexibleRows)
{
    struct Case {
        QList<std::pair<double, bool>> rows; // row height, flexible
        double extra;
        QList<double> heights;
    };
    // A row height of 0 counts as 22. In the first case 100 / 3 is truncated to 33, so two rows
    // get 22 + 33 = 55 and the last 22 + 34 = 56. A negative extra shrinks the row: 22 - 5.5 =
    // 16.5. Without flexible rows the extra goes unused.
    const Case cases[] = {
        {{{0, true}, {0, true}, {0, true}}, 100, {55, 55, 56}},
        // Fixed rows keep their height (0 as 22); the share is truncated, the last takes the rest.
        {{{30, false}, {0, true}, {0, false}, {0, true}}, 51, {30, 47, 22, 48}},
        {{{0, true}, {25, false}}, -5.5, {16.5, 25}},
        {{{0, false}, {12, false}}, 40, {22, 12}},
    };
    for (const Case& c : cases) {
        BVMacSectionView section(QRectF(0, 0, 100, 100));
        QList<BVMacDetailField*> fields;
        for (const auto& [height, flexible] : c.rows) {
            fields.append(row(height, flexible));
            section.addSubview(fields.back());
        }
        section.setFrame(QRectF(0, 0, 100, 400), c.extra);
        double y = 10;
        for (qsizetype i = 0; i < fields.size(); ++i) {
            EXPECT_EQ(fields.at(i)->frame(), QRectF(0, y, 100, c.heights.at(i))) << i;
            y += c.heights.at(i) + 6;
        }
    }
}

TEST(SectionView, WithoutRowsMeasuresItsInsetsAndPlacesOnlyTheSeparator)
{
    BVMacSectionView plain;
    EXPECT_FALSE(plain.showsSeparator());
    EXPECT_TRUE(plain.separator()->isHidden());
    EXPECT_DOUBLE_EQ(plain.sectionHeight(), 20);
    EXPECT_EQ(plain.flexibleFieldCount(), 0);
    BVMacSectionView separated(QRectF(), true);
    separated.setTop(3);
    separated.setBottom(4);
    // A subview that is not a detail field is neither measured nor moved: the height stays 1 + 3 +
    // 4 = 8.
    auto* notARow = new Box(QSizeF(), BVMacLayoutable::Fixed);
    notARow->setFrame(QRectF(1, 2, 3, 4));
    separated.addSubview(notARow);
    EXPECT_DOUBLE_EQ(separated.sectionHeight(), 8);
    separated.setFrame(QRectF(0, 0, 80, 8), 10);
    EXPECT_EQ(separated.separator()->frame(), QRectF(0, 0, 80, 1));
    EXPECT_EQ(notARow->frame(), QRectF(1, 2, 3, 4));
}
