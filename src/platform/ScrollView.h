// A scroll view: a clip view over a document view with optional scroll bars, scrolled by the
// bars and the wheel. Stands in for the Mac platform's scroll view.
#pragma once

#include "platform/ClipView.h"
#include "platform/View.h"

class QScrollBar;

namespace platform {

class ScrollView : public View {
    Q_OBJECT

public:
    // No scroll bars, not hiding them, an empty clip view filling the frame.
    explicit ScrollView(const QRectF& frame = QRectF());

    ClipView* contentView() const { return clipView_; }
    View* documentView() const { return clipView_->documentView(); }
    // The scroll view owns the document view; a new one replaces (and deletes) the previous.
    void setDocumentView(View* view);
    QRectF documentVisibleRect() const { return clipView_->documentVisibleRect(); }
    // Scrolls the document so that point (document coordinates) is at the top left.
    void scrollToPoint(const QPointF& point);

    bool hasVerticalScroller() const { return hasVerticalScroller_; }
    void setHasVerticalScroller(bool flag);
    bool hasHorizontalScroller() const { return hasHorizontalScroller_; }
    void setHasHorizontalScroller(bool flag);
    // Shows a scroll bar only while the document is larger than the visible area.
    bool autohidesScrollers() const { return autohidesScrollers_; }
    void setAutohidesScrollers(bool flag);
    // The width of a vertical scroll bar (height of a horizontal one).
    double scrollerWidth() const;
    // The size of the clip view in a frame of frameSize with the given scroll bars shown, as
    // tile() places them (scroll bars take room beside the clip view).
    QSizeF contentSizeForFrameSize(const QSizeF& frameSize, bool horizontalScroller,
                                   bool verticalScroller) const;

    // Places the clip view and the scroll bars for the current frame and document.
    void tile();

    void setFrameSize(const QSizeF& size) override;
    // Scrolls by the wheel's deltas; at the end of the document the event goes to the superview.
    void scrollWheel(const Event& event) override;

private:
    void reflectScrolledClipView();

    ClipView* clipView_ = nullptr;
    QScrollBar* verticalBar_ = nullptr;
    QScrollBar* horizontalBar_ = nullptr;
    bool hasVerticalScroller_ = false;
    bool hasHorizontalScroller_ = false;
    bool autohidesScrollers_ = false;
    bool reflecting_ = false;
};

} // namespace platform
