/*
 * Passes accessibility events to Qt and, ahead of that, to an optional observer kept in a
 * function-local static.
 */
#include "platform/Accessibility.h"

#include <QAccessible>

namespace platform::Accessibility {
namespace {

std::function<void(QAccessibleEvent*)>& observer()
{
    static std::function<void(QAccessibleEvent*)> instance;
    return instance;
}

} // namespace

bool isListening()
{
    return QAccessible::isActive() || observer();
}

void post(QAccessibleEvent* event)
{
    // Calling an empty std::function throws, so the observer is tested first.
    if (observer())
        observer()(event);
    QAccessible::updateAccessibility(event);
}

void setEventObserverForTesting(std::function<void(QAccessibleEvent*)> observer)
{
    Accessibility::observer() = std::move(observer);
}

} // namespace platform::Accessibility
