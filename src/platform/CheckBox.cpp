/*
 * Builds a two-state control on Button: this code draws the box, tick and title, and turns a
 * finished press into a change of state. A mouse press goes to Button, and mouseUp later reads the
 * highlight to decide whether it still counts. Mouse and space bar both end in toggle, which
 * stores the new state and then runs performClick. Setters ask for a redraw only when the value
 * really changes.
 */
#include "platform/CheckBox.h"

#include "platform/Font.h"
#include "platform/KeyMap.h"
#include "platform/StandardColors.h"
#include "platform/Window.h"

#include <QPainter>
#include <QPainterPath>

namespace platform {

namespace {
constexpr double BoxSize = 14;
}

CheckBox::CheckBox(const QRectF& frame)
    : Button(frame)
    , font_(Font::systemFont(13))
{
}

void CheckBox::setState(int state)
{
    // Any nonzero value means on, so setState(5) on a checked box compares 1 with 1 and returns.
    if (state_ == (state ? 1 : 0))
        return;
    state_ = state ? 1 : 0;
    setNeedsDisplay();
}

void CheckBox::setFont(const QFont& font)
{
    if (font_ == font)
        return;
    font_ = font;
    setNeedsDisplay();
}

bool CheckBox::canBecomeKeyView() const
{
    return isEnabled() && Button::canBecomeKeyView();
}

void CheckBox::toggle()
{
    // The state flips first, so that code run by performClick already reads the new value.
    setState(state_ ? 0 : 1);
    performClick();
}

void CheckBox::mouseDown(const Event& event)
{
    if (!isEnabled())
        return;
    if (Window* w = window())
        w->makeFirstResponder(this);
    Button::mouseDown(event);
}

void CheckBox::mouseUp(const Event& event)
{
    // Must be read before the next line clears it.
    const bool pressed = isHighlighted();
    setHighlighted(false);
    if (isEnabled() && pressed
        && bounds().contains(convertPointFromView(event.locationInWindow(), nullptr)))
        toggle();
}

void CheckBox::keyDown(const Event& event)
{
    if (isEnabled() && event.keyCode() == KeyCode::Space
        && !(event.modifierFlags() & (CommandKeyMask | ControlKeyMask)))
        toggle();
    else
        Button::keyDown(event);
}

void CheckBox::drawRect(QPainter& painter, const QRectF&)
{
    const QRectF all = bounds();
    // The half-unit offsets put the 1-wide outline on whole pixels: at height 20 the top is (20 -
    // 14) / 2 + 0.5 = 3.5 and the stroke covers 3 to 17.
    const QRectF box(1.5, (all.height() - BoxSize) / 2 + 0.5, BoxSize - 1, BoxSize - 1);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(StandardColors::controlBorder(), 1));
    painter.setBrush(isHighlighted() ? QColor(214, 214, 214) : QColor(252, 252, 252));
    painter.drawRoundedRect(box, 3, 3);
    if (state_) {
        QPainterPath tick;
        tick.moveTo(box.left() + 3, box.center().y());
        tick.lineTo(box.left() + 5.5, box.bottom() - 3.5);
        tick.lineTo(box.right() - 3, box.top() + 3);
        painter.setPen(QPen(isEnabled() ? StandardColors::black() : StandardColors::gray(), 2));
        // Without this the box's brush would fill the open path.
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(tick);
    }
    if (!title().isEmpty()) {
        painter.setFont(font_);
        painter.setPen(isEnabled() ? StandardColors::black() : StandardColors::gray());
        painter.drawText(all.adjusted(BoxSize + 6, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                         title());
    }
    painter.restore();
}

} // namespace platform
