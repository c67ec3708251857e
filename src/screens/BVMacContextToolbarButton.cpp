/*
 * Draws a toolbar button in layers: a skin chosen by type and pressed state, a centred icon above
 * it, and a title in a separate label view. The Plain type hides the label and leaves drawing to
 * the base button. Two conditions are kept apart: being highlighted during a press selects the
 * skin, while the on/off state selects the icon. Title and size changes lay the label out again,
 * because its height follows its text. In toggle buttons the release of the mouse changes the
 * state.
 */
#include "screens/BVMacContextToolbarButton.h"

#include "platform/Font.h"
#include "platform/ImageIdentity.h"
#include "platform/StandardColors.h"
#include "screens/StripArt.h"

#include <cmath>

BVMacContextToolbarButton::BVMacContextToolbarButton(const QRectF& frame)
    : BVMacContextToolbarButton(frame, First)
{
}

BVMacContextToolbarButton::BVMacContextToolbarButton(const QRectF& frame, uint32_t type)
    : BVMacButton(frame)
    , titleView_(new platform::TextField(QRectF(QPointF(0, 0), frame.size())))
{
    titleView_->setBackgroundColor(platform::StandardColors::clear());
    titleView_->setDrawsBackground(false);
    titleView_->setBordered(false);
    titleView_->setTextColor(Qt::black);
    titleView_->setFont(platform::Font::systemFont(11));
    titleView_->setEditable(false);
    titleView_->setSelectable(false);
    titleView_->setAlignment(platform::TextField::Alignment::Center);
    titleView_->setWraps(false);
    titleView_->setLineBreakMode(platform::TextField::LineBreakMode::TruncatingTail);
    // Clicks on the title belong to the button.
    titleView_->setAttribute(Qt::WA_TransparentForMouseEvents);
    addSubview(titleView_);
    // The label must exist and have its font by now: setType shows or hides it, and
    // layoutTitleView measures the text with that font.
    setType(type);
    layoutTitleView();
}

void BVMacContextToolbarButton::setTitle(const QString& title)
{
    BVMacButton::setTitle(title);
    titleView_->setStringValue(title.isNull() ? QString(QLatin1String("")) : title);
    layoutTitleView();
}

void BVMacContextToolbarButton::setType(uint32_t type)
{
    // The toolbar also calls this on a button already in place, when a new item turns the last
    // button into a middle one, hence the new placement and redraw.
    type_ = type;
    titleView_->setHidden(type == Plain);
    placeSubviews();
    setNeedsDisplay();
}

void BVMacContextToolbarButton::setHudStyle(bool flag)
{
    hudStyle_ = flag;
    titleView_->setTextColor(flag ? Qt::white : Qt::black);
}

void BVMacContextToolbarButton::setHighlightedImage(const platform::Image& image)
{
    if (platform::isSameImage(highlightedImage_, image))
        return;
    highlightedImage_ = image;
    setNeedsDisplay();
}

void BVMacContextToolbarButton::setState(int state)
{
    // Setting the same state again does nothing, so stateDidChange runs on real changes alone, and
    // by then state_ holds the new value.
    if (state_ == state)
        return;
    state_ = state;
    stateDidChange();
    setNeedsDisplay();
}

platform::Image BVMacContextToolbarButton::image() const
{
    // The highlighted image stands for state 1, not for a press in progress. Without such an
    // image, or for a Plain button, the normal image is used in both states.
    if (type_ != Plain && state_ == 1 && !highlightedImage_.isNull())
        return highlightedImage_;
    return BVMacButton::image();
}

platform::Image BVMacContextToolbarButton::activeImage() const
{
    switch (type_) {
    case First:
        return platform::Image::named(isHighlighted() ? "button-left-pressed" : "button-left");
    case Last:
        return platform::Image::named(isHighlighted() ? "button-right-pressed" : "button-right");
    case Custom:
        return isHighlighted() ? customSelectedImage() : customImage();
    default:
        return platform::Image();
    }
}

double BVMacContextToolbarButton::preferredHeightForWidth(double width,
                                                          const platform::TextField* field)
{
    // No text needs no height, so the label collapses to nothing.
    if (!field || field->stringValue().isEmpty())
        return 0;
    // Rounded up so that the last fraction of a line is not cut off: 13.2 becomes 14.
    return std::ceil(field->boundingSizeOfText(field->stringValue(), width).height());
}

void BVMacContextToolbarButton::setFrameSize(const QSizeF& size)
{
    // The base call comes first because layoutTitleView reads the new size from the frame.
    BVMacButton::setFrameSize(size);
    layoutTitleView();
}

void BVMacContextToolbarButton::layoutTitleView()
{
    const QSizeF size = frame().size();
    const double height = preferredHeightForWidth(size.width(), titleView_);
    // The label is as tall as its text and centred by position: in a button 26 points high, a text
    // of 14 is placed at y = 6.
    titleView_->setFrame(
        QRectF(0, std::round((size.height() - height) / 2), size.width(), height));
}

void BVMacContextToolbarButton::drawRect(QPainter& painter, const QRectF& dirtyRect)
{
    if (type_ == Plain) {
        BVMacButton::drawRect(painter, dirtyRect);
        return;
    }
    // Skins are drawn at their size; an item wider or narrower than its skin stretches the
    // skin's middle and keeps the rounded caps.
    const platform::Image skin = activeImage();
    // An exact match is drawn without any stretching.
    if (skin.size() == frame().size())
        skin.drawInRect(painter, QRectF(QPointF(0, 0), skin.size()));
    else
        StripArt::drawStretched(painter, skin, QRectF(QPointF(0, 0), frame().size()), 6);
    // Drawn after the skin, which would otherwise cover it, and at its own size, not scaled to the
    // button. The offset is rounded to whole points: an icon 16 wide in a button 31 wide starts at
    // 8, not 7.5.
    const platform::Image icon = image();
    if (!icon.isNull()) {
        const QSizeF size = icon.size();
        icon.drawInRect(painter, QRectF(QPointF(std::round((frame().width() - size.width()) / 2),
                                                std::round((frame().height() - size.height()) / 2)),
                                        size));
    }
}

void BVMacContextToolbarButton::mouseUp(const platform::Event& event)
{
    // A toggle button changes its state before its action is sent, as the user sees it.
    if (buttonType_ == ButtonType::Toggle && isEnabled() && isHighlighted()
        && bounds().contains(convertPointFromView(event.locationInWindow(), nullptr)))
        setState(state_ == 0 ? 1 : 0);
    BVMacButton::mouseUp(event);
}
