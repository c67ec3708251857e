// An input event as the toolkit's views receive it: what happened, where in the window, with
// which click count, modifier bits and key. Stands in for the Mac platform's event object.
#pragma once

#include <QPointF>
#include <QString>

#include <cstdint>

namespace platform {

class Event {
public:
    enum class Type {
        LeftMouseDown,
        LeftMouseUp,
        LeftMouseDragged,
        RightMouseDown,
        RightMouseUp,
        MouseEntered,
        MouseExited,
        KeyDown,
        ScrollWheel,
    };

    Event(Type type, const QPointF& locationInWindow, uint64_t modifierFlags);

    Type type() const { return type_; }
    // Window coordinates: the top-left corner of the window's content is (0, 0), y grows down.
    // Views convert it with View::convertPointFromView(location, nullptr).
    QPointF locationInWindow() const { return locationInWindow_; }
    // Mouse events: 1 for a single click, 2 for a double click, ...; 0 for other events.
    int64_t clickCount() const { return clickCount_; }
    void setClickCount(int64_t count) { clickCount_ = count; }
    // Cocoa modifier bits (KeyMap.h).
    uint64_t modifierFlags() const { return modifierFlags_; }
    // Key events: the Mac virtual key code (KeyMap.h), KeyMap::UnknownKeyCode when none applies.
    uint16_t keyCode() const { return keyCode_; }
    void setKeyCode(uint16_t code) { keyCode_ = code; }
    // Key events: the text the key typed; arrows and other function keys give the Mac
    // function-key characters (KeyBindings.h).
    QString characters() const { return characters_; }
    void setCharacters(const QString& characters) { characters_ = characters; }
    // The same without the effect of modifier keys other than Shift (Command-A gives "a").
    QString charactersIgnoringModifiers() const { return charactersIgnoringModifiers_; }
    void setCharactersIgnoringModifiers(const QString& characters)
    {
        charactersIgnoringModifiers_ = characters;
    }
    // Scroll-wheel events: points to scroll; positive deltaY scrolls up (towards the top).
    double deltaX() const { return deltaX_; }
    double deltaY() const { return deltaY_; }
    void setDeltas(double deltaX, double deltaY)
    {
        deltaX_ = deltaX;
        deltaY_ = deltaY;
    }

private:
    Type type_;
    QPointF locationInWindow_;
    uint64_t modifierFlags_ = 0;
    int64_t clickCount_ = 0;
    uint16_t keyCode_ = 0xFFFF;
    QString characters_;
    QString charactersIgnoringModifiers_;
    double deltaX_ = 0;
    double deltaY_ = 0;
};

} // namespace platform
