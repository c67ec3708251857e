// Fills the whole bounds, whatever part is dirty; the painter clips to it.
#include "toolkit/BVMacBackgroundView.h"

#include <QPainter>

BVMacBackgroundView::BVMacBackgroundView(const QRectF& frame)
    : platform::View(frame)
{
}

void BVMacBackgroundView::setBackgroundColor(const QColor& color)
{
    if (backgroundColor_ == color)
        return;
    backgroundColor_ = color;
    setOpaqueFill(color);
    setNeedsDisplay();
}

void BVMacBackgroundView::drawRect(QPainter& painter, const QRectF&)
{
    if (backgroundColor_.isValid())
        painter.fillRect(bounds(), backgroundColor_);
}
