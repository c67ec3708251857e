/*
 * Builds small view trees, renders them offscreen and checks single pixels and subview frames of a
 * background, a border and a section header view. In the drawing tests the view under test sits on
 * a magenta backdrop, and the backdrop is what gets grabbed, so pixel coordinates are those of the
 * backdrop and an unpainted spot shows magenta. Layout is checked through frames alone. Colours
 * are set before each grab, because an image shows only the state at that moment.
 */
#include "Boxes.h"

#include "toolkit/BVMacBackgroundView.h"
#include "toolkit/BVMacBorderView.h"
#include "toolkit/BVMacSectionHeaderView.h"

#include <gtest/gtest.h>

namespace {

// No view under test is given this colour, so a pixel that still has it was not painted over.
const QColor Backdrop(255, 0, 255);

// A backdrop of a known colour behind the view under test, so that "draws nothing" shows.
std::unique_ptr<BVMacBackgroundView> backdropFor(platform::View* view, const QSizeF& size)
{
    auto backdrop = std::make_unique<BVMacBackgroundView>(QRectF(QPointF(0, 0), size));
    backdrop->setBackgroundColor(Backdrop);
    backdrop->addSubview(view);
    return backdrop;
}

} // namespace

TEST(BorderView, FitsItsFirstSubviewAndDrawsEachEdge)
{
    // Left 1 and right 2 take 3 of the 50 points and top 3 and bottom 4 take 7 of the 40, so the
    // first subview gets x 1, y 3 and 47 × 33. The second subview must keep the frame it was
    // given.
    auto* border = new BVMacBorderView(QRectF(0, 0, 50, 40));
    auto backdrop = backdropFor(border, QSizeF(50, 40));
    auto* inside = new BVMacBackgroundView();
    inside->setBackgroundColor(Qt::white);
    auto* second = new BVMacBackgroundView(QRectF(2, 2, 3, 3));
    border->addSubview(inside);
    border->addSubview(second);
    border->setBorderColor(Qt::red);
    border->setBorderLeft(1);
    border->setBorderRight(2);
    border->setBorderTop(3);
    border->setBorderBottom(4);
    border->setNeedsApplyLayout();
    EXPECT_EQ(inside->frame(), QRectF(1, 3, 47, 33));
    EXPECT_EQ(second->frame(), QRectF(2, 2, 3, 3));

    const QImage image = backdrop->grab().toImage();
    const QColor red(Qt::red), white(Qt::white);
    struct Probe {
        int x, y;
        QColor color;
    };
    // Probes sit in pairs across each boundary: the left edge is column 0, the right one columns
    // 48 and 49, the top one rows 0 to 2 and the bottom one rows 36 to 39.
    const Probe probes[] = {
        {0, 20, red},  {1, 20, white},  {47, 20, white}, {48, 20, red},  {49, 20, red},
        {25, 2, red},  {25, 3, white},  {25, 35, white}, {25, 36, red},  {25, 39, red},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(image.pixelColor(p.x, p.y), p.color) << p.x << "," << p.y;
}

TEST(BorderView, WithoutWidthsOrColourItDrawsNothing)
{
    auto* border = new BVMacBorderView(QRectF(0, 0, 30, 20));
    auto backdrop = backdropFor(border, QSizeF(30, 20));
    auto* inside = new platform::View();
    border->addSubview(inside);
    border->setFrameSize(QSizeF(40, 20));
    EXPECT_EQ(inside->frame(), QRectF(0, 0, 40, 20));
    border->setBorderLeft(5); // a width without colour draws nothing either
    const QImage image = backdrop->grab().toImage();
    // Columns 0 and 4 lie within the 5-point left border, 20 and 29 beyond it. The backdrop is
    // still 30 wide, so 29 is its last column.
    for (int x : {0, 4, 20, 29})
        EXPECT_EQ(image.pixelColor(x, 10), Backdrop) << x;
}

TEST(BackgroundView, FillsItsBoundsOnlyWithAColour)
{
    auto* view = new BVMacBackgroundView(QRectF(5, 5, 10, 10));
    auto backdrop = backdropFor(view, QSizeF(20, 20));
    EXPECT_EQ(backdrop->grab().toImage().pixelColor(8, 8), Backdrop);
    view->setBackgroundColor(Qt::green);
    const QImage image = backdrop->grab().toImage();
    // The frame covers 5 up to but not including 15, so 5 and 14 are its first and last pixels.
    EXPECT_EQ(image.pixelColor(5, 5), QColor(Qt::green));
    EXPECT_EQ(image.pixelColor(14, 14), QColor(Qt::green));
    EXPECT_EQ(image.pixelColor(15, 15), Backdrop);
}

TEST(SectionHeaderView, PlacesItsTitleAndDrawsGradientAndBottomLine)
{
    auto* header = new BVMacSectionHeaderView(QRectF(30, 40, 200, 24));
    auto backdrop = backdropFor(header, QSizeF(300, 100));
    // Placed inside the header from the start, and after every size change.
    EXPECT_EQ(header->labelView()->frame(), QRectF(6, 5, 188, 16));
    // The label stays 6 points from either side and 5 from the top, and is 8 points lower than the
    // header: 24 gives 16, 30 gives 22. Moving the header to the origin also makes its rows equal
    // the image's rows below.
    header->setFrame(QRectF(0, 0, 240, 30));
    EXPECT_EQ(header->labelView()->frame(), QRectF(6, 5, 228, 22));
    EXPECT_EQ(header->labelView()->font().pixelSize(), 11);
    EXPECT_TRUE(header->labelView()->font().bold());

    header->setBackgroundColor(QColor(200, 200, 200));
    header->setBackgroundAlternativeColor(QColor(100, 100, 100));
    header->setBorderAlternativeColor(QColor(0, 0, 255));
    QImage image = backdrop->grab().toImage();
    // Light at the top, dark towards the bottom, the blue line on the last row.
    EXPECT_GT(qGray(image.pixel(2, 0)), 190);
    EXPECT_LT(qGray(image.pixel(2, 28)), 115);
    EXPECT_GT(qGray(image.pixel(2, 14)), qGray(image.pixel(2, 20)));
    EXPECT_EQ(image.pixelColor(2, 29), QColor(0, 0, 255));

    // An invalid QColor switches a part off: without the second colour the fill is flat, and
    // without the line colour it reaches row 29.
    header->setBackgroundAlternativeColor(QColor());
    header->setBorderAlternativeColor(QColor());
    image = backdrop->grab().toImage();
    EXPECT_EQ(image.pixelColor(2, 0), QColor(200, 200, 200));
    EXPECT_EQ(image.pixelColor(2, 29), QColor(200, 200, 200));

    // No background colour: nothing behind the title; the title shows in its colour.
    header->setBackgroundColor(QColor());
    header->setTitle(QStringLiteral("Today"));
    header->setTextColor(Qt::black);
    EXPECT_EQ(header->labelView()->textColor(), QColor(Qt::black));
    image = backdrop->grab().toImage();
    EXPECT_EQ(image.pixelColor(2, 2), Backdrop);
    EXPECT_EQ(image.pixelColor(200, 15), Backdrop);
    EXPECT_TRUE(hasInk(image, QRect(8, 5, 40, 20), 60));
}

TEST(SectionHeaderView, DefaultColours)
{
    BVMacSectionHeaderView header;
    const QColor lightGray = QColor::fromRgbF(2 / 3.0f, 2 / 3.0f, 2 / 3.0f);
    // One half falls between 127 and 128 of 255, so the expected grey is built from a float; an
    // 8-bit grey would not compare equal.
    const QColor gray = QColor::fromRgbF(0.5f, 0.5f, 0.5f);
    EXPECT_EQ(header.backgroundColor(), lightGray);
    EXPECT_EQ(header.backgroundAlternativeColor(), gray);
    EXPECT_EQ(header.textColor(), QColor(Qt::white));
    EXPECT_EQ(header.labelView()->textColor(), QColor(Qt::white));
    EXPECT_EQ(header.borderColor(), gray);
    EXPECT_EQ(header.borderAlternativeColor(), lightGray);
}
