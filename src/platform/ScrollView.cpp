// The scroll bars are plain Qt widgets beside the clip view; they mirror its bounds origin.
#include "platform/ScrollView.h"

#include <QScrollBar>
#include <QStyle>

#include <cmath>

namespace platform {

ScrollView::ScrollView(const QRectF& frame)
    : View(frame)
{
    clipView_ = new ClipView(QRectF(QPointF(0, 0), frame.size()));
    addSubview(clipView_);
    verticalBar_ = new QScrollBar(Qt::Vertical, this);
    horizontalBar_ = new QScrollBar(Qt::Horizontal, this);
    verticalBar_->hide();
    horizontalBar_->hide();
    connect(verticalBar_, &QScrollBar::valueChanged, this, [this](int value) {
        if (!reflecting_)
            clipView_->scrollToPoint(QPointF(clipView_->boundsOrigin().x(), value));
    });
    connect(horizontalBar_, &QScrollBar::valueChanged, this, [this](int value) {
        if (!reflecting_)
            clipView_->scrollToPoint(QPointF(value, clipView_->boundsOrigin().y()));
    });
    connect(clipView_, &ClipView::boundsOrDocumentChanged, this, [this] { tile(); });
    tile();
}

void ScrollView::setDocumentView(View* view)
{
    clipView_->setDocumentView(view);
    tile();
}

void ScrollView::scrollToPoint(const QPointF& point)
{
    clipView_->scrollToPoint(point);
}

void ScrollView::setHasVerticalScroller(bool flag)
{
    hasVerticalScroller_ = flag;
    tile();
}

void ScrollView::setHasHorizontalScroller(bool flag)
{
    hasHorizontalScroller_ = flag;
    tile();
}

void ScrollView::setAutohidesScrollers(bool flag)
{
    autohidesScrollers_ = flag;
    tile();
}

double ScrollView::scrollerWidth() const
{
    return style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalBar_);
}

QSizeF ScrollView::contentSizeForFrameSize(const QSizeF& frameSize, bool horizontalScroller,
                                           bool verticalScroller) const
{
    const double bar = scrollerWidth();
    return QSizeF(std::max(0.0, frameSize.width() - (verticalScroller ? bar : 0)),
                  std::max(0.0, frameSize.height() - (horizontalScroller ? bar : 0)));
}

void ScrollView::tile()
{
    if (reflecting_)
        return;
    const QSizeF size = frame().size();
    const double bar = scrollerWidth();
    const QSizeF document = documentView() ? documentView()->frame().size() : QSizeF(0, 0);
    bool vertical = hasVerticalScroller_;
    bool horizontal = hasHorizontalScroller_;
    if (autohidesScrollers_) {
        vertical = hasVerticalScroller_ && document.height() > size.height();
        horizontal = hasHorizontalScroller_
            && document.width() > size.width() - (vertical ? bar : 0);
        if (horizontal && !vertical)
            vertical = hasVerticalScroller_ && document.height() > size.height() - bar;
    }
    const QSizeF clip = contentSizeForFrameSize(size, horizontal, vertical);
    const double clipWidth = clip.width();
    const double clipHeight = clip.height();
    reflecting_ = true;
    clipView_->setFrame(QRectF(0, 0, clipWidth, clipHeight));
    verticalBar_->setGeometry(int(std::lround(clipWidth)), 0, int(std::lround(bar)),
                              int(std::lround(clipHeight)));
    horizontalBar_->setGeometry(0, int(std::lround(clipHeight)), int(std::lround(clipWidth)),
                                int(std::lround(bar)));
    verticalBar_->setVisible(vertical);
    horizontalBar_->setVisible(horizontal);
    reflecting_ = false;
    reflectScrolledClipView();
}

void ScrollView::reflectScrolledClipView()
{
    reflecting_ = true;
    const QRectF document = documentView() ? documentView()->frame() : QRectF();
    const QSizeF visible = clipView_->frame().size();
    const QPointF origin = clipView_->boundsOrigin();
    verticalBar_->setRange(int(std::lround(document.top())),
                           int(std::lround(std::max(document.top(),
                                                    document.bottom() - visible.height()))));
    verticalBar_->setPageStep(std::max(1, int(std::lround(visible.height()))));
    verticalBar_->setValue(int(std::lround(origin.y())));
    horizontalBar_->setRange(int(std::lround(document.left())),
                             int(std::lround(std::max(document.left(),
                                                      document.right() - visible.width()))));
    horizontalBar_->setPageStep(std::max(1, int(std::lround(visible.width()))));
    horizontalBar_->setValue(int(std::lround(origin.x())));
    reflecting_ = false;
}

void ScrollView::setFrameSize(const QSizeF& size)
{
    View::setFrameSize(size);
    tile();
}

void ScrollView::scrollWheel(const Event& event)
{
    const QPointF before = clipView_->boundsOrigin();
    clipView_->scrollToPoint(before - QPointF(event.deltaX(), event.deltaY()));
    if (clipView_->boundsOrigin() == before)
        View::scrollWheel(event);
}

} // namespace platform
