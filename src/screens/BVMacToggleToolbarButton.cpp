/*
 * Supplies the look and click rule of one segment: the state picks the normal or pressed artwork
 * and title colour, and the type picks the left, center or right shape. Whoever calls setState
 * should call updateTitleColor afterwards, as the toolbar does, because the colour is chosen
 * there.
 */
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
    setButtonType(ButtonType::Toggle);
    updateTitleColor();
}

void BVMacToggleToolbarButton::updateTitleColor()
{
    titleView()->setTextColor(state() == 1 ? titleHighlightedColor_ : titleNormalColor_);
}

void BVMacToggleToolbarButton::setTitleNormalColor(const QColor& color)
{
    titleNormalColor_ = color;
    updateTitleColor();
}

void BVMacToggleToolbarButton::setTitleHighlightedColor(const QColor& color)
{
    titleHighlightedColor_ = color;
    updateTitleColor();
}

platform::Image BVMacToggleToolbarButton::activeImage() const
{
    const bool on = state() == 1;
    switch (type()) {
    case First:
        return platform::Image::named(on ? "togglebutton-left-pressed" : "togglebutton-left");
    case Middle:
        return platform::Image::named(on ? "togglebutton-center-pressed" : "togglebutton-center");
    case Last:
        return platform::Image::named(on ? "togglebutton-right-pressed" : "togglebutton-right");
    default:
        // A type outside the three segments gets an empty image.
        return platform::Image();
    }
}

void BVMacToggleToolbarButton::mouseDown(const platform::Event& event)
{
    // A button that is on ignores clicks, so the user can change the choice only by pressing
    // another segment.
    if (state() == 0)
        BVMacContextToolbarButton::mouseDown(event);
}

void BVMacToggleToolbarButton::mouseUp(const platform::Event& event)
{
    // The state is tested again on release: if the button was switched on since the press, the
    // release goes no further.
    if (state() == 0)
        BVMacContextToolbarButton::mouseUp(event);
}
