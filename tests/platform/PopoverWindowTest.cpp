/*
 * Checks where a popover is placed and what makes it close. Placement is tested as plain
 * arithmetic on rectangles through frameForAnchor, with no window involved. The other tests show a
 * popover at a view of a host window, run the event loop so that showing, activation and closing
 * take effect, and then look at isShown and the number of didClose signals. They differ in two
 * switches, transient and activating, and in what happens to the host.
 */
#include "EventLoop.h"
#include "gui/MouseEvents.h"

#include "platform/Event.h"
#include "platform/PopoverWindow.h"
#include "platform/TextField.h"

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
    // The popover is centred on its anchor along the chosen edge. At the bottom: the anchor's
    // middle is 100 + 20 = 120, less half the width of 200 gives x = 20, and y is the anchor's
    // lower edge, 120. In the last case the same sum gives (870, 780), which the 1000 by 800
    // screen pulls back to (800, 700).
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

    // The same steps run with both settings, so the difference in outcome comes from the transient
    // flag alone.
    for (bool transient : {true, false}) {
        platform::PopoverWindow popover(QSizeF(120, 80));
        popover.setTransient(transient);
        int closings = 0;
        QObject::connect(&popover, &platform::PopoverWindow::didClose, [&] { ++closings; });
        popover.showRelativeToRect(anchor->bounds(), anchor, Edge::Bottom);
        QApplication::processEvents();
        EXPECT_TRUE(popover.isShown());
        EXPECT_EQ(popover.anchorView(), anchor);
        // The anchor starts at 50 and is 30 wide, so its middle is 65; less half the popover's
        // width of 120 the left edge is 5. The top is the anchor's lower edge, 60 + 10.
        const QPoint below = main.mapToGlobal(QPoint(50 + 15 - 60, 70));
        EXPECT_EQ(popover.pos(), below);

        // Activating the host is what a transient popover takes as the sign to close; the other
        // one stays.
        QApplication::setActiveWindow(&main);
        QApplication::processEvents();
        EXPECT_EQ(popover.isShown(), !transient) << transient;
        EXPECT_EQ(closings, transient ? 1 : 0);
    }
}

// A calendar under a field being edited: the field keeps its edit while the popover shows, and a
// click in the popover reaches its view. (The offscreen platform activates every window it
// shows; that the host window stays active is seen under a real X server, in the date journey.)
TEST(PopoverWindow, ANonActivatingPopoverLeavesTheEditUnderWay)
{
    platform::Window main(QSizeF(400, 300));
    auto* field = new platform::TextField(QRectF(20, 20, 200, 22));
    main.contentView()->addSubview(field);
    main.show();
    QApplication::setActiveWindow(&main);
    // Activation can arrive late, and the field should start its edit in a window that is already
    // active.
    ASSERT_TRUE(runEventLoopUntil([&] { return QApplication::activeWindow() == &main; }));
    ASSERT_TRUE(main.makeFirstResponder(field));

    platform::PopoverWindow popover(QSizeF(120, 80));
    popover.setActivates(false);
    popover.setTransient(false);
    // Counts the clicks that reach the popover's content; it fills the whole popover, so the click
    // at (30, 30) must land on it.
    struct Target : platform::View {
        int clicks = 0;
        void mouseDown(const platform::Event&) override { ++clicks; }
    };
    auto* target = new Target();
    target->setFrame(QRectF(0, 0, 120, 80));
    popover.contentView()->addSubview(target);
    popover.showRelativeToRect(field->bounds(), field, Edge::Bottom);
    QApplication::processEvents();

    EXPECT_TRUE(popover.isShown());
    EXPECT_EQ(main.firstResponder(), field);
    EXPECT_NE(field->currentEditor(), nullptr);
    sendClick(target, QPointF(30, 30), 1000);
    EXPECT_EQ(target->clicks, 1);
    // Asked again after the click, because the click could have moved the first responder or ended
    // the edit even where showing the popover did not.
    EXPECT_EQ(main.firstResponder(), field);
    EXPECT_NE(field->currentEditor(), nullptr);
}

// A calendar left open under a field of a sheet goes with the sheet, whichever way the sheet ends.
TEST(PopoverWindow, ClosesWithItsAnchorsWindow)
{
    enum class End { Hidden, Closed, Deleted };
    for (End end : {End::Hidden, End::Closed, End::Deleted}) {
        // Created on the heap because one of the endings deletes it while the popover, a local, is
        // still alive and anchored to its field.
        auto* sheet = new platform::Window(QSizeF(300, 200));
        auto* field = new platform::TextField(QRectF(20, 20, 200, 22));
        sheet->contentView()->addSubview(field);
        sheet->show();
        platform::PopoverWindow popover(QSizeF(120, 80));
        popover.setActivates(false);
        popover.setTransient(false);
        int closings = 0;
        QObject::connect(&popover, &platform::PopoverWindow::didClose, [&] { ++closings; });
        popover.showRelativeToRect(field->bounds(), field, Edge::Bottom);
        QApplication::processEvents();
        ASSERT_TRUE(popover.isShown());

        switch (end) {
        case End::Hidden:
            sheet->hide();
            break;
        case End::Closed:
            sheet->close();
            break;
        case End::Deleted:
            delete sheet;
            // Makes the delete at the end of the loop do nothing in this case.
            sheet = nullptr;
            break;
        }
        QApplication::processEvents();
        EXPECT_FALSE(popover.isShown()) << int(end);
        // One signal for each ending: a host that is closed is hidden too, and that must not
        // announce the popover's closing twice.
        EXPECT_EQ(closings, 1) << int(end);
        delete sheet;
    }
}
