// Borders are filled rectangles along the edges, left, right, top, bottom in that order.
#include "toolkit/BVMacBorderView.h"

#include <QPainter>

// Borders start at width 0 and the colour invalid, so a new view draws nothing until its owner
// sets both.
BVMacBorderView::BVMacBorderView(const QRectF& frame)
    : BVMacLayoutableView(frame)
{
}

void BVMacBorderView::applyLayout()
{
    if (subviews().isEmpty())
        return;
    const QRectF all = bounds();
    // Bounds of 200 × 100 with left and right 1, top and bottom 2 give the subview (1, 2, 198,
    // 96).
    subviews().first()->setFrame(QRectF(borderLeft_, borderTop_,
                                        all.width() - borderLeft_ - borderRight_,
                                        all.height() - borderTop_ - borderBottom_));
}

void BVMacBorderView::drawRect(QPainter& painter, const QRectF&)
{
    if (!borderColor_.isValid())
        return;
    const double w = frame().width();
    const double h = frame().height();
    // Left and right run the full height and top and bottom the full width, so the corners are
    // filled by both.
    if (borderLeft_ > 0)
        painter.fillRect(QRectF(0, 0, borderLeft_, h), borderColor_);
    if (borderRight_ > 0)
        painter.fillRect(QRectF(w - borderRight_, 0, borderRight_, h), borderColor_);
    if (borderTop_ > 0)
        painter.fillRect(QRectF(0, 0, w, borderTop_), borderColor_);
    if (borderBottom_ > 0)
        painter.fillRect(QRectF(0, h - borderBottom_, w, borderBottom_), borderColor_);
}
