/*
 * Draws a fixed, bordered field frame and, while the flag is on, a highlight ring over it; the
 * flag's setter asks for the repaint.
 */
#include "detail/BVMacDateAndTimeFieldBackground.h"

#include <QPainter>
#include <QPainterPath>
#include <QPalette>

BVMacDateAndTimeFieldBackground::BVMacDateAndTimeFieldBackground(const QRectF& frame)
    : platform::TextField(frame)
{
    setEditable(false);
    setSelectable(false);
    setBordered(true);
    setDrawsBackground(true);
}

void BVMacDateAndTimeFieldBackground::setShowManualFocusRing(bool flag)
{
    if (flag == showManualFocusRing_)
        return;
    showManualFocusRing_ = flag;
    setNeedsDisplay();
}

void BVMacDateAndTimeFieldBackground::drawRect(QPainter& painter, const QRectF& dirtyRect)
{
    platform::TextField::drawRect(painter, dirtyRect);
    if (!showManualFocusRing_)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen ring(palette().color(QPalette::Active, QPalette::Highlight), 2);
    painter.setPen(ring);
    painter.setBrush(Qt::NoBrush);
    // The pen is 2 wide and centred on the path, so the inset of 1 keeps the stroke inside: at the
    // left edge it covers 0 to 2.
    painter.drawRoundedRect(bounds().adjusted(1, 1, -1, -1), 3, 3);
    painter.restore();
}
