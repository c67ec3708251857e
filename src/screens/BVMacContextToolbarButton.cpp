#include "screens/BVMacContextToolbarButton.h"

#include "platform/Font.h"
#include "screens/StripArt.h"

#include <cmath>

BVMacContextToolbarButton::BVMacContextToolbarButton(const QRectF& frame)
    : BVMacContextToolbarButton(frame, First)
{
}

BVMacContextToolbarButton::BVMacContextToolbarButton(const QRectF& frame, uint32_t type)
    : StripButton(frame)
{
    titleView()->setFont(platform::Font::systemFont(11));
    titleView()->setWraps(false);
    titleView()->setLineBreakMode(platform::TextField::LineBreakMode::TruncatingTail);
    titleView()->setTextColor(Qt::black);
    setType(type);
}

void BVMacContextToolbarButton::setType(uint32_t type)
{
    type_ = type;
    titleView()->setHidden(type == Plain);
    setNeedsDisplay();
}

void BVMacContextToolbarButton::setHudStyle(bool flag)
{
    hudStyle_ = flag;
    titleView()->setTextColor(flag ? Qt::white : Qt::black);
}

void BVMacContextToolbarButton::setHighlightedImage(const QImage& image)
{
    highlightedImage_ = image;
    setNeedsDisplay();
}

QImage BVMacContextToolbarButton::image() const
{
    if (type_ != Plain && state() == 1 && !highlightedImage_.isNull())
        return highlightedImage_;
    return buttonImage();
}

QImage BVMacContextToolbarButton::activeImage() const
{
    switch (type_) {
    case First:
        return StripArt::skinNamed(isHighlighted() ? "button-left-pressed" : "button-left");
    case Last:
        return StripArt::skinNamed(isHighlighted() ? "button-right-pressed" : "button-right");
    case Custom:
        return isHighlighted() ? customTypeSelectedImage() : customTypeImage();
    default:
        return QImage();
    }
}

double BVMacContextToolbarButton::preferredHeightForWidth(double width,
                                                          const platform::TextField* field)
{
    if (!field || field->stringValue().isEmpty())
        return 0;
    return std::ceil(field->boundingSizeOfText(field->stringValue(), width).height());
}

void BVMacContextToolbarButton::layoutTitleView()
{
    const QSizeF size = frame().size();
    const double height = preferredHeightForWidth(size.width(), titleView());
    titleView()->setFrame(
        QRectF(0, std::round((size.height() - height) / 2), size.width(), height));
}

void BVMacContextToolbarButton::drawRect(QPainter& painter, const QRectF&)
{
    if (type_ == Plain) {
        drawDefaultButton(painter);
        return;
    }
    // Skins are drawn at their size; an item wider or narrower than its skin stretches the
    // skin's middle and keeps the rounded caps.
    const QImage skin = activeImage();
    if (StripArt::pointSize(skin) == frame().size())
        StripArt::drawAt(painter, skin, QPointF(0, 0));
    else
        StripArt::drawStretched(painter, skin, QRectF(QPointF(0, 0), frame().size()), 6);
    const QImage icon = image();
    if (!icon.isNull()) {
        const QSizeF size = StripArt::pointSize(icon);
        StripArt::drawAt(painter, icon,
                         QPointF(std::round((frame().width() - size.width()) / 2),
                                 std::round((frame().height() - size.height()) / 2)));
    }
}
