/*
 * Checks how a split view shares its length between two panes and the one-point divider between
 * them. The first test resizes the view and places the divider by call; the second drags it with
 * mouse events inside a window. Both begin with panes of 100 and 300 points in a length of 401.
 */
#include "gui/MouseEvents.h"

#include "platform/SplitView.h"
#include "platform/Window.h"

#include <gtest/gtest.h>

using platform::View;

TEST(SplitView, ResizesPanesInProportionAndMovesDividers)
{
    platform::SplitView split(QRectF(0, 0, 401, 100));
    auto* left = new View(QRectF(0, 0, 100, 100));
    auto* right = new View(QRectF(101, 0, 300, 100));
    split.addSubview(left);
    split.addSubview(right);
    // The divider keeps its point, and the other 800 are shared 1 to 3: 200 and 600, with the
    // right pane starting at 201.
    split.setFrameSize(QSizeF(801, 50));
    EXPECT_EQ(left->frame(), QRectF(0, 0, 200, 50));
    EXPECT_EQ(right->frame(), QRectF(201, 0, 600, 50));
    EXPECT_EQ(split.dividerRect(0), QRectF(200, 0, 1, 50));

    split.setPosition(300, 0);
    EXPECT_EQ(left->frame(), QRectF(0, 0, 300, 50));
    EXPECT_EQ(right->frame(), QRectF(301, 0, 500, 50));

    split.setVertical(false);
    split.setFrameSize(QSizeF(100, 201));
    EXPECT_EQ(left->frame().width(), 100);
    EXPECT_DOUBLE_EQ(left->frame().height() + right->frame().height() + 1, 201);
    EXPECT_EQ(right->frame().bottom(), 201);
}

TEST(SplitView, DraggingTheDividerMovesIt)
{
    platform::Window window(QSizeF(401, 100));
    auto* split = new platform::SplitView(QRectF(0, 0, 401, 100));
    window.contentView()->addSubview(split);
    auto* left = new View(QRectF(0, 0, 100, 100));
    auto* right = new View(QRectF(101, 0, 300, 100));
    split->addSubview(left);
    split->addSubview(right);
    window.show();
    // The divider covers x from 100 to 101, so this press grabs it.
    sendMouse(split, QEvent::MouseButtonPress, QPointF(100, 50), 100);
    sendMouse(split, QEvent::MouseMove, QPointF(150, 50), 110);
    sendMouse(split, QEvent::MouseButtonRelease, QPointF(150, 50), 120);
    EXPECT_EQ(left->frame(), QRectF(0, 0, 150, 100));
    EXPECT_EQ(right->frame(), QRectF(151, 0, 250, 100));
    const QImage image = window.grab().toImage();
    EXPECT_EQ(image.pixelColor(150, 50), split->dividerColor());
}
