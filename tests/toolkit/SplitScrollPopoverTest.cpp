/*
 * Checks views that share out or fill the room of their parent: the panes of a split view, a
 * scroll view in a stack and the background of a popover. The layout tests give views known
 * frames, resize the parent and compare the new frames; the drawing tests grab the result as an
 * image and read single pixels. Frames are read straight after each change, with no event loop run
 * in between, so layout has to be applied at once.
 */
#include "Boxes.h"

#include "platform/PopoverWindow.h"
#include "toolkit/BVMacContainerView.h"
#include "toolkit/BVMacPopoverView.h"
#include "toolkit/BVMacScrollView.h"
#include "toolkit/BVMacSplitView.h"

#include <QApplication>

#include <gtest/gtest.h>

using platform::View;

TEST(BVMacSplitView, SidebarKeepsItsWidthWhenTheSplitViewResizes)
{
    BVMacSplitView split(QRectF(0, 0, 800, 500));
    auto* sidebar = new View(QRectF(0, 0, 200, 500));
    auto* hidden = new View(QRectF(3, 4, 50, 60));
    auto* list = new View(QRectF(201, 0, 599, 500));
    split.addSubview(sidebar);
    split.addSubview(hidden);
    split.addSubview(list);
    hidden->setHidden(true);
    split.setSidebarView(sidebar);
    // The sidebar keeps its 200 and the divider takes 1, so the list gets 900 - 201 = 699. The
    // hidden pane is passed over: it keeps its frame and costs no divider.
    split.setFrameSize(QSizeF(900, 600));
    EXPECT_EQ(sidebar->frame(), QRectF(0, 0, 200, 600));
    EXPECT_EQ(list->frame(), QRectF(201, 0, 699, 600));
    EXPECT_EQ(hidden->frame(), QRectF(3, 4, 50, 60));
    // Shrinking too; the last pane that is not the sidebar takes the change even when the
    // sidebar comes after it.
    split.setDividerThickness(5);
    split.addSubview(sidebar); // now last
    // The list now comes first and gets 700 - 200 - 5 = 495; the sidebar starts after the divider,
    // at 500.
    split.setFrameSize(QSizeF(700, 600));
    EXPECT_EQ(list->frame(), QRectF(0, 0, 495, 600));
    EXPECT_EQ(sidebar->frame(), QRectF(500, 0, 200, 600));
}

TEST(BVMacSplitView, StackedPanesAreLaidOutByThePlatform)
{
    BVMacSplitView split(QRectF(0, 0, 300, 401));
    split.setVertical(false);
    auto* top = new View(QRectF(0, 0, 300, 100));
    auto* bottom = new View(QRectF(0, 101, 300, 300));
    split.addSubview(top);
    split.addSubview(bottom);
    split.setSidebarView(top);
    // Being the sidebar does not fix a pane's height when panes are stacked: both grow in
    // proportion. Without the divider of 1 the height goes from 400 to 800, so 100 becomes 200 and
    // 300 becomes 600.
    split.setFrameSize(QSizeF(300, 801));
    EXPECT_EQ(top->frame(), QRectF(0, 0, 300, 200));
    EXPECT_EQ(bottom->frame(), QRectF(0, 201, 300, 600));
}

TEST(BVMacSplitView, DividerColourAndThickness)
{
    BVMacSplitView split(QRectF(0, 0, 100, 50));
    EXPECT_EQ(split.dividerThickness(), 1.0);
    const QColor platformColour = split.dividerColor();
    EXPECT_TRUE(platformColour.isValid());
    split.setDividerColor(Qt::red);
    EXPECT_EQ(split.dividerColor(), QColor(Qt::red));
    split.setDividerThickness(4);
    // Panes and divider fill the width exactly, 40 + 4 + 56 = 100, so the divider covers x from 40
    // up to 44 and the pixels read at 41 and 43 lie near its two edges.
    split.addSubview(new View(QRectF(0, 0, 40, 50)));
    split.addSubview(new View(QRectF(44, 0, 56, 50)));
    split.adjustSubviews();
    const QImage image = split.grab().toImage();
    EXPECT_EQ(image.pixelColor(41, 25), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(43, 25), QColor(Qt::red));
    // An invalid colour removes the override and brings the platform's colour back.
    split.setDividerColor(QColor());
    EXPECT_EQ(split.dividerColor(), platformColour);
}

TEST(BVMacScrollView, TakesTheRemainingRoomOfAStack)
{
    BVMacScrollView scroll;
    EXPECT_EQ(scroll.preferredSize(), QSizeF(0, 0));
    EXPECT_EQ(scroll.flexible(), BVMacLayoutable::FlexibleBoth);
    EXPECT_FALSE(scroll.allowsVibrancy());
    scroll.setAllowsVibrancy(true);
    scroll.setAllowsVibrancy(false);
    EXPECT_FALSE(scroll.allowsVibrancy());

    BVMacContainerView column(QRectF(0, 0, 10, 10));
    column.setLayoutMode(BVMacContainerView::VerticalLayout);
    column.setGap(4);
    auto* title = new Box(QSizeF(0, 30), BVMacLayoutable::Fixed);
    auto* list = new BVMacScrollView();
    list->setDocumentView(new View(QRectF(0, 0, 100, 1000)));
    list->setHasVerticalScroller(true);
    column.addSubview(title);
    column.addSubview(list);
    // The title takes 30 and the gap 4, so the list starts at 34 and gets the remaining 240 - 34 =
    // 206.
    column.setFrameSize(QSizeF(320, 240));
    EXPECT_EQ(list->frame(), QRectF(0, 34, 320, 206));
    EXPECT_EQ(list->contentView()->frame().height(), 206);
    // Side by side, the title's width of 0 still costs a gap: the list starts at 4 and gets 320 -
    // 4 = 316, with the full height.
    column.setLayoutMode(BVMacContainerView::HorizontalLayout);
    column.setNeedsApplyLayout();
    EXPECT_EQ(list->frame(), QRectF(4, 0, 316, 240));
}

TEST(BVMacPopoverView, PaintsTheWholePopoverFrameInItsColour)
{
    platform::PopoverWindow popover(QSizeF(160, 90));
    auto* content = new BVMacPopoverView();
    content->setPopoverBackgroundColor(QColor(250, 240, 200));
    auto* inner = new View(QRectF(10, 10, 20, 20));
    content->addSubview(inner);
    popover.setContentView(content);
    View* frameView = popover.frameView();
    // The content view brings its own background view into the popover's frame view. The
    // background has to be the first subview, so that it lies beneath the content; the cast below
    // relies on that order.
    ASSERT_EQ(frameView->subviews().size(), 2);
    auto* background = dynamic_cast<BVMacBackgroundView*>(frameView->subviews().first());
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->frame(), QRectF(0, 0, 160, 90));
    EXPECT_EQ(content->frame(), QRectF(0, 0, 160, 90));
    // The pixel lies outside the inner view, which covers 10 to 30 both ways, so it shows the
    // background.
    EXPECT_EQ(popover.grab().toImage().pixelColor(80, 80), QColor(250, 240, 200));

    // It follows the popover's size, and so does the content view.
    popover.setContentSize(QSizeF(200, 120));
    EXPECT_EQ(background->frame(), QRectF(0, 0, 200, 120));
    EXPECT_EQ(content->frame(), QRectF(0, 0, 200, 120));

    // Entering the same window again adds no second background view.
    content->removeFromSuperview();
    frameView->addSubview(content);
    EXPECT_EQ(frameView->subviews().size(), 2);
    delete content;
}

TEST(BVMacPopoverView, WithoutAColourTheBackgroundDrawsNothing)
{
    platform::PopoverWindow popover(QSizeF(100, 60));
    popover.setBorderColor(QColor());
    const QColor windowColour = popover.grab().toImage().pixelColor(50, 30);
    popover.setContentView(new BVMacPopoverView());
    // The background view must be there even without a colour; if it were missing, the equal
    // pixels below would prove nothing about how it draws.
    ASSERT_NE(dynamic_cast<BVMacBackgroundView*>(popover.frameView()->subviews().first()), nullptr);
    EXPECT_EQ(popover.grab().toImage().pixelColor(50, 30), windowColour);
}
