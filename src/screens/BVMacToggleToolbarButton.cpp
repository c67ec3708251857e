#include "screens/BVMacToggleToolbarButton.h"

#include "screens/StripArt.h"

BVMacToggleToolbarButton::BVMacToggleToolbarButton(const QRectF& frame)
    : BVMacToggleToolbarButton(frame, First)
{
}

BVMacToggleToolbarButton::BVMacToggleToolbarButton(const QRectF& frame, uint32_t type)
    : BVMacContextToolbarButton(frame, type)
    , titleNormalColor_(57, 56, 56)
    , titleHighlightedColor_(255, 255, 255)
{
    setBehaviour(Behaviour::Toggle);
    updateTitleColor();
}

void BVMacToggleToolbarButton::updateTitleColor()
{
    titleView()->setTextColor(state() == 1 ? titleHighlightedColor_ : titleNormalColor_);
}

QImage BVMacToggleToolbarButton::activeImage() const
{
    const bool on = state() == 1;
    switch (type()) {
    case First:
        return StripArt::skinNamed(on ? "togglebutton-left-pressed" : "togglebutton-left");
    case Middle:
        return StripArt::skinNamed(on ? "togglebutton-center-pressed" : "togglebutton-center");
    case Last:
        return StripArt::skinNamed(on ? "togglebutton-right-pressed" : "togglebutton-right");
    default:
        return QImage();
    }
}

void BVMacToggleToolbarButton::drawRect(QPainter& painter, const QRectF& dirtyRect)
{
    // Drawing refreshes the title colour, so colours given to existing buttons show.
    updateTitleColor();
    BVMacContextToolbarButton::drawRect(painter, dirtyRect);
}

void BVMacToggleToolbarButton::mouseDown(const platform::Event& event)
{
    if (state() == 0)
        BVMacContextToolbarButton::mouseDown(event);
}

void BVMacToggleToolbarButton::mouseUp(const platform::Event& event)
{
    if (state() == 0)
        BVMacContextToolbarButton::mouseUp(event);
}
