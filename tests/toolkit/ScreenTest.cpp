// Composes a small screen from the toolkit's views, renders it and checks what a person would
// see; the image is saved beside the test executable for a look.
#include "Boxes.h"

#include "platform/Font.h"
#include "platform/Window.h"
#include "toolkit/BVMacBackgroundView.h"
#include "toolkit/BVMacBorderView.h"
#include "toolkit/BVMacContainerView.h"
#include "toolkit/BVMacEmptyContainerView.h"
#include "toolkit/BVMacLabel.h"
#include "toolkit/BVMacSectionHeaderView.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

const QColor Page(255, 255, 255);
const QColor Frame(60, 60, 60);
const QColor HeaderLine(40, 90, 160);

bool rowIsBlank(const QImage& image, int y, int left, int right)
{
    return !hasInk(image, QRect(left, y, right - left, 1), 200);
}

} // namespace

TEST(Screen, BorderedContainerWithHeaderLabelsAndEmptyState)
{
    platform::Window window(QSizeF(400, 300));
    window.setBackgroundColor(Page);
    auto* border = new BVMacBorderView(QRectF(10, 10, 380, 280));
    border->setBorderColor(Frame);
    border->setBorderLeft(1);
    border->setBorderRight(1);
    border->setBorderTop(1);
    border->setBorderBottom(1);
    auto* column = new BVMacContainerView();
    column->setLayoutMode(BVMacContainerView::VerticalLayout);
    column->setLeft(12);
    column->setRight(12);
    column->setTop(10);
    column->setBottom(10);
    column->setGap(8);
    border->addSubview(column);

    auto* title = new BVMacLabel();
    title->setFont(platform::Font::boldSystemFont(16));
    title->setStringValue(QStringLiteral("Today"));
    auto* subtitle = new BVMacLabel();
    subtitle->setTextColor(QColor(90, 90, 90));
    subtitle->setStringValue(QStringLiteral("Tasks due today and overdue"));
    // Stacked, so that it takes the column's spare height; its rows go below the header.
    auto* list = new BVMacEmptyContainerView();
    list->setLayoutMode(BVMacContainerView::VerticalLayout);
    list->setTop(22);
    auto* header = new BVMacSectionHeaderView(QRectF(0, 0, 354, 22));
    header->setTitle(QStringLiteral("Overdue"));
    header->setBackgroundColor(QColor(235, 240, 245));
    header->setBackgroundAlternativeColor(QColor(205, 215, 225));
    header->setBorderAlternativeColor(HeaderLine);
    header->setTextColor(QColor(20, 20, 20));
    auto* rows = new Box(QSizeF(), BVMacLayoutable::FlexibleBoth);
    list->addSubview(header);
    list->addSubview(rows);
    list->setHeaderView(header);
    list->setDataViews({rows});
    list->emptyLabel()->setStringValue(QStringLiteral("Nothing is due"));
    list->emptyLabel()->setTextColor(QColor(30, 30, 30));
    column->addSubview(title);
    column->addSubview(subtitle);
    column->addSubview(list);
    window.contentView()->addSubview(border);
    list->setShowAsEmpty(true);
    border->setNeedsApplyLayout();

    // The geometry the stack produced.
    EXPECT_EQ(column->frame(), QRectF(1, 1, 378, 278));
    const QRectF titleFrame = title->frame();
    const QRectF subtitleFrame = subtitle->frame();
    EXPECT_EQ(titleFrame.topLeft(), QPointF(12, 10));
    EXPECT_EQ(subtitleFrame.top(), titleFrame.bottom() + 8);
    EXPECT_EQ(list->frame(), QRectF(12, subtitleFrame.bottom() + 8, 354,
                                    278 - 10 - subtitleFrame.bottom() - 8));
    EXPECT_TRUE(rows->isHidden());
    EXPECT_EQ(header->frame(), QRectF(0, 0, 354, 22));
    const QRectF emptyLabel = list->emptyLabel()->frame();

    window.show();
    const QImage image = window.grab().toImage();
    ASSERT_EQ(image.size(), QSize(400, 300));
    const QString path = QDir(QStringLiteral(BRIVANTA_TEST_OUTPUT_DIR))
                             .filePath(QStringLiteral("screen-empty-state.png"));
    EXPECT_TRUE(image.save(path));

    // Window background outside, the frame on all four edges, white inside it.
    EXPECT_EQ(image.pixelColor(5, 5), Page);
    for (const QPoint p : {QPoint(10, 150), QPoint(389, 150), QPoint(200, 10), QPoint(200, 289)})
        EXPECT_EQ(image.pixelColor(p), Frame) << p.x() << "," << p.y();
    EXPECT_EQ(image.pixelColor(11, 150), Page);

    // Screen coordinates of the parts: border at (10, 10), column at (11, 11).
    const int left = 11 + 12;
    const int right = 11 + 12 + 354;
    const int titleTop = 11 + int(titleFrame.top());
    const int titleBottom = 11 + int(titleFrame.bottom());
    const int subtitleTop = 11 + int(subtitleFrame.top());
    const int subtitleBottom = 11 + int(subtitleFrame.bottom());
    const int listTop = 11 + int(list->frame().top());

    // Both labels ink their own band, and the gap between them stays blank.
    EXPECT_TRUE(hasInk(image, QRect(left, titleTop, 80, titleBottom - titleTop)));
    EXPECT_TRUE(hasInk(image, QRect(left, subtitleTop, 200, subtitleBottom - subtitleTop), 160));
    for (int y = titleBottom; y < subtitleTop; ++y)
        EXPECT_TRUE(rowIsBlank(image, y, left, right)) << y;

    // The header: its gradient, its title, its bottom line.
    EXPECT_EQ(image.pixelColor(left + 300, listTop + 21), HeaderLine);
    EXPECT_GT(qGray(image.pixel(left + 300, listTop + 1)),
              qGray(image.pixel(left + 300, listTop + 19)));
    EXPECT_TRUE(hasInk(image, QRect(left + 6, listTop + 5, 60, 16)));

    // The empty-state text is centred below the header: ink around the middle of its band,
    // none near the sides, none above or below the band.
    const int bandTop = listTop + int(emptyLabel.top());
    const int bandBottom = listTop + int(emptyLabel.bottom());
    const int middle = left + 354 / 2;
    EXPECT_GT(bandTop, listTop + 22);
    EXPECT_TRUE(hasInk(image, QRect(middle - 30, bandTop, 60, bandBottom - bandTop)));
    EXPECT_FALSE(hasInk(image, QRect(left, bandTop, 100, bandBottom - bandTop), 200));
    EXPECT_FALSE(hasInk(image, QRect(right - 100, bandTop, 100, bandBottom - bandTop), 200));
    EXPECT_FALSE(hasInk(image, QRect(left, listTop + 23, 354, bandTop - listTop - 23), 200));
    EXPECT_FALSE(hasInk(image, QRect(left, bandBottom, 354, 10), 200));
    const int roomAbove = int(emptyLabel.top()) - 22;
    const int roomBelow = int(list->frame().height() - emptyLabel.bottom());
    EXPECT_LE(std::abs(roomAbove - roomBelow), 1);
}
