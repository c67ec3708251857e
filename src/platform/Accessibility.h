// What the platform layer tells a screen reader: events go to Qt's accessibility bridge and,
// in tests, to an observer (the offscreen platform never reports a screen reader as active).
#pragma once

#include <functional>

class QAccessibleEvent;

namespace platform::Accessibility {

// Whether a screen reader (or a test's observer) listens for events.
bool isListening();
// Sends an event to the screen reader and the test's observer.
void post(QAccessibleEvent* event);
// Tests see every posted event; an empty observer ends that.
void setEventObserverForTesting(std::function<void(QAccessibleEvent*)> observer);

} // namespace platform::Accessibility
