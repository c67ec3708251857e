// The view of the interface: a QWidget with the view semantics the toolkit expects of the Mac
// platform. Frames are double-precision points with the origin at the top left of the superview
// (the bottom left in one that is not flipped) and take effect synchronously, even while the
// view is hidden (layout never waits for Qt's deferred resize events); subviews form an ordered
// list whose index is the z-order.
#pragma once

#include "platform/Event.h"

#include <QBrush>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <cstdint>
#include <memory>

class QPainter;

namespace platform {

class Menu;
class ScrollView;
class Window;

// A range of printed pages; location counts from 1.
struct PageRange {
    int64_t location = 1;
    int64_t length = 0;
};

class View : public QWidget {
    Q_OBJECT

public:
    // How a view follows a change of its superview's size (see resizeWithOldSuperviewSize). The
    // top margin is the one at the origin's side: the bottom one in a superview that is not
    // flipped.
    enum AutoresizingMask : unsigned {
        AutoresizeNotSizable = 0,
        AutoresizeFlexibleLeftMargin = 1,
        AutoresizeFlexibleWidth = 2,
        AutoresizeFlexibleRightMargin = 4,
        AutoresizeFlexibleTopMargin = 8,
        AutoresizeFlexibleHeight = 16,
        AutoresizeFlexibleBottomMargin = 32,
    };
    enum class Ordering { Below, Above };

    // A view without superview; addSubview gives it one, which then owns it.
    explicit View(const QRectF& frame = QRectF());
    ~View() override;

    // Geometry. The frame is in the superview's coordinates; the bounds are the view's own
    // (boundsOrigin, frame size). Sizes may be negative in the frame (a shrinking layout); the
    // widget is then empty.
    QRectF frame() const { return frame_; }
    QRectF bounds() const { return QRectF(boundsOrigin_, frame_.size()); }
    // Sets the origin, then the size, through the two virtual setters below, so that an override
    // of setFrameSize sees every size change; the widget's geometry changes once, at the end.
    virtual void setFrame(const QRectF& frame);
    virtual void setFrameOrigin(const QPointF& origin);
    // Resizes at once (also while hidden), then resizes the subviews by their autoresizing masks
    // when autoresizesSubviews is on and the size changed.
    virtual void setFrameSize(const QSizeF& size);
    QPointF boundsOrigin() const { return boundsOrigin_; }
    // Shifts the coordinate system of the contents: the point boundsOrigin shows at the top left
    // (at the bottom left in a view that is not flipped).
    void setBoundsOrigin(const QPointF& origin);

    // Whether y grows downwards from the top edge (true here, as in nearly every view) or upwards
    // from the bottom edge. A view that is not flipped places its subviews' frames, and converts
    // points and rectangles, with y measured from its bottom edge, so a frame keeps its distance
    // from the bottom when the view's height changes. drawRect paints top-down in every view.
    virtual bool isFlipped() const;
    // Moves the subviews' widgets to their frames again: a view whose isFlipped answer changes
    // calls it.
    void placeSubviews();

    // Hierarchy. Subviews are owned by their superview and listed back to front.
    View* superview() const { return superview_; }
    const QList<View*>& subviews() const { return subviews_; }
    // Adds view on top of the others (removing it from its old superview first).
    void addSubview(View* view);
    // Adds view directly below or above relativeTo, or below or above all others when relativeTo
    // is null or not a subview.
    void addSubview(View* view, Ordering place, View* relativeTo);
    // Takes the view out of its superview; the caller owns it afterwards (delete or re-add it).
    void removeFromSuperview();
    bool isDescendantOf(const View* view) const;
    // The window whose view tree holds this view, null when none.
    Window* window() const;

    // Called before the view joins (or, with null, leaves) a superview, and after it did.
    virtual void viewWillMoveToSuperview(View* newSuperview);
    virtual void viewDidMoveToSuperview();

    // The part of the bounds that the superviews leave visible (each clips to its bounds); empty
    // when nothing is.
    QRectF visibleRect() const;
    // The nearest scroll view among the superviews; null when none.
    ScrollView* enclosingScrollView() const;
    // Scrolls the nearest clip view among the superviews as little as needed to show `rect`
    // (bounds coordinates), its top left first when it is larger; true when it scrolled.
    bool scrollRectToVisible(const QRectF& rect);

    // Hidden state: the view's own flag, independent of its ancestors (unlike QWidget::isHidden).
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    bool isHiddenOrHasHiddenAncestor() const;
    void setVisible(bool visible) override;

    unsigned autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(unsigned mask) { autoresizingMask_ = mask; }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool flag) { autoresizesSubviews_ = flag; }
    // Asks every subview to follow the change from oldSize to the current size.
    virtual void resizeSubviewsWithOldSize(const QSizeF& oldSize);
    // Moves and resizes this view by its mask: a change of the superview's width (height) is
    // shared equally among the flexible parts (left margin, width, right margin).
    virtual void resizeWithOldSuperviewSize(const QSizeF& oldSize);

    // Drawing: drawRect paints the view in its bounds coordinates, top-down also in a view that
    // is not flipped; dirtyRect is the part to paint.
    virtual void drawRect(QPainter& painter, const QRectF& dirtyRect);
    void setNeedsDisplay(bool flag = true);
    // The rectangle with its edges moved to whole device pixels of this view's screen, each
    // edge at least one pixel from the other: hairlines stay sharp at any scale factor.
    QRectF backingAlignedRect(const QRectF& rect) const;
    void setNeedsDisplayInRect(const QRectF& rect);

    // Coordinate conversion; a null view stands for the window's coordinates (the top-level
    // widget's). Views of different windows convert through the screen.
    QPointF convertPointFromView(const QPointF& point, const View* view) const;
    QPointF convertPointToView(const QPointF& point, const View* view) const;
    QRectF convertRectFromView(const QRectF& rect, const View* view) const;
    QRectF convertRectToView(const QRectF& rect, const View* view) const;

    // Event handlers. The defaults pass the event to the superview, as the responder chain does;
    // an override that handles the event does not call the base.
    virtual void mouseDown(const Event& event);
    virtual void mouseUp(const Event& event);
    virtual void mouseDragged(const Event& event);
    virtual void rightMouseDown(const Event& event);
    virtual void rightMouseUp(const Event& event);
    virtual void keyDown(const Event& event);
    virtual void scrollWheel(const Event& event);
    // The context menu for a right click; null (the default) for none. A right click shows the
    // menu of the view under it, else passes up to its superview.
    virtual std::shared_ptr<Menu> menuForEvent(const Event& event);
    // Sent to this view only (entering or leaving this view's area).
    virtual void mouseEntered(const Event& event);
    virtual void mouseExited(const Event& event);

    // Called after the view joined a window's view tree or left it (window() tells which).
    virtual void viewDidMoveToWindow();

    // Responder. A view takes first-responder status from Window::makeFirstResponder only when
    // acceptsFirstResponder answers true (false here) and becomeFirstResponder agrees; the
    // current first responder may refuse to resign. Both answer true here.
    virtual bool acceptsFirstResponder() const;
    virtual bool becomeFirstResponder();
    virtual bool resignFirstResponder();
    // Whether Tab may stop at this view: it accepts first responder and is not hidden.
    virtual bool canBecomeKeyView() const;
    // Whether the window draws its focus ring around this view while it is first responder
    // (true here); a view that shows the keyboard otherwise (a caret) answers false.
    virtual bool drawsFocusRing() const { return true; }
    // The key-view chain. Setting the next key view makes this view its previous one; null
    // ends the chain. Views are held weakly.
    View* nextKeyView() const { return nextKeyView_; }
    void setNextKeyView(View* view);
    View* previousKeyView() const { return previousKeyView_; }
    // The first view along the chain that canBecomeKeyView, visiting each view once (a chain
    // that cycles without such a view answers null).
    View* nextValidKeyView() const;
    View* previousValidKeyView() const;
    // Key equivalents (keys with Command) are offered to every view of the window before the
    // first responder sees them; true when handled. The default asks the subviews, front first.
    virtual bool performKeyEquivalent(const Event& event);
    // Turns a key event into commands of the key bindings (KeyBindings.h) and performs them:
    // "insertText:" through insertText, others through doCommandBySelector.
    void interpretKeyEvents(const Event& event);
    // Performs a command of the key bindings; true when handled. The default passes it to the
    // superview; at the top of the view tree nothing handles it.
    virtual bool doCommandBySelector(const QString& command);
    // Typed text; the default passes it to the superview.
    virtual void insertText(const QString& text);

    // Printing hooks: knowsPageRange answers false to have the printer ask adjustPageHeightNew
    // for every page break; adjustPageHeightNew may move *newBottom up to no higher than limit.
    virtual bool knowsPageRange(PageRange* range);
    virtual void adjustPageHeightNew(double* newBottom, double top, double bottom, double limit);

signals:
    // After the frame's origin or size changed.
    void frameChanged();

protected:
    // For a view whose drawRect covers its whole bounds: with an opaque `fill`, Qt paints
    // nothing below the view (Qt::WA_OpaquePaintEvent) and the part to paint is filled with it
    // before drawRect, so no pixel keeps what was there before, not even where a fractional frame
    // rounds outwards; with any other fill (none, an invalid or translucent colour) what lies
    // below shows through. Call it again whenever the fill changes.
    void setOpaqueFill(const QBrush& fill);
    void setOpaqueFill(const QColor& fill);
    // Whether the brush covers what lies below: a brush, not none, with no translucent colour,
    // gradient stop or texture pixel.
    static bool isOpaque(const QBrush& brush);

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    friend class Window;

    QRect widgetGeometry() const;
    // A point or rectangle of the bounds in the widget's own pixels and back (bounds origin, and
    // y turned over in a view that is not flipped).
    QPointF boundsToWidget(const QPointF& point) const;
    QPointF widgetToBounds(const QPointF& point) const;
    QRectF boundsRectToWidget(const QRectF& rect) const;
    QRectF widgetRectToBounds(const QRectF& rect) const;
    void applyGeometry();
    void applyVisibility();
    // Sends viewDidMoveToWindow to this view and its descendants whose window changed.
    void updateWindow();
    // Where the widget's top left lies in the window, from the frame tree (unrounded).
    QPointF widgetOffsetInWindow() const;
    // Window coordinates of a point in the widget's pixels, from the frame tree.
    QPointF locationInWindow(const QPointF& localPosition) const;

    QRectF frame_;
    QPointF boundsOrigin_;
    View* superview_ = nullptr;
    QList<View*> subviews_;
    bool hidden_ = false;
    unsigned autoresizingMask_ = AutoresizeNotSizable;
    bool autoresizesSubviews_ = true;
    bool applyingGeometry_ = false;
    bool deferringGeometry_ = false;
    bool changingParent_ = false;
    QPointer<QWidget> knownWindow_;
    QPointer<View> nextKeyView_;
    QPointer<View> previousKeyView_;
    QBrush opaqueFill_;
};

} // namespace platform
