/*
 * Gives every button it creates the same plain type, whatever type is requested, and paints up to
 * two one-point lines over the base drawing. The buttons found among the subviews are set to plain
 * again when the bar lands in a window.
 */
#include "screens/BVMacDetailToolbar.h"

#include "screens/BVMacDetailToolbarButton.h"

#include <QPainter>

BVMacDetailToolbar::BVMacDetailToolbar(const QRectF& frame)
    : BVMacContextToolbar(frame)
{
    setHeight(50);
    setGap(10);
}

BVMacContextToolbarButton* BVMacDetailToolbar::createToolbarButton(const QRectF& frame, uint32_t)
{
    return new BVMacDetailToolbarButton(frame);
}

void BVMacDetailToolbar::viewDidMoveToWindow()
{
    BVMacContextToolbar::viewDidMoveToWindow();
    if (!window())
        return;
    for (platform::View* view : subviews()) {
        if (auto* button = qobject_cast<BVMacDetailToolbarButton*>(view)) {
            button->setType(BVMacContextToolbarButton::Plain);
            button->setHudStyle(false);
        }
    }
}

void BVMacDetailToolbar::drawRect(QPainter& painter, const QRectF& dirtyRect)
{
    // Drawn first so the lines lie on top: dark from y 0 to 1, light from 1 to 2, so both can
    // show.
    BVMacContextToolbar::drawRect(painter, dirtyRect);
    const double width = bounds().width();
    if (borderDarkColor_.isValid())
        painter.fillRect(QRectF(0, 0, width, 1), borderDarkColor_);
    if (borderLightColor_.isValid())
        painter.fillRect(QRectF(0, 1, width, 1), borderLightColor_);
}
