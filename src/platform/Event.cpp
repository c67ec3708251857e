// Input events delivered to views.
#include "platform/Event.h"

namespace platform {

Event::Event(Type type, const QPointF& locationInWindow, uint64_t modifierFlags)
    : type_(type)
    , locationInWindow_(locationInWindow)
    , modifierFlags_(modifierFlags)
{
}

} // namespace platform
