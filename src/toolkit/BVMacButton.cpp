/*
 * Clears the window's first responder on a press inside the button, before the base class tracks
 * the click.
 */
#include "toolkit/BVMacButton.h"

#include "platform/Window.h"

void BVMacButton::mouseDown(const platform::Event& event)
{
    const QPointF point = convertPointFromView(event.locationInWindow(), nullptr);
    if (QRectF(QPointF(0, 0), frame().size()).contains(point)) {
        if (platform::Window* w = window())
            w->makeFirstResponder(nullptr);
    }
    Button::mouseDown(event);
}
