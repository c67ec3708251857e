// Frames are kept in doubles and pushed to the widget's integer geometry by rounding the edges;
// Qt's own resizes (a window resized by the user) come back as frame changes.
#include "platform/View.h"

#include "platform/ClickCounter.h"
#include "platform/DisplayRequests.h"
#include "platform/KeyMap.h"
#include "platform/Menu.h"
#include "platform/ScrollView.h"
#include "platform/ViewAccessible.h"
#include "platform/Window.h"

#include <QCursor>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <atomic>
#include <cmath>

namespace platform {
namespace {

// Points of wheel travel per notch (one eighth of a degree per unit, 15 degrees a notch).
constexpr double WheelPointsPerNotch = 40.0;

} // namespace

// A new view has no parent widget yet, so applyGeometry() only takes over the size of the frame.
// The origin waits in frame_ until addSubview() gives the view a place.
View::View(const QRectF& frame)
    : frame_(frame)
{
    ViewAccessible::install();
    applyGeometry();
}

View::~View()
{
    // Qt deletes the child widgets after this; they must not reach back into this object.
    for (View* subview : std::as_const(subviews_))
        subview->superview_ = nullptr;
    // The superview lists its subviews as plain pointers, so the view has to take itself out. When
    // the superview is destroyed first, it has already cleared superview_ and this is skipped.
    if (superview_)
        superview_->subviews_.removeOne(this);
}

void View::setFrame(const QRectF& frame)
{
    // The widget takes the new origin and size in one step, never the new origin with the old
    // size in between.
    const bool saved = deferringGeometry_;
    // Both setters still update frame_ and emit frameChanged(), so a change of origin and size
    // emits twice, the first time with the old size and both times before the widget has moved.
    deferringGeometry_ = true;
    setFrameOrigin(frame.topLeft());
    setFrameSize(frame.size());
    deferringGeometry_ = saved;
    // An outer setFrame() still under way applies the geometry itself when it ends.
    if (!saved)
        applyGeometry();
}

// Subviews need no placing here: their widgets are children of this one and move along with it.
void View::setFrameOrigin(const QPointF& origin)
{
    if (origin == frame_.topLeft())
        return;
    frame_.moveTopLeft(origin);
    applyGeometry();
    emit frameChanged();
}

void View::setFrameSize(const QSizeF& size)
{
    const QSizeF oldSize = frame_.size();
    if (size == oldSize)
        return;
    frame_.setSize(size);
    // frame_ has to hold the new size before the subviews are resized: they read it from there and
    // get only the old size passed in.
    applyGeometry();
    if (autoresizesSubviews_)
        resizeSubviewsWithOldSize(oldSize);
    // Frames count from the bottom edge, which moved.
    if (!isFlipped() && size.height() != oldSize.height())
        placeSubviews();
    // Emitted last, so that listeners find the subviews resized and placed.
    emit frameChanged();
}

// Scrolls the content: subviews are real widgets and have to be moved one by one, while the view's
// own drawing is repainted. With the origin at y = 30, a subview whose frame starts at y = 100
// goes to widget y = 70. No subview's frame changes, so none emits frameChanged().
void View::setBoundsOrigin(const QPointF& origin)
{
    if (origin == boundsOrigin_)
        return;
    boundsOrigin_ = origin;
    placeSubviews();
    update();
}

// Flipped means that y runs down from the top edge, as in Qt, so converting is a plain shift by
// the bounds origin. Where this is false, y runs up from the bottom edge and the height enters
// every conversion.
bool View::isFlipped() const
{
    return true;
}

void View::placeSubviews()
{
    for (View* subview : std::as_const(subviews_))
        subview->applyGeometry();
}

QPointF View::boundsToWidget(const QPointF& point) const
{
    if (isFlipped())
        return point - boundsOrigin_;
    // In a view 100 high with its bounds origin at y = 10, the point y = 30 goes to 100 - (30 -
    // 10) = 80; widgetToBounds() takes 80 back to 100 - 80 + 10 = 30.
    return QPointF(point.x() - boundsOrigin_.x(), frame_.height() - (point.y() - boundsOrigin_.y()));
}

QPointF View::widgetToBounds(const QPointF& point) const
{
    if (isFlipped())
        return point + boundsOrigin_;
    return QPointF(point.x() + boundsOrigin_.x(), frame_.height() - point.y() + boundsOrigin_.y());
}

QRectF View::boundsRectToWidget(const QRectF& rect) const
{
    if (isFlipped())
        return rect.translated(-boundsOrigin_);
    // QRectF's bottom is its largest y, which is the upper edge where y runs up. In a view 100
    // high, a rectangle at y = 10 and 20 high has that edge at 30, so its widget top is 70.
    return QRectF(boundsToWidget(rect.bottomLeft()), rect.size());
}

QRectF View::widgetRectToBounds(const QRectF& rect) const
{
    if (isFlipped())
        return rect.translated(boundsOrigin_);
    return QRectF(widgetToBounds(rect.bottomLeft()), rect.size());
}

QRect View::widgetGeometry() const
{
    // Edges are rounded, so that adjacent frames stay adjacent on the pixel grid.
    const double width = std::max(0.0, frame_.width());
    const double height = std::max(0.0, frame_.height());
    // A window keeps the position it has on the screen; the frame decides only its size.
    if (!parentWidget())
        return QRect(QWidget::pos(), QSize(int(std::lround(width)), int(std::lround(height))));
    // A superview applies its bounds origin and flipping. Under a plain Qt parent, the frame is
    // already in the parent's coordinates.
    const QPointF origin = superview_
        ? superview_->boundsRectToWidget(QRectF(frame_.topLeft(), QSizeF(width, height))).topLeft()
        : frame_.topLeft();
    // The size is the difference of rounded edges, not a rounded width: a view at x = 0.4 and 10.4
    // wide covers 0 to 11, and its neighbour at 10.8, just as wide, covers 11 to 21, without gap
    // or overlap.
    const long left = std::lround(origin.x());
    const long top = std::lround(origin.y());
    const long right = std::lround(origin.x() + width);
    const long bottom = std::lround(origin.y() + height);
    return QRect(int(left), int(top), int(right - left), int(bottom - top));
}

void View::applyGeometry()
{
    if (deferringGeometry_)
        return;
    const bool saved = applyingGeometry_;
    // Tells resizeEvent() and moveEvent() that the change comes from the frame; otherwise they
    // could write the rounded geometry back into it.
    applyingGeometry_ = true;
    const QRect geometry = widgetGeometry();
    if (!parentWidget())
        resize(geometry.size());
    else
        setGeometry(geometry);
    applyingGeometry_ = saved;
}

void View::addSubview(View* view)
{
    addSubview(view, Ordering::Above, nullptr);
}

void View::addSubview(View* view, Ordering place, View* relativeTo)
{
    // Taking in itself or one of its own ancestors would close a loop of superviews, and the walks
    // up superview_ would not end.
    if (!view || view == this || isDescendantOf(view))
        return;
    // A view that only changes its place among its siblings is not told of a move.
    const bool moving = view->superview_ != this;
    if (moving)
        view->viewWillMoveToSuperview(this);
    if (view->superview_)
        view->superview_->subviews_.removeOne(view);
    qsizetype index = place == Ordering::Above ? subviews_.size() : 0;
    // Looked up after the view has left its old list, so the index fits the list it goes into:
    // moving A above B in [A, B, C] leaves [B, C], finds B at 0 and inserts at 1, giving [B, A,
    // C]. A relativeTo that is not a subview counts as none: the view goes to the top for Above,
    // to the bottom otherwise.
    const qsizetype relativeIndex = relativeTo ? subviews_.indexOf(relativeTo) : -1;
    if (relativeIndex >= 0)
        index = place == Ordering::Above ? relativeIndex + 1 : relativeIndex;
    subviews_.insert(index, view);
    view->superview_ = this;
    // Qt hides a widget when it changes parent, and without this flag setVisible() would record
    // that as the view's own hidden state.
    view->changingParent_ = true;
    if (view->parentWidget() != this)
        view->setParent(this);
    // The list runs from back to front, and the widgets are stacked to match: under the next
    // subview, or on top when there is none.
    if (index + 1 < subviews_.size())
        view->stackUnder(subviews_.at(index + 1));
    else
        view->raise();
    view->changingParent_ = false;
    // The geometry depends on the new superview, and the widget is still hidden from the change of
    // parent; applyVisibility() shows it again unless hidden_ is set. The subtree hears of its
    // window only after that.
    view->applyGeometry();
    view->applyVisibility();
    view->updateWindow();
    if (moving)
        view->viewDidMoveToSuperview();
}

void View::removeFromSuperview()
{
    if (!superview_)
        return;
    viewWillMoveToSuperview(nullptr);
    superview_->subviews_.removeOne(this);
    superview_ = nullptr;
    changingParent_ = true;
    // From here on Qt no longer deletes the view along with its old superview; whoever removed it
    // has to delete it or add it elsewhere.
    setParent(nullptr);
    changingParent_ = false;
    updateWindow();
    viewDidMoveToSuperview();
}

void View::viewWillMoveToSuperview(View*)
{
}

void View::viewDidMoveToSuperview()
{
}

// Cuts the bounds down by those of each superview in window coordinates, the one system they
// share, and converts what is left back. Hidden views and siblings lying on top are not
// considered.
QRectF View::visibleRect() const
{
    QRectF visible = convertRectToView(bounds(), nullptr);
    for (const View* v = superview_; v && !visible.isEmpty(); v = v->superview_)
        visible = visible.intersected(v->convertRectToView(v->bounds(), nullptr));
    if (visible.isEmpty())
        return QRectF();
    return convertRectFromView(visible, nullptr);
}

ScrollView* View::enclosingScrollView() const
{
    for (View* v = superview_; v; v = v->superview_)
        if (auto* scrollView = qobject_cast<ScrollView*>(v))
            return scrollView;
    return nullptr;
}

bool View::scrollRectToVisible(const QRectF& rect)
{
    ClipView* clip = nullptr;
    for (View* v = superview_; v && !clip; v = v->superview_)
        clip = qobject_cast<ClipView*>(v);
    if (!clip)
        return false;
    const QRectF target = convertRectToView(rect, clip);
    const QRectF shown = clip->bounds();
    QPointF origin = shown.topLeft();
    // With 0 to 100 shown, a target of 150 to 180 scrolls by 80, just enough to show its end; one
    // of 150 to 300 does not fit and scrolls by 150, to its start.
    auto follow = [](double low, double high, double shownLow, double shownHigh) {
        // Shows [low, high] in [shownLow, shownHigh]: the low end wins when it does not fit.
        if (high - low > shownHigh - shownLow || low < shownLow)
            return low - shownLow;
        if (high > shownHigh)
            return high - shownHigh;
        return 0.0;
    };
    origin.rx() += follow(target.left(), target.right(), shown.left(), shown.right());
    origin.ry() += follow(target.top(), target.bottom(), shown.top(), shown.bottom());
    const QPointF before = clip->boundsOrigin();
    clip->scrollToPoint(origin);
    // Compares the clip view's real origin before and after, so the answer is true just when
    // scrollToPoint() moved it.
    return clip->boundsOrigin() != before;
}

bool View::isDescendantOf(const View* view) const
{
    for (const View* v = this; v; v = v->superview_) {
        if (v == view)
            return true;
    }
    return false;
}

Window* View::window() const
{
    return qobject_cast<Window*>(QWidget::window());
}

void View::updateWindow()
{
    Window* current = window();
    // The new window is remembered before the call, so an updateWindow() made from within
    // viewDidMoveToWindow() does not report the same move again.
    if (knownWindow_.data() != static_cast<QWidget*>(current)) {
        knownWindow_ = current;
        viewDidMoveToWindow();
    }
    // viewDidMoveToWindow may change the subviews.
    const QList<View*> subviews = subviews_;
    for (View* subview : subviews)
        subview->updateWindow();
}

void View::viewDidMoveToWindow()
{
}

void View::setHidden(bool hidden)
{
    hidden_ = hidden;
    applyVisibility();
}

void View::applyVisibility()
{
    // A view without parent widget is a window of its own: hiding hides it, but only show()
    // puts it on the screen.
    if (!parentWidget() && !hidden_)
        return;
    const bool saved = changingParent_;
    changingParent_ = true;
    QWidget::setVisible(!hidden_);
    changingParent_ = saved;
}

void View::setVisible(bool visible)
{
    // Calls from outside, such as Qt's show() and hide(), keep hidden_ in step. Those made while
    // the parent changes or visibility is being applied leave it as the view's owner set it.
    if (!changingParent_)
        hidden_ = !visible;
    QWidget::setVisible(visible);
}

// Asks the stored flags, not Qt's visibility, so a view in a window that is not on the screen yet
// does not count as hidden.
bool View::isHiddenOrHasHiddenAncestor() const
{
    for (const View* v = this; v; v = v->superview_) {
        if (v->hidden_)
            return true;
    }
    return false;
}

void View::resizeSubviewsWithOldSize(const QSizeF& oldSize)
{
    const QList<View*> subviews = subviews_;
    for (View* subview : subviews)
        subview->resizeWithOldSuperviewSize(oldSize);
}

void View::resizeWithOldSuperviewSize(const QSizeF& oldSize)
{
    if (autoresizingMask_ == AutoresizeNotSizable || !superview_)
        return;
    const QSizeF newSize = superview_->frame_.size();
    QRectF frame = frame_;
    auto follow = [](double delta, bool lead, bool extent, bool trail, double& origin,
                     double& length) {
        const int parts = int(lead) + int(extent) + int(trail);
        if (parts == 0 || delta == 0)
            return;
        // The flexible parts share the change equally, whatever their sizes. With a flexible left
        // margin and width, a superview growing from 100 to 130 takes a subview at x = 10, 50
        // wide, to x = 25, 65 wide; its right margin stays 40.
        const double share = delta / parts;
        if (lead)
            origin += share;
        if (extent)
            length += share;
    };
    double x = frame.x(), y = frame.y(), w = frame.width(), h = frame.height();
    const unsigned mask = autoresizingMask_;
    follow(newSize.width() - oldSize.width(), mask & AutoresizeFlexibleLeftMargin,
           mask & AutoresizeFlexibleWidth, mask & AutoresizeFlexibleRightMargin, x, w);
    follow(newSize.height() - oldSize.height(), mask & AutoresizeFlexibleTopMargin,
           mask & AutoresizeFlexibleHeight, mask & AutoresizeFlexibleBottomMargin, y, h);
    // A length may go below zero here, and only widgetGeometry() treats it as 0. A width of 20
    // that loses 30 is kept as -10, so it is 20 again once the superview has grown back.
    setFrame(QRectF(x, y, w, h));
}

void View::drawRect(QPainter&, const QRectF&)
{
}

namespace {

// A depth rather than a flag, because one view's drawing may paint another before it ends. It is
// per thread, while the totals are shared by all threads and therefore atomic.
thread_local int drawingDepth = 0;
std::atomic<int64_t> requests {0};
std::atomic<int64_t> requestsWhileDrawing {0};

void noteDisplayRequest()
{
    ++requests;
    // Asking for display from within drawRect() brings on another paint, which can go on without
    // end; this count makes it visible.
    if (drawingDepth > 0)
        ++requestsWhileDrawing;
}

} // namespace

int64_t displayRequests()
{
    return requests.load();
}

int64_t displayRequestsWhileDrawing()
{
    return requestsWhileDrawing.load();
}

void View::setNeedsDisplay(bool flag)
{
    // A request already made cannot be taken back.
    if (!flag)
        return;
    noteDisplayRequest();
    update();
}

QRectF View::backingAlignedRect(const QRectF& rect) const
{
    const double scale = devicePixelRatioF();
    auto snap = [scale](double value) { return std::round(value * scale) / scale; };
    const double left = snap(rect.left());
    const double top = snap(rect.top());
    // Keeps at least one device pixel. At scale 2, edges at 10.3 and 10.4 both snap to 10.5, and
    // the right one is moved to 11.
    const double right = std::max(snap(rect.right()), left + 1 / scale);
    const double bottom = std::max(snap(rect.bottom()), top + 1 / scale);
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

void View::setNeedsDisplayInRect(const QRectF& rect)
{
    noteDisplayRequest();
    // In drawing coordinates, which run top-down in every view.
    update(rect.translated(-boundsOrigin_).toAlignedRect());
}

// Adds up the unrounded frames as far as the topmost view, and leaves any plain Qt widgets above
// it to mapTo(). A topmost view that is itself the window adds nothing, so its frame's origin does
// not count.
QPointF View::widgetOffsetInWindow() const
{
    QPointF offset;
    const View* v = this;
    while (v->superview_) {
        const QSizeF size(std::max(0.0, v->frame_.width()), std::max(0.0, v->frame_.height()));
        offset += v->superview_->boundsRectToWidget(QRectF(v->frame_.topLeft(), size)).topLeft();
        v = v->superview_;
    }
    if (v->parentWidget())
        offset += v->mapTo(v->QWidget::window(), QPointF(0, 0));
    return offset;
}

QPointF View::convertPointToView(const QPointF& point, const View* view) const
{
    QPointF inWindow = boundsToWidget(point) + widgetOffsetInWindow();
    // Without a view, the answer is in window coordinates. A point (5, 30) in a flipped view with
    // bounds origin (0, 10) and offset (20, 50) gives (25, 70).
    if (!view)
        return inWindow;
    const QWidget* ownTop = QWidget::window();
    const QWidget* otherTop = view->QWidget::window();
    // Offsets in two different windows have no common origin, so the point goes by way of the
    // screen.
    if (ownTop != otherTop)
        inWindow = otherTop->mapFromGlobal(ownTop->mapToGlobal(inWindow));
    return view->widgetToBounds(inWindow - view->widgetOffsetInWindow());
}

QPointF View::convertPointFromView(const QPointF& point, const View* view) const
{
    QPointF inWindow = point;
    if (view) {
        inWindow = view->convertPointToView(point, nullptr);
        const QWidget* ownTop = QWidget::window();
        const QWidget* otherTop = view->QWidget::window();
        if (ownTop != otherTop)
            inWindow = ownTop->mapFromGlobal(otherTop->mapToGlobal(inWindow));
    }
    return widgetToBounds(inWindow - widgetOffsetInWindow());
}

namespace {

// The rectangle of `size` whose corners went to `first` and `second`: the one nearer the
// origin is its top left (where one of the two views is not flipped, the bottom left came
// there).
QRectF spanned(const QPointF& first, const QPointF& second, const QSizeF& size)
{
    // The size is passed on as it is, since no conversion scales. From a view 100 high that is not
    // flipped, a rectangle at y = 10 and 20 high has its corners go to 90 and 70, and 70 is the
    // top.
    return QRectF(QPointF(std::min(first.x(), second.x()), std::min(first.y(), second.y())),
                  size);
}

} // namespace

QRectF View::convertRectToView(const QRectF& rect, const View* view) const
{
    return spanned(convertPointToView(rect.topLeft(), view),
                   convertPointToView(rect.bottomRight(), view), rect.size());
}

QRectF View::convertRectFromView(const QRectF& rect, const View* view) const
{
    return spanned(convertPointFromView(rect.topLeft(), view),
                   convertPointFromView(rect.bottomRight(), view), rect.size());
}

// Events not handled climb the superviews, and the topmost view hands this one to the window.
// Their location is in window coordinates, so the same event suits each view on the way; an
// override that does not call this one ends the climb.
void View::mouseDown(const Event& event)
{
    if (superview_)
        superview_->mouseDown(event);
    else if (Window* w = window())
        w->mouseDownUnhandled(event);
}

void View::mouseUp(const Event& event)
{
    if (superview_)
        superview_->mouseUp(event);
}

void View::mouseDragged(const Event& event)
{
    if (superview_)
        superview_->mouseDragged(event);
    else if (Window* w = window())
        w->mouseDraggedUnhandled(event);
}

void View::rightMouseDown(const Event& event)
{
    // Each view is asked before its superview, so the innermost one with a menu shows it, at the
    // press converted to that view's own coordinates.
    if (const std::shared_ptr<Menu> menu = menuForEvent(event)) {
        menu->popUpMenuPositioningItem(nullptr,
                                       convertPointFromView(event.locationInWindow(), nullptr),
                                       this);
        return;
    }
    if (superview_)
        superview_->rightMouseDown(event);
}

std::shared_ptr<Menu> View::menuForEvent(const Event&)
{
    return nullptr;
}

void View::rightMouseUp(const Event& event)
{
    if (superview_)
        superview_->rightMouseUp(event);
}

void View::keyDown(const Event& event)
{
    if (superview_)
        superview_->keyDown(event);
    else if (Window* w = window())
        w->keyDownUnhandled(event);
}

void View::scrollWheel(const Event& event)
{
    if (superview_)
        superview_->scrollWheel(event);
}

void View::mouseEntered(const Event&)
{
}

void View::mouseExited(const Event&)
{
}

bool View::knowsPageRange(PageRange*)
{
    return false;
}

void View::adjustPageHeightNew(double*, double, double, double)
{
}

QPointF View::locationInWindow(const QPointF& localPosition) const
{
    // Through the frames, as the conversions go: the widget's rounded geometry would put a press
    // on the first pixel of a view at x = 10.4 at -0.4 in the view.
    return localPosition + widgetOffsetInWindow();
}

bool View::isOpaque(const QBrush& brush)
{
    // A brush without a style paints nothing and so never counts as opaque.
    if (brush.style() != Qt::TexturePattern)
        return brush.style() != Qt::NoBrush && brush.isOpaque();
    // Qt counts any texture with an alpha channel as translucent; look at its pixels.
    const QImage texture = brush.textureImage().convertToFormat(QImage::Format_ARGB32);
    if (texture.isNull())
        return false;
    for (int y = 0; y < texture.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(texture.constScanLine(y));
        for (int x = 0; x < texture.width(); ++x)
            if (qAlpha(line[x]) != 255)
                return false;
    }
    return true;
}

void View::setOpaqueFill(const QBrush& fill)
{
    // The attribute promises Qt that each pixel is painted, so that what lies behind is not drawn
    // first. It is set only along with a fill that paintEvent() lays over the whole exposed area.
    // A fill that is not opaque is dropped, not painted, and is left to drawRect().
    const bool opaque = isOpaque(fill);
    opaqueFill_ = opaque ? fill : QBrush();
    setAttribute(Qt::WA_OpaquePaintEvent, opaque);
}

void View::setOpaqueFill(const QColor& fill)
{
    setOpaqueFill(fill.isValid() ? QBrush(fill) : QBrush());
}

void View::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    if (opaqueFill_.style() != Qt::NoBrush)
        painter.fillRect(event->rect(), opaqueFill_);
    // Puts the bounds origin at the widget's top left. With the origin at (0, 30), an exposed area
    // of 50 x 20 at (0, 0) reaches drawRect() as the same size at (0, 30).
    painter.translate(-boundsOrigin_);
    ++drawingDepth;
    drawRect(painter, QRectF(event->rect()).translated(boundsOrigin_));
    --drawingDepth;
}

void View::mousePressEvent(QMouseEvent* event)
{
    const Qt::MouseButton button = event->button();
    if (button != Qt::LeftButton && button != Qt::RightButton) {
        // Ignored, the event goes on to the parent widget by Qt's own rules. Accepted ones stop
        // here for Qt and climb through the superviews instead.
        event->ignore();
        return;
    }
    event->accept();
    Event e(button == Qt::LeftButton ? Event::Type::LeftMouseDown : Event::Type::RightMouseDown,
            locationInWindow(event->position()), KeyMap::modifierFlags(event->modifiers()));
    e.setClickCount(ClickCounter::countPress(button, event->globalPosition(), event->timestamp()));
    if (button == Qt::LeftButton)
        mouseDown(e);
    else
        rightMouseDown(e);
}

void View::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The layer counts clicks itself: Qt's double-click event is the second press, unless that
    // press was delivered already.
    if (ClickCounter::isLastPress(event->button(), event->timestamp())) {
        event->accept();
        return;
    }
    mousePressEvent(event);
}

void View::mouseReleaseEvent(QMouseEvent* event)
{
    const Qt::MouseButton button = event->button();
    if (button != Qt::LeftButton && button != Qt::RightButton) {
        event->ignore();
        return;
    }
    event->accept();
    Event e(button == Qt::LeftButton ? Event::Type::LeftMouseUp : Event::Type::RightMouseUp,
            locationInWindow(event->position()), KeyMap::modifierFlags(event->modifiers()));
    // A release, like a drag, carries the count of the press before it and does not count anew.
    e.setClickCount(ClickCounter::lastCount());
    if (button == Qt::LeftButton)
        mouseUp(e);
    else
        rightMouseUp(e);
}

void View::mouseMoveEvent(QMouseEvent* event)
{
    // A move names no button of its own, so the buttons held are asked. Moves without the left one
    // are not passed on to the view.
    if (!(event->buttons() & Qt::LeftButton)) {
        event->ignore();
        return;
    }
    event->accept();
    Event e(Event::Type::LeftMouseDragged, locationInWindow(event->position()),
            KeyMap::modifierFlags(event->modifiers()));
    e.setClickCount(ClickCounter::lastCount());
    mouseDragged(e);
}

void View::enterEvent(QEnterEvent* event)
{
    mouseEntered(Event(Event::Type::MouseEntered, locationInWindow(event->position()),
                       KeyMap::modifierFlags(event->modifiers())));
}

void View::leaveEvent(QEvent*)
{
    // Qt's leave event carries no position, so the cursor's own is taken.
    const QPointF location = mapFromGlobal(QCursor::pos());
    mouseExited(Event(Event::Type::MouseExited, locationInWindow(location), 0));
}

void View::keyPressEvent(QKeyEvent* event)
{
    // Keys belong to the window, which routes them to its first responder.
    event->accept();
    if (Window* w = window())
        w->sendKeyEvent(Window::keyEvent(*event));
    else
        keyDown(Window::keyEvent(*event));
}

void View::wheelEvent(QWheelEvent* event)
{
    event->accept();
    Event e(Event::Type::ScrollWheel, locationInWindow(event->position()),
            KeyMap::modifierFlags(event->modifiers()));
    // Devices that report pixels are followed exactly. Others report 120 units a notch: 240 units
    // make two notches, or 80 points, and 60 units make 20.
    if (!event->pixelDelta().isNull())
        e.setDeltas(event->pixelDelta().x(), event->pixelDelta().y());
    else
        e.setDeltas(event->angleDelta().x() / 120.0 * WheelPointsPerNotch,
                    event->angleDelta().y() / 120.0 * WheelPointsPerNotch);
    scrollWheel(e);
}

void View::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Resized from outside (a window resized by the user, a Qt layout): the frame follows.
    if (!applyingGeometry_ && event->size() != widgetGeometry().size())
        setFrameSize(QSizeF(event->size()));
}

void View::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // A window's position is not kept in the frame, so moving it on the screen changes nothing
    // here.
    if (applyingGeometry_ || !parentWidget() || event->pos() == widgetGeometry().topLeft())
        return;
    if (!superview_) {
        setFrameOrigin(QPointF(event->pos()));
        return;
    }
    // The way back from widgetGeometry(): the superview's bounds origin and flipping are undone to
    // get the frame's origin.
    setFrameOrigin(
        superview_->widgetRectToBounds(QRectF(QPointF(event->pos()), frame_.size())).topLeft());
}

} // namespace platform
