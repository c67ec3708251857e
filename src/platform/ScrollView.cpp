// The scroll bars are plain Qt widgets beside the clip view; they mirror its bounds origin.
#include "platform/ScrollView.h"

#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

#include <cmath>

namespace platform {
namespace {

// Painted in bands of at most 95 lines of the device, each one alone in the region painting
// may touch: the same pixels, painted once each. Qt's raster engine shares a gradient fill of
// 96 lines or more out to threads of a pool, and the style fills the whole bar with one; a fill
// this narrow gains nothing from them, but starting them (at the first picture, and again after
// each idle half minute, when the pool has let them go) holds the painting thread far longer
// than the fill.
class ScrollBar : public QScrollBar {
public:
    using QScrollBar::QScrollBar;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPaintEngine* engine = nullptr;
        QRegion region;
        {
            // The engine this widget's painters draw with, and what it may touch (in the
            // device's pixels).
            const QPainter probe(this);
            engine = probe.paintEngine();
            if (engine)
                region = engine->systemClip();
        }
        // The engine gives a fill of n lines (n + 32) / 64 tasks: one for 95 lines or fewer.
        constexpr int Band = 95;
        const QRect bounds = region.boundingRect();
        // An engine still painting once this widget's painter ended serves another painter
        // (the widget rendered into it): it takes a new region only at its next start.
        if (!engine || engine->isActive() || region.isEmpty() || bounds.height() <= Band) {
            QScrollBar::paintEvent(event);
            return;
        }
        for (int top = bounds.top(); top <= bounds.bottom(); top += Band) {
            const QRegion band = region & QRect(bounds.left(), top, bounds.width(), Band);
            if (band.isEmpty())
                continue;
            engine->setSystemClip(band);
            QScrollBar::paintEvent(event);
        }
        engine->setSystemClip(region);
    }
};

} // namespace

ScrollView::ScrollView(const QRectF& frame) : View(frame)
{
    clipView_ = new ClipView(QRectF(QPointF(0, 0), frame.size()));
    addSubview(clipView_);
    verticalBar_ = new ScrollBar(Qt::Vertical, this);
    horizontalBar_ = new ScrollBar(Qt::Horizontal, this);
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
        horizontal
            = hasHorizontalScroller_ && document.width() > size.width() - (vertical ? bar : 0);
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
    verticalBar_->setRange(
        int(std::lround(document.top())),
        int(std::lround(std::max(document.top(), document.bottom() - visible.height()))));
    verticalBar_->setPageStep(std::max(1, int(std::lround(visible.height()))));
    verticalBar_->setValue(int(std::lround(origin.y())));
    horizontalBar_->setRange(
        int(std::lround(document.left())),
        int(std::lround(std::max(document.left(), document.right() - visible.width()))));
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
