// Sends mouse events straight to a widget with chosen timestamps, so that click counting does
// not depend on the speed of the test.
#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

inline void sendMouse(QWidget* widget, QEvent::Type type, const QPointF& local, uint64_t timestamp,
                      Qt::MouseButton button = Qt::LeftButton,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : button;
    const QPointF global = widget->mapToGlobal(local);
    QMouseEvent event(type, local, local, global, button, buttons, modifiers);
    event.setTimestamp(timestamp);
    QApplication::sendEvent(widget, &event);
}

inline void sendClick(QWidget* widget, const QPointF& local, uint64_t timestamp,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    sendMouse(widget, QEvent::MouseButtonPress, local, timestamp, Qt::LeftButton, modifiers);
    sendMouse(widget, QEvent::MouseButtonRelease, local, timestamp + 1, Qt::LeftButton, modifiers);
}
