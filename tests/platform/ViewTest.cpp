/*
 * Exercises a widget-based view tree under googletest, from geometry to input. Views get
 * fractional frames, while the widgets behind them sit at rounded pixels, so many checks compare
 * the exact frame, the rounded geometry and the converted points of one view. Synthetic mouse
 * events are sent to recording views, whose stored copies show the route, position, modifiers and
 * click count after dispatch. Click counting keeps state outside the views, so the event fixture
 * resets it before each test. Key and modifier translation is checked separately, without views.
 */
#include "gui/MouseEvents.h"

#include "platform/ClickCounter.h"
#include "platform/KeyMap.h"
#include "platform/View.h"
#include "platform/Window.h"

#include <QGuiApplication>
#include <QPainter>
#include <QStyleHints>

#include <gtest/gtest.h>

#include <vector>

using platform::Event;
using platform::View;

namespace {

// Records the mouse events it receives; handles them or passes them on.
class RecordingView : public View {
public:
    // With handles false the view still records each event, then hands it to the base class
    // handler as well.
    explicit RecordingView(const QRectF& frame, bool handles = true)
        : View(frame)
        , handles_(handles)
    {
    }
    // The qualified View::mouseDown call bypasses this override; an unqualified call would
    // dispatch back here and recurse without end.
    void mouseDown(const Event& event) override { record(event, [&] { View::mouseDown(event); }); }
    void mouseUp(const Event& event) override { record(event, [&] { View::mouseUp(event); }); }
    void rightMouseDown(const Event& event) override
    {
        record(event, [&] { View::rightMouseDown(event); });
    }

    // Copies in order of arrival. A press and its release are two entries, so after a click back()
    // is the release.
    std::vector<Event> events;

private:
    template<typename Pass>
    void record(const Event& event, Pass pass)
    {
        // Recording comes before passing on, so a view that declines an event still has its own
        // entry, and both views on the route can be checked.
        events.push_back(event);
        if (!handles_)
            pass();
    }
    bool handles_;
};

// Fills its whole bounds whatever the dirty rectangle is, and counts the calls so a test can tell
// that drawRect really ran.
class FilledView : public View {
public:
    FilledView(const QRectF& frame, QColor color)
        : View(frame)
        , color_(color)
    {
    }
    void drawRect(QPainter& painter, const QRectF&) override
    {
        ++draws;
        painter.fillRect(bounds(), color_);
    }
    int draws = 0;

private:
    QColor color_;
};

} // namespace

TEST(View, FramesTakeEffectAtOnceEvenWhileHidden)
{
    View root(QRectF(0, 0, 300, 200));
    auto* child = new View(QRectF(10, 20, 30, 40));
    // Qt holds back move and resize events for a hidden widget, so hiding the child first shows
    // that the new frame does not wait for them.
    child->setHidden(true);
    root.addSubview(child);
    child->setFrame(QRectF(10.4, 20.6, 100.2, 50.5));
    // The fractional frame is kept as given; only the widget geometry below is rounded.
    EXPECT_EQ(child->frame(), QRectF(10.4, 20.6, 100.2, 50.5));
    // Edges are rounded: left 10, top 21, right round(110.6) = 111, bottom round(71.1) = 71.
    EXPECT_EQ(child->geometry(), QRect(10, 21, 101, 50));
    EXPECT_TRUE(child->isHidden());
    // The bounds take the exact size 100.2 by 50.5, not the rounded 101 by 50.
    EXPECT_EQ(child->bounds(), QRectF(0, 0, 100.2, 50.5));
}

TEST(View, SetFrameChangesTheWidgetGeometryInOneStep)
{
    // A move or resize event that saw the new origin with the old size would lay out and paint a
    // frame that never existed.
    struct GeometryLog : QObject {
        std::vector<QRect> seen;
        bool eventFilter(QObject* object, QEvent* event) override
        {
            // The geometry is read while the event is being delivered, which is the moment at
            // which a half-applied change would show.
            if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
                seen.push_back(static_cast<QWidget*>(object)->geometry());
            // False lets the event continue to the widget, so the filter only watches.
            return false;
        }
    } log;
    View root(QRectF(0, 0, 300, 200));
    auto* child = new View(QRectF(10, 20, 30, 40));
    root.addSubview(child);
    root.show();
    // Installed after show(), so the log holds the events of the setFrame call and not those of
    // showing the window.
    child->installEventFilter(&log);
    child->setFrame(QRectF(50, 60, 70, 80));
    // Without this check an empty log would let the loop below pass without comparing anything.
    ASSERT_FALSE(log.seen.empty());
    for (const QRect& geometry : log.seen)
        EXPECT_EQ(geometry, QRect(50, 60, 70, 80));
}

TEST(View, HiddenStateIsTheViewsOwn)
{
    View root(QRectF(0, 0, 100, 100));
    auto* parent = new View(QRectF(0, 0, 50, 50));
    auto* child = new View(QRectF(0, 0, 10, 10));
    root.addSubview(parent);
    parent->addSubview(child);
    parent->setHidden(true);
    EXPECT_TRUE(parent->isHidden());
    // Hiding the parent leaves the child's own flag alone; only the ancestor query on the next
    // line reports it.
    EXPECT_FALSE(child->isHidden());
    EXPECT_TRUE(child->isHiddenOrHasHiddenAncestor());
    root.show();
    // The root is shown by now, so the hidden parent alone keeps the child invisible.
    EXPECT_FALSE(child->isVisible());
    // The child was never hidden itself, so it reappears with its parent and needs no call of its
    // own.
    parent->setHidden(false);
    EXPECT_TRUE(child->isVisible());
}

TEST(View, SubviewsAreOrderedBackToFront)
{
    View root(QRectF(0, 0, 100, 100));
    auto* a = new View();
    auto* b = new View();
    auto* c = new View();
    root.addSubview(a);
    root.addSubview(b);
    // Below with no reference view means behind all the others, so c goes to the start of the
    // list.
    root.addSubview(c, View::Ordering::Below, nullptr);
    EXPECT_EQ(root.subviews(), (QList<View*>{c, a, b}));
    auto* d = new View();
    // Above c means directly in front of c, not at the very front: c, a, b becomes c, d, a, b.
    root.addSubview(d, View::Ordering::Above, c);
    EXPECT_EQ(root.subviews(), (QList<View*>{c, d, a, b}));
    // Qt's stacking (children() order) follows the list.
    QList<View*> stacked;
    for (QObject* object : root.children())
        stacked.append(qobject_cast<View*>(object));
    EXPECT_EQ(stacked, root.subviews());

    // A removed view lives on without a superview, so the test has to delete it.
    a->removeFromSuperview();
    EXPECT_EQ(a->superview(), nullptr);
    EXPECT_EQ(root.subviews(), (QList<View*>{c, d, b}));
    delete a;
    // d is deleted while still a subview; its destruction must also take it out of the list.
    delete d;
    EXPECT_EQ(root.subviews(), (QList<View*>{c, b}));
    // Moving a view to another superview takes it out of the first.
    auto* other = new View();
    root.addSubview(other);
    other->addSubview(b);
    EXPECT_EQ(root.subviews(), (QList<View*>{c, other}));
    EXPECT_EQ(b->superview(), other);
}

TEST(View, AutoresizingFollowsTheSuperview)
{
    View root(QRectF(0, 0, 200, 100));
    auto* stretch = new View(QRectF(10, 10, 180, 80));
    stretch->setAutoresizingMask(View::AutoresizeFlexibleWidth | View::AutoresizeFlexibleHeight);
    auto* centred = new View(QRectF(80, 40, 40, 20));
    centred->setAutoresizingMask(View::AutoresizeFlexibleLeftMargin | View::AutoresizeFlexibleRightMargin);
    auto* fixed = new View(QRectF(5, 5, 10, 10));
    root.addSubview(stretch);
    root.addSubview(centred);
    root.addSubview(fixed);
    // The superview grows by 100 in width and 50 in height. The stretching view takes both: 180 +
    // 100 = 280 and 80 + 50 = 130. The centred one splits the 100 between its two side margins, so
    // its left edge moves from 80 to 130. The view without a mask stays put.
    root.setFrameSize(QSizeF(300, 150));
    EXPECT_EQ(stretch->frame(), QRectF(10, 10, 280, 130));
    EXPECT_EQ(centred->frame(), QRectF(130, 40, 40, 20));
    EXPECT_EQ(fixed->frame(), QRectF(5, 5, 10, 10));
    // With autoresizing off, even shrinking the width from 300 to 100 leaves the stretched frame
    // as it was.
    root.setAutoresizesSubviews(false);
    root.setFrameSize(QSizeF(100, 100));
    EXPECT_EQ(stretch->frame(), QRectF(10, 10, 280, 130));
}

TEST(View, ConvertsPointsThroughFramesAndBoundsOrigins)
{
    platform::Window window(QSizeF(400, 300));
    View* content = window.contentView();
    auto* outer = new View(QRectF(10.5, 20, 200, 200));
    auto* inner = new View(QRectF(5, 5, 50, 50));
    content->addSubview(outer);
    outer->addSubview(inner);
    outer->setBoundsOrigin(QPointF(0, 30)); // scrolled down by 30
    // A null view stands for window coordinates. Going up, (1, 2) plus the inner frame origin (5,
    // 5) is (6, 7) in outer; subtracting the bounds origin (0, 30) gives (6, -23), and adding
    // outer's frame origin (10.5, 20) gives (16.5, -3).
    EXPECT_EQ(inner->convertPointToView(QPointF(1, 2), nullptr), QPointF(16.5, -3));
    EXPECT_EQ(inner->convertPointFromView(QPointF(16.5, -3), nullptr), QPointF(1, 2));
    // Stopping at outer gives a point in its bounds coordinates, so the scroll offset is not
    // applied.
    EXPECT_EQ(inner->convertPointToView(QPointF(1, 2), outer), QPointF(6, 7));
    EXPECT_EQ(outer->convertRectFromView(QRectF(1, 2, 3, 4), inner), QRectF(6, 7, 3, 4));
    // Scrolling does move the child widget: 5 - 30 = -25.
    EXPECT_EQ(inner->geometry().topLeft(), QPoint(5, -25));
    EXPECT_EQ(inner->window(), &window);
}

// y grows upwards from the bottom edge.
class UnflippedView : public View {
public:
    using View::View;
    bool isFlipped() const override { return false; }
};

TEST(View, AViewThatIsNotFlippedCountsFramesAndPointsFromItsBottomEdge)
{
    platform::Window window(QSizeF(400, 300));
    auto* unflipped = new UnflippedView(QRectF(10, 20, 100, 50));
    auto* child = new View(QRectF(5, 10, 20, 15));
    window.contentView()->addSubview(unflipped);
    unflipped->addSubview(child);

    // The child's frame lies 10 points above the bottom edge.
    EXPECT_EQ(child->geometry(), QRect(5, 25, 20, 15));
    // Window y = 70 is the view's bottom edge, 20 + 50, and so its zero; the next line maps its y
    // = 50 back to the top edge at window y = 20.
    EXPECT_EQ(unflipped->convertPointFromView(QPointF(10, 70), nullptr), QPointF(0, 0));
    EXPECT_EQ(unflipped->convertPointToView(QPointF(0, 50), nullptr), QPointF(10, 20));
    // The child (flipped) has its origin at its top left, which is y = 25 of its superview.
    EXPECT_EQ(child->convertPointToView(QPointF(0, 0), unflipped), QPointF(5, 25));
    // The child's top edge is 10 + 15 = 25 above the bottom, hence 50 - 25 = 25 below the top,
    // which is 20 + 25 = 45 in the window.
    EXPECT_EQ(child->convertPointToView(QPointF(0, 0), nullptr), QPointF(15, 45));
    // Rectangles keep their size and come back as the child's frame.
    EXPECT_EQ(child->convertRectToView(child->bounds(), unflipped), child->frame());
    // Crossing between the two orientations swaps which edge has the smaller y, so a rectangle
    // needs its origin worked out anew; converting the origin corner alone would give y = 15 here
    // instead of 0.
    EXPECT_EQ(unflipped->convertRectToView(child->frame(), child), child->bounds());
    EXPECT_EQ(unflipped->convertRectToView(QRectF(0, 0, 100, 50), nullptr),
              QRectF(10, 20, 100, 50));

    // A taller view keeps the child's distance from the bottom edge.
    unflipped->setFrameSize(QSizeF(100, 80));
    EXPECT_EQ(child->frame(), QRectF(5, 10, 20, 15));
    // The widget position counts from the top, so it moves although the frame does not: 80 - 10 -
    // 15 = 55.
    EXPECT_EQ(child->geometry(), QRect(5, 55, 20, 15));
    EXPECT_EQ(child->convertPointToView(QPointF(0, 0), nullptr), QPointF(15, 75));
}

TEST(View, DrawRectPaintsInBoundsCoordinates)
{
    View root(QRectF(0, 0, 40, 40));
    auto* red = new FilledView(QRectF(10, 10, 20, 20), Qt::red);
    root.addSubview(red);
    // grab() renders the widget and its children into a pixmap, so the root need not be shown.
    const QImage image = root.grab().toImage();
    // The red view covers 10 to 30 in both directions, so (15, 15) lies inside it and (5, 5)
    // outside.
    EXPECT_EQ(image.pixelColor(15, 15), QColor(Qt::red));
    EXPECT_NE(image.pixelColor(5, 5), QColor(Qt::red));
    EXPECT_GT(red->draws, 0);
}

// Gives each test a shown window with two nested recording views. The outer one handles events and
// the inner one declines them. The inner origin lies at (20 + 10, 30 + 10) = (30, 40) in the
// window, the base for the expected locations.
class ViewEvents : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The counter is shared by the whole process; without the reset a click from an earlier
        // test could continue as a double click here.
        platform::ClickCounter::reset();
        window = std::make_unique<platform::Window>(QSizeF(300, 200));
        outer = new RecordingView(QRectF(20, 30, 200, 100));
        inner = new RecordingView(QRectF(10, 10, 50, 50), false);
        window->contentView()->addSubview(outer);
        outer->addSubview(inner);
        window->show();
    }
    std::unique_ptr<platform::Window> window;
    // Plain pointers into the window's view tree; they must not be used once the window is gone.
    RecordingView* outer = nullptr;
    RecordingView* inner = nullptr;
};

TEST_F(ViewEvents, UnhandledMouseEventsGoUpTheViewChain)
{
    sendClick(inner, QPointF(5, 6), 1000, Qt::ControlModifier | Qt::ShiftModifier);
    // One press and one release each: the inner view records both and passes them on, the outer
    // one records them again.
    ASSERT_EQ(inner->events.size(), 2u);
    ASSERT_EQ(outer->events.size(), 2u);
    // Refers into the vector, so it must not be used after another event is sent to outer, since
    // the vector may then reallocate.
    const Event& down = outer->events.at(0);
    EXPECT_EQ(down.type(), Event::Type::LeftMouseDown);
    // The location is in window coordinates and stays the same on the way up: (5, 6) + (30, 40) =
    // (35, 46). Each view converts it for itself.
    EXPECT_EQ(down.locationInWindow(), QPointF(35, 46));
    EXPECT_EQ(outer->convertPointFromView(down.locationInWindow(), nullptr), QPointF(15, 16));
    // Qt's Control modifier arrives as the Command flag.
    EXPECT_EQ(down.modifierFlags(), platform::CommandKeyMask | platform::ShiftKeyMask);
    EXPECT_EQ(outer->events.at(1).type(), Event::Type::LeftMouseUp);

    sendMouse(inner, QEvent::MouseButtonPress, QPointF(5, 6), 5000, Qt::RightButton);
    EXPECT_EQ(outer->events.back().type(), Event::Type::RightMouseDown);
}

TEST_F(ViewEvents, LocationsFollowTheFramesNotTheRoundedWidgets)
{
    // Frames between pixels: the widgets sit at rounded positions, the events must still land
    // where the conversions put the view.
    struct Case {
        double x, y;
    };
    // Rounding goes down in the first case and up in the second. A widget at 10 for a frame at
    // 10.4 would put its corner at -0.4 in the view, outside the bounds, if the event used the
    // widget's position.
    for (const Case& c : {Case{10.4, 20.4}, Case{10.6, 20.5}, Case{0.49, 0.51}}) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        auto* view = new RecordingView(QRectF(c.x, c.y, 20, 20));
        outer->addSubview(view);
        sendClick(view, QPointF(0, 0), 1000);
        // front() on an empty vector is undefined, so the test has to stop here if nothing
        // arrived.
        ASSERT_FALSE(view->events.empty());
        const QPointF inView = view->convertPointFromView(view->events.front().locationInWindow(),
                                                          nullptr);
        EXPECT_EQ(inView, QPointF(0, 0));
        EXPECT_TRUE(view->bounds().contains(inView));
        // Deleting the view also takes it out of outer, so each case starts from the same tree.
        delete view;
    }
}

TEST_F(ViewEvents, ClicksInAViewThatIsNotFlippedCountFromItsBottomEdge)
{
    auto* unflipped = new UnflippedView(QRectF(0, 0, 100, 40));
    outer->addSubview(unflipped);
    auto* hit = new RecordingView(QRectF(0, 30, 100, 10));
    unflipped->addSubview(hit);
    // The top ten pixels of the view are the subview whose frame starts at y = 30.
    sendClick(hit, QPointF(4, 2), 1000);
    ASSERT_FALSE(hit->events.empty());
    // The hit view is itself flipped: 2 below its top edge is 40 - 2 = 38 above the bottom of the
    // superview.
    EXPECT_EQ(unflipped->convertPointFromView(hit->events.front().locationInWindow(), nullptr),
              QPointF(4, 38));
    EXPECT_EQ(hit->convertPointFromView(hit->events.front().locationInWindow(), nullptr),
              QPointF(4, 2));
}

TEST_F(ViewEvents, ClicksAreCountedFromIntervalAndDistance)
{
    // The limits come from the running platform's settings, so all times and distances below are
    // derived from them rather than fixed.
    const uint64_t interval = uint64_t(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    const int distance = QGuiApplication::styleHints()->mouseDoubleClickDistance();
    // Returns the count of the last event, the release; the press is the entry before it.
    auto countOfClickAt = [&](const QPointF& at, uint64_t time) {
        sendClick(outer, at, time);
        return outer->events.back().clickCount();
    };
    uint64_t t = 10000;
    EXPECT_EQ(countOfClickAt(QPointF(50, 50), t), 1);
    EXPECT_EQ(countOfClickAt(QPointF(50, 50), t += interval / 2), 2);
    // Moving by exactly the allowed distance still counts. The gap is measured from the previous
    // click, as this one comes about a full interval after the first.
    EXPECT_EQ(countOfClickAt(QPointF(50 + distance, 50), t += interval / 2), 3);
    // Too late, then too far: a new series each time.
    EXPECT_EQ(countOfClickAt(QPointF(50, 50), t += interval + 10), 1);
    // Only 10 ms later, so the 5 extra pixels alone break the series.
    EXPECT_EQ(countOfClickAt(QPointF(50 + distance + 5, 50), t += 10), 1);
    // The release carries its press's count.
    EXPECT_EQ(countOfClickAt(QPointF(50 + distance + 5, 50), t += 10), 2);
    EXPECT_EQ(outer->events.at(outer->events.size() - 2).clickCount(), 2);
}

TEST_F(ViewEvents, APressReportedAlsoAsDoubleClickCountsOnce)
{
    sendClick(outer, QPointF(50, 50), 2000);
    // Press and double-click carry the same time, 2100, and must give one press with count 2, not
    // two.
    sendMouse(outer, QEvent::MouseButtonPress, QPointF(50, 50), 2100);
    sendMouse(outer, QEvent::MouseButtonDblClick, QPointF(50, 50), 2100);
    sendMouse(outer, QEvent::MouseButtonRelease, QPointF(50, 50), 2101);
    // Without the press, the double-click event is the second press.
    sendMouse(outer, QEvent::MouseButtonDblClick, QPointF(50, 50), 2200);
    // Only presses are collected; the releases would repeat their counts.
    std::vector<int64_t> downs;
    for (const Event& e : outer->events)
        if (e.type() == Event::Type::LeftMouseDown)
            downs.push_back(e.clickCount());
    EXPECT_EQ(downs, (std::vector<int64_t>{1, 2, 3}));
}

TEST(KeyMap, QtKeysAndModifiersBecomeMacCodesAndBits)
{
    struct Case {
        int key;
        // Qt uses one key value for the digit in the main row and on the keypad, so this flag has
        // to tell them apart: Key_1 gives 18 or 83.
        bool keypad;
        uint16_t code;
    };
    // Key_A maps to 0, so zero is a valid code and cannot mean "no mapping"; a key without one,
    // like Key_Launch0, gives UnknownKeyCode.
    const Case cases[] = {
        {Qt::Key_Return, false, 36}, {Qt::Key_Enter, false, 76},  {Qt::Key_Tab, false, 48},
        {Qt::Key_Space, false, 49},  {Qt::Key_Backspace, false, 51}, {Qt::Key_Escape, false, 53},
        {Qt::Key_Delete, false, 117}, {Qt::Key_Left, false, 123}, {Qt::Key_Right, false, 124},
        {Qt::Key_Down, false, 125},  {Qt::Key_Up, false, 126},    {Qt::Key_A, false, 0},
        {Qt::Key_N, false, 45},      {Qt::Key_1, false, 18},      {Qt::Key_1, true, 83},
        {Qt::Key_F1, false, 122},    {Qt::Key_Launch0, false, platform::KeyMap::UnknownKeyCode},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::KeyMap::keyCode(c.key, c.keypad), c.code) << c.key;
    EXPECT_EQ(platform::KeyMap::modifierFlags(Qt::ControlModifier), 1u << 20);
    // Two modifiers at once must set exactly their two bits, joined by or.
    EXPECT_EQ(platform::KeyMap::modifierFlags(Qt::AltModifier | Qt::MetaModifier),
              (1u << 19) | (1u << 18));
    EXPECT_EQ(platform::KeyMap::modifierFlags(Qt::ShiftModifier), 1u << 17);
}
