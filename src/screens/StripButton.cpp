/*
 * Turns mouse presses into clicks and draws the button behind a title kept in its own text field.
 * A press sets the highlight, dragging out and back in updates it, and a release performs the
 * click only if the highlight was still set and the point lies inside. The image, state and
 * enabled setters store their value and ask for a redraw, which reads the stored fields. The title
 * view is laid out again when the title or the size changes.
 */
#include "screens/StripButton.h"

#include "platform/Font.h"
#include "screens/StripArt.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

StripButton::StripButton(const QRectF& frame)
    : platform::View(frame)
    , titleView_(new platform::TextField())
{
    titleView_->setEditable(false);
    titleView_->setSelectable(false);
    titleView_->setAlignment(platform::TextField::Alignment::Center);
    titleView_->setLineBreakMode(platform::TextField::LineBreakMode::TruncatingTail);
    titleView_->setFont(platform::Font::systemFont(13));
    // Clicks on the title belong to the button.
    titleView_->setAttribute(Qt::WA_TransparentForMouseEvents);
    addSubview(titleView_);
    // During construction this reaches the base layout even for a derived button; an override
    // takes effect only from later calls.
    layoutTitleView();
}

void StripButton::setTitle(const QString& title)
{
    title_ = title.isNull() ? QString("") : title;
    titleView_->setStringValue(title_);
    layoutTitleView();
}

void StripButton::setButtonImage(const QImage& image)
{
    image_ = image;
    setNeedsDisplay();
}

void StripButton::setCustomImage(const QImage& image)
{
    customImage_ = image;
    setNeedsDisplay();
}

void StripButton::setCustomSelectedImage(const QImage& image)
{
    customSelectedImage_ = image;
    setNeedsDisplay();
}

void StripButton::setState(int state)
{
    state_ = state;
    setNeedsDisplay();
}

void StripButton::setEnabled(bool enabled)
{
    enabled_ = enabled;
    // Dropping the highlight cancels a press in progress, because mouseUp clicks only when it is
    // set.
    if (!enabled)
        highlighted_ = false;
    setNeedsDisplay();
}

void StripButton::performClick()
{
    if (!enabled_)
        return;
    // The state flips before the action runs, so the action reads the new state. Any nonzero state
    // flips to 0.
    if (behaviour_ == Behaviour::Toggle)
        setState(state_ == 0 ? 1 : 0);
    if (action_)
        action_(this);
}

void StripButton::setFrameSize(const QSizeF& size)
{
    platform::View::setFrameSize(size);
    layoutTitleView();
}

void StripButton::layoutTitleView()
{
    const QSizeF size = frame().size();
    // The huge width keeps the sample on one line. A button height of 25 with a line of 16 gives
    // 4.5, which std::round takes to a y of 5.
    const double line =
        std::ceil(titleView_->boundingSizeOfText(QStringLiteral("Xg"), 1e7).height());
    titleView_->setFrame(QRectF(0, std::round((size.height() - line) / 2), size.width(), line));
}

void StripButton::drawDefaultButton(QPainter& painter)
{
    const QRectF bounds(QPointF(0, 0), frame().size());
    const QImage& skin =
        highlighted_ && !customSelectedImage_.isNull() ? customSelectedImage_ : customImage_;
    if (!skin.isNull()) {
        StripArt::drawStretched(painter, skin, bounds, 6);
    } else {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The half-point inset keeps the one-point outline, which is centred on its path, within
        // the bounds.
        path.addRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        painter.fillPath(path, highlighted_ ? QColor(210, 214, 219) : QColor(248, 249, 250));
        painter.setPen(QColor(169, 176, 184));
        painter.drawPath(path);
        painter.restore();
    }
    if (!image_.isNull()) {
        const QSizeF size = StripArt::pointSize(image_);
        StripArt::drawAt(painter, image_,
                         QPointF(std::round((bounds.width() - size.width()) / 2),
                                 std::round((bounds.height() - size.height()) / 2)));
    }
}

void StripButton::drawRect(QPainter& painter, const QRectF&)
{
    drawDefaultButton(painter);
}

bool StripButton::containsWindowPoint(const QPointF& location) const
{
    return bounds().contains(convertPointFromView(location, nullptr));
}

void StripButton::mouseDown(const platform::Event& event)
{
    if (!enabled_)
        return;
    highlighted_ = containsWindowPoint(event.locationInWindow());
    setNeedsDisplay();
}

void StripButton::mouseDragged(const platform::Event& event)
{
    if (!enabled_)
        return;
    const bool inside = containsWindowPoint(event.locationInWindow());
    if (inside != highlighted_) {
        highlighted_ = inside;
        setNeedsDisplay();
    }
}

void StripButton::mouseUp(const platform::Event& event)
{
    // Read before it is cleared, so that the action already finds the button unhighlighted.
    const bool wasHighlighted = highlighted_;
    highlighted_ = false;
    setNeedsDisplay();
    if (wasHighlighted && containsWindowPoint(event.locationInWindow()))
        performClick();
}
