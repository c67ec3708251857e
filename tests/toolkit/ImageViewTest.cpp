// The five image views: nine-slice views drawn through grab(), the toggle view's cycling and
// special mode, the animated view's frames, pressed look, opacity and clicks.
#include "EventLoop.h"
#include "NineSlice.h"

#include "platform/KeyMap.h"
#include "platform/Window.h"
#include "toolkit/BVMacAnimatedImageView.h"
#include "toolkit/BVMacImage.h"
#include "toolkit/BVMacImageToggleView.h"
#include "toolkit/BVMacImageView.h"
#include "toolkit/BVMacScalableImage.h"
#include "toolkit/BVMacScalableImageView.h"
#include "toolkit/BVMacScale9ImageView.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

using platform::Event;

namespace {

// Counts the actions it receives.
class Receiver : public QObject {
public:
    // Matches the form platform::action expects here, a method that takes the sender, so a test
    // can check which view sent the action as well as how often.
    void clicked(QObject* sender)
    {
        ++clicks;
        lastSender = sender;
    }
    int clicks = 0;
    QObject* lastSender = nullptr;
};

Event mouse(Event::Type type, const QPointF& inWindow, uint64_t modifiers = 0)
{
    // The location is in window coordinates. The views that get these events sit at the origin of
    // their window, so the same numbers hold inside the view.
    Event event(type, inWindow, modifiers);
    event.setClickCount(1);
    return event;
}

platform::Image solid(const QColor& color, int size = 8)
{
    QImage bitmap(size, size, QImage::Format_ARGB32_Premultiplied);
    bitmap.fill(color);
    return platform::Image(bitmap);
}

BVImageMap threeIcons()
{
    // Index 0, 1 and 2 are red, green and blue, so one pixel tells which icon or frame is showing.
    return {std::make_shared<BVMacImage>(QString(), solid(Qt::red)),
            std::make_shared<BVMacImage>(QString(), solid(Qt::green)),
            std::make_shared<BVMacImage>(QString(), solid(Qt::blue))};
}

} // namespace

TEST(Scale9ImageView, DrawsItsImageInNineSlicesAcrossItsBounds)
{
    platform::Window window(QSizeF(120, 80));
    window.setBackgroundColor(Qt::white);
    auto* view = new BVMacScale9ImageView(QRectF(10, 10, 100, 60));
    window.contentView()->addSubview(view);
    // A view without an image must leave the white window untouched, so this grab comes before the
    // image is set.
    QImage empty = window.grab().toImage();
    EXPECT_EQ(empty.pixelColor(12, 12), QColor(Qt::white));
    view->setImage(nineslice::image());
    view->setCenterRect(nineslice::centerRect());
    // The view shrinks from 100 × 60 to 90 × 50 before it is grabbed. Its last pixel is then (99,
    // 59), and x 101, which the first frame still covered, must be white again.
    view->setFrameSize(QSizeF(90, 50));
    const QImage out = window.grab().toImage();
    EXPECT_EQ(out.pixelColor(10, 10), nineslice::regionColor(0, 0));
    EXPECT_EQ(out.pixelColor(99, 59), nineslice::regionColor(2, 2));
    EXPECT_EQ(out.pixelColor(50, 35), nineslice::regionColor(1, 1));
    EXPECT_EQ(out.pixelColor(101, 35), QColor(Qt::white));
}

TEST(ScalableImageView, DrawsTheCachedRenderingOfItsSize)
{
    platform::Window window(QSizeF(120, 80));
    window.setBackgroundColor(Qt::white);
    auto* view = new BVMacScalableImageView(QRectF(0, 0, 60, 40));
    window.contentView()->addSubview(view);
    auto image = std::make_shared<BVMacScalableImage>(QString(), nineslice::image(),
                                                      nineslice::centerRect());
    view->setScalableImage(image);
    // The rendering is made while drawing, so the cache can only be asked about 60 × 40 after this
    // grab.
    const QImage out = window.grab().toImage();
    EXPECT_EQ(out.pixelColor(59, 39), nineslice::regionColor(2, 2));
    EXPECT_EQ(out.pixelColor(30, 20), nineslice::regionColor(1, 1));
    EXPECT_TRUE(image->hasCachedRenderingForSize(QSizeF(60, 40)));
    // Collapsed: nothing drawn, nothing cached.
    view->setFrameSize(QSizeF(0, 40));
    window.grab();
    EXPECT_FALSE(image->hasCachedRenderingForSize(QSizeF(0, 40)));
}

TEST(ImageToggleView, ClicksCycleAndSendTheAction)
{
    // Leaving the map unset and setting an empty one are separate cases, because in both a click
    // still sends the action although there is nothing to cycle through.
    struct Case {
        const char* name;
        bool hasMap;
        bool emptyMap;
        int64_t startIndex;
        bool special;
        uint64_t modifiers;
        QPointF click;
        int64_t expectedIndex;
        int expectedActions;
    };
    const uint64_t optionCommand = platform::OptionKeyMask | platform::CommandKeyMask;
    // A plain click goes to the next index and back to 0 from the last icon or from beyond it:
    // with three icons 2 and 5 both give 0. In special mode Option and Command are both required,
    // and the action is sent while the index stays as it is.
    const Case cases[] = {
        {"wraps from the last icon", true, false, 2, false, 0, {5, 5}, 0, 1},
        {"advances", true, false, 0, false, 0, {5, 5}, 1, 1},
        {"out of range starts again", true, false, 5, false, 0, {5, 5}, 0, 1},
        {"no map: index kept, action sent", false, false, 1, false, 0, {5, 5}, 1, 1},
        {"empty map: index kept, action sent", true, true, 1, false, 0, {5, 5}, 1, 1},
        {"release outside does nothing", true, false, 0, false, 0, {30, 5}, 0, 0},
        {"special without modifiers", true, false, 0, true, 0, {5, 5}, 0, 0},
        {"special with Option only", true, false, 0, true, platform::OptionKeyMask, {5, 5}, 0, 0},
        {"special with Command only", true, false, 0, true, platform::CommandKeyMask, {5, 5}, 0,
         0},
        {"special with both", true, false, 1, true, optionCommand, {5, 5}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own window, view and receiver, so no index or count carries over.
        platform::Window window(QSizeF(100, 50));
        auto* view = new BVMacImageToggleView(QRectF(0, 0, 20, 20));
        window.contentView()->addSubview(view);
        Receiver receiver;
        view->setTarget(&receiver);
        view->setAction(platform::action(&Receiver::clicked));
        if (c.hasMap)
            view->setIconMap(c.emptyMap ? BVImageMap() : threeIcons());
        view->setSpecial(c.special);
        view->setToggleIndex(c.startIndex);
        // Press and release share one location. In a view 20 wide a release at x 30 is outside and
        // neither changes the index nor sends anything.
        view->mouseDown(mouse(Event::Type::LeftMouseDown, c.click, c.modifiers));
        view->mouseUp(mouse(Event::Type::LeftMouseUp, c.click, c.modifiers));
        EXPECT_EQ(view->toggleIndex(), c.expectedIndex);
        EXPECT_EQ(receiver.clicks, c.expectedActions);
        if (c.expectedActions) {
            EXPECT_EQ(receiver.lastSender, view);
        }
    }
}

TEST(ImageToggleView, ShowsTheIconOfItsIndexAndAHandUnlessSpecial)
{
    platform::Window window(QSizeF(40, 40));
    window.setBackgroundColor(Qt::white);
    auto* view = new BVMacImageToggleView(QRectF(0, 0, 20, 20));
    window.contentView()->addSubview(view);
    view->setIconMap(threeIcons());
    EXPECT_FALSE(view->hasImage()); // the map alone changes nothing
    // The image is picked when the index is set, not when the map is, so the map has to be in
    // place first.
    view->setToggleIndex(1);
    EXPECT_EQ(window.grab().toImage().pixelColor(10, 10), QColor(Qt::green));
    // An index without an icon clears the image but is kept as it is; the next click is what
    // brings it back into range.
    view->setToggleIndex(5);
    EXPECT_FALSE(view->hasImage());
    EXPECT_EQ(view->toggleIndex(), 5);
    EXPECT_EQ(window.grab().toImage().pixelColor(10, 10), QColor(Qt::white));

    EXPECT_TRUE(view->cursorRect().hasRect());
    EXPECT_EQ(view->cursorRect().rect(), QRectF(0, 0, 20, 20));
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    // The move is sent straight to the view, because the hand is only expected once the pointer
    // has moved inside the cursor rectangle.
    QApplication::sendEvent(view, &move);
    EXPECT_EQ(view->cursor().shape(), Qt::PointingHandCursor);
    view->setSpecial(true);
    EXPECT_TRUE(view->cursorRect().hasRect()); // not until the rectangles are reset
    // Special mode alone leaves the old rectangle in place. Resetting drops it, and the cursor
    // goes back to the arrow without another move.
    view->resetCursorRects();
    EXPECT_FALSE(view->cursorRect().hasRect());
    EXPECT_EQ(view->cursor().shape(), Qt::ArrowCursor);
}

TEST(AnimatedImageView, FramesDurationAndContents)
{
    BVMacAnimatedImageView view(QRectF(0, 0, 20, 20));
    EXPECT_EQ(view.autoresizingMask(), 18u);
    EXPECT_TRUE(view.isEnabled());
    view.startAnimating();
    EXPECT_FALSE(view.isAnimating()); // no frames

    const platform::Image still = solid(Qt::gray);
    view.setImage(still);
    EXPECT_EQ(view.contents().representations().first().pixelColor(0, 0), QColor(Qt::gray));
    QList<platform::Image> frames;
    // The red value grows by 10 per frame, so frame 0 is black and differs from the grey still
    // image. Seeing black below means that the frames take over at once, even before the animation
    // starts.
    for (int i = 0; i < 15; ++i)
        frames.append(solid(QColor(i * 10, 0, 0)));
    view.setAnimationDuration(4);
    view.setAnimationImages(frames);
    // Setting the frames replaces the duration of 4 set just before: 15 frames give 0.5, a
    // thirtieth each. A duration of one's own must therefore be set after the frames.
    EXPECT_DOUBLE_EQ(view.animationDuration(), 0.5);
    EXPECT_EQ(view.contents().representations().first().pixelColor(0, 0), QColor(0, 0, 0));
    // Without frames the duration falls to 0 and the still image, which was kept meanwhile, shows
    // again.
    view.setAnimationImages({});
    EXPECT_DOUBLE_EQ(view.animationDuration(), 0);
    EXPECT_EQ(view.contents().representations().first().pixelColor(0, 0), QColor(Qt::gray));
}

TEST(AnimatedImageView, PlaysForeverOrTheGivenPasses)
{
    BVMacAnimatedImageView view(QRectF(0, 0, 20, 20));
    view.setAnimationImages({solid(Qt::red), solid(Qt::green), solid(Qt::blue)});
    // Set after the frames, which would otherwise overwrite it; it leaves 0.01 for each of the
    // three.
    view.setAnimationDuration(0.03);
    QList<QColor> shown;
    view.startAnimating();
    EXPECT_TRUE(view.isAnimating());
    // Each poll notes the colour on show. The wait ends when blue, the last frame, was seen in
    // more than one poll and red is showing again, which can only happen once playback has wrapped
    // round.
    EXPECT_TRUE(runEventLoopUntil([&] {
        shown.append(view.contents().representations().first().pixelColor(0, 0));
        return shown.contains(QColor(Qt::blue)) && shown.last() == QColor(Qt::red)
               && shown.count(QColor(Qt::blue)) > 1;
    }));
    EXPECT_TRUE(view.isAnimating()); // repeat count 0: after the last frame comes the first
    view.stopAnimating();
    EXPECT_FALSE(view.isAnimating());

    view.setAnimationRepeatCount(2);
    view.startAnimating();
    // With a count of 2 nothing here calls stopAnimating; the view has to end by itself or the
    // wait fails.
    EXPECT_TRUE(runEventLoopUntil([&] { return !view.isAnimating(); }));
}

TEST(AnimatedImageView, PressedLookOpacityAndClicks)
{
    platform::Window window(QSizeF(60, 40));
    window.setBackgroundColor(Qt::white);
    auto* view = new BVMacAnimatedImageView(QRectF(0, 0, 20, 20));
    window.contentView()->addSubview(view);
    view->setImage(solid(Qt::black));
    view->setHighlightedImage(solid(Qt::blue));
    Receiver receiver;
    view->setTarget(&receiver);
    view->setAction(platform::action(&Receiver::clicked));

    struct Case {
        const char* name;
        bool enabled;
        QPointF release;
        int actions;
        QColor pressedPixel;
        QColor releasedPixel;
    };
    // Black at half opacity over the white window gives a middle grey of about 127.
    const QColor halfBlack(127, 127, 127);
    // The cases share one view and depend on their order: the last one shows that enabling brings
    // back full opacity and clicks after the disabled case before it.
    const Case cases[] = {
        {"click inside", true, {5, 5}, 1, Qt::blue, Qt::black},
        {"release outside clears the pressed look", true, {45, 5}, 0, Qt::blue, Qt::black},
        {"disabled: half opacity, clicks ignored", false, {5, 5}, 0, halfBlack, halfBlack},
        {"enabled again: full opacity", true, {5, 5}, 1, Qt::blue, Qt::black},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        receiver.clicks = 0;
        view->setEnabled(c.enabled);
        // The press is inside the view in each case and only the release varies. At x 45 it is
        // still in the window but outside the view, so the pressed look must go without an action.
        view->mouseDown(mouse(Event::Type::LeftMouseDown, QPointF(5, 5)));
        EXPECT_EQ(view->isHighlighted(), c.enabled);
        const QColor pressed = window.grab().toImage().pixelColor(10, 10);
        // Red and blue together tell the three looks apart: blue is 0 and 255, black 0 and 0, half
        // black 127 and 127.
        EXPECT_NEAR(pressed.red(), c.pressedPixel.red(), 2);
        EXPECT_NEAR(pressed.blue(), c.pressedPixel.blue(), 2);
        view->mouseUp(mouse(Event::Type::LeftMouseUp, c.release));
        EXPECT_FALSE(view->isHighlighted());
        EXPECT_EQ(receiver.clicks, c.actions);
        const QColor released = window.grab().toImage().pixelColor(10, 10);
        EXPECT_NEAR(released.red(), c.releasedPixel.red(), 2);
        EXPECT_NEAR(released.blue(), c.releasedPixel.blue(), 2);
    }
    // No target or one that is gone: nothing is sent.
    auto gone = std::make_unique<Receiver>();
    view->setTarget(gone.get());
    // The target is destroyed while the view still has it set. sendAction is then expected to
    // answer false, so the view has to notice that the object is gone.
    gone.reset();
    EXPECT_FALSE(view->sendAction(platform::action(&Receiver::clicked), view->target()));
}

TEST(ImageView, DragsDoNotLeaveTheView)
{
    // A drag in the plain image view is swallowed, not passed up to its superview.
    struct Recorder : platform::View {
        void mouseDragged(const Event&) override { ++drags; }
        int drags = 0;
    };
    platform::Window window(QSizeF(60, 40));
    auto* parent = new Recorder();
    parent->setFrame(QRectF(0, 0, 60, 40));
    window.contentView()->addSubview(parent);
    auto* view = new BVMacImageView(QRectF(0, 0, 20, 20));
    parent->addSubview(view);
    view->mouseDragged(mouse(Event::Type::LeftMouseDragged, QPointF(5, 5)));
    EXPECT_EQ(parent->drags, 0);
    // The counterpart: an ordinary view does pass the drag up. This shows that the recorder works
    // and that the zero above is due to the image view.
    platform::View plain;
    parent->addSubview(&plain);
    plain.mouseDragged(mouse(Event::Type::LeftMouseDragged, QPointF(5, 5)));
    EXPECT_EQ(parent->drags, 1);
    // The view lives on the stack, so it is taken out of its parent before it goes out of scope
    // and the parent no longer refers to it.
    plain.removeFromSuperview();
}
