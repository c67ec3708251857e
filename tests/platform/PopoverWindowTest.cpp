#include "platform/PopoverWindow.h"

#include <QApplication>

#include <gtest/gtest.h>

using Edge = platform::PopoverWindow::Edge;

TEST(PopoverWindow, SitsAtTheChosenEdgeOfItsAnchorAndOnTheScreen)
{
    const QRectF screen(0, 0, 1000, 800);
    const QRectF anchor(100, 100, 40, 20);
    const QSizeF size(200, 100);
    struct Case {
        Edge edge;
        QRectF anchor;
        QPointF origin;
    };
    const Case cases[] = {
        {Edge::Bottom, anchor, QPointF(20, 120)},
        {Edge::Top, QRectF(300, 300, 40, 20), QPointF(220, 200)},
        {Edge::Right, anchor, QPointF(140, 60)},
        {Edge::Left, QRectF(500, 300, 40, 20), QPointF(300, 260)},
        // Kept inside the screen.
        {Edge::Top, anchor, QPointF(20, 0)},
        {Edge::Bottom, QRectF(950, 760, 40, 20), QPointF(800, 700)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::PopoverWindow::frameForAnchor(c.anchor, size, c.edge, screen),
                  QRectF(c.origin, size))
            << int(c.edge);
}

TEST(PopoverWindow, TransientPopoverClosesWhenAnotherWindowIsActivated)
{
    platform::Window main(QSizeF(400, 300));
    main.show();
    auto* anchor = new platform::View(QRectF(50, 60, 30, 10));
    main.contentView()->addSubview(anchor);

    for (bool transient : {true, false}) {
        platform::PopoverWindow popover(QSizeF(120, 80));
        popover.setTransient(transient);
        int closings = 0;
        QObject::connect(&popover, &platform::PopoverWindow::didClose, [&] { ++closings; });
        popover.showRelativeToRect(anchor->bounds(), anchor, Edge::Bottom);
        QApplication::processEvents();
        EXPECT_TRUE(popover.isShown());
        EXPECT_EQ(popover.anchorView(), anchor);
        const QPoint below = main.mapToGlobal(QPoint(50 + 15 - 60, 70));
        EXPECT_EQ(popover.pos(), below);

        QApplication::setActiveWindow(&main);
        QApplication::processEvents();
        EXPECT_EQ(popover.isShown(), !transient) << transient;
        EXPECT_EQ(closings, transient ? 1 : 0);
    }
}
