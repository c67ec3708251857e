// A detail editor over a recording form model, hosted in a window of the test's choice, with
// helpers that press keys where a person's keys would go.
#pragma once

#include "EventLoop.h"
#include "RecordingFormModel.h"
#include "platform/FieldEditor.h"
#include "platform/TextField.h"
#include "platform/Window.h"
#include "screens/BVMacDetail.h"

#include <QApplication>
#include <QKeyEvent>

// A key goes to the editor of a field being edited, else to the window.
inline void pressKey(platform::Window* window, int key, const QString& text = QString())
{
    QWidget* to = window;
    auto* field = qobject_cast<platform::TextField*>(window->firstResponder());
    if (field && field->currentEditor())
        to = field->currentEditor();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(to, &press);
}

inline void typeText(platform::Window* window, const QString& text)
{
    for (QChar c : text)
        pressKey(window, c.unicode(), QString(c));
}

// The control of a field, as its kind.
template <class T>
T* controlOf(BVMacDetail& detail, int64_t field, int64_t section)
{
    BVMacDetailField* row = detail.fieldAtIndex(field, section);
    return row ? dynamic_cast<T*>(row->valueView()) : nullptr;
}
