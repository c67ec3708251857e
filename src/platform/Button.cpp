/*
 * Keeps a button's title, images and pressed state and draws them as a framed control. A
 * mouse-down on an enabled button highlights it; the mouse-up clears that and, if the pointer is
 * still inside, sends the action through performClick. Setters ask for a redraw only when their
 * value really changes.
 */
#include "platform/Button.h"

#include "platform/Font.h"
#include "platform/ImageIdentity.h"
#include "platform/StandardColors.h"

#include <QPainter>

namespace platform {

Button::Button(const QRectF& frame)
    : View(frame)
{
}

void Button::setTitle(const QString& title)
{
    if (title_ == title)
        return;
    title_ = title;
    setNeedsDisplay();
}

void Button::setImage(const Image& image)
{
    if (isSameImage(image_, image))
        return;
    image_ = image;
    setNeedsDisplay();
}

void Button::setAlternateImage(const Image& image)
{
    if (isSameImage(alternateImage_, image))
        return;
    alternateImage_ = image;
    setNeedsDisplay();
}

const Image& Button::displayedImage() const
{
    // Falls back to the normal image while pressed if no alternate is set.
    return highlighted_ && !alternateImage_.isNull() ? alternateImage_ : image_;
}

void Button::setEnabled(bool enabled)
{
    if (enabled_ == enabled)
        return;
    enabled_ = enabled;
    setNeedsDisplay();
}

void Button::setHighlighted(bool flag)
{
    if (highlighted_ == flag)
        return;
    highlighted_ = flag;
    setNeedsDisplay();
}

bool Button::performClick()
{
    // The enabled state is not tested here; mouseUp checks it before calling.
    return sendAction(action_, target_, this);
}

void Button::mouseDown(const Event&)
{
    if (enabled_)
        setHighlighted(true);
}

void Button::mouseUp(const Event& event)
{
    // The pressed state is read before it is cleared, since the test below needs it. A button
    // disabled during the press loses its highlight but sends nothing.
    const bool pressed = highlighted_;
    setHighlighted(false);
    if (enabled_ && pressed && bounds().contains(convertPointFromView(event.locationInWindow(),
                                                                      nullptr)))
        performClick();
}

void Button::drawRect(QPainter& painter, const QRectF&)
{
    drawBezel(painter);
}

void Button::drawBezel(QPainter& painter, bool withContent) const
{
    // The half-unit inset puts the one-unit outline on pixel centres at normal scale and keeps it
    // within the bounds.
    const QRectF frame = bounds().adjusted(0.5, 0.5, -0.5, -0.5);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(StandardColors::controlBorder(), 1));
    painter.setBrush(highlighted_ ? QColor(214, 214, 214) : QColor(252, 252, 252));
    painter.drawRoundedRect(frame, 4, 4);
    if (!withContent) {
        painter.restore();
        return;
    }
    if (const Image& image = displayedImage(); !image.isNull()) {
        const QSizeF size = image.size();
        // The image keeps its own size: 16 by 16 in a 100 by 24 button lands at (42, 4). The title
        // is drawn afterwards, over it.
        image.drawInRect(painter, QRectF(frame.center() - QPointF(size.width(), size.height()) / 2,
                                         size));
    }
    if (!title_.isEmpty()) {
        painter.setFont(Font::systemFont(13));
        painter.setPen(enabled_ ? StandardColors::black() : StandardColors::gray());
        painter.drawText(frame, Qt::AlignCenter, title_);
    }
    painter.restore();
}

} // namespace platform
