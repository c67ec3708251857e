// BVMacDateField: the text field a due date is typed into, and the reading of such a text as a
// day.
#pragma once

#include "platform/TextField.h"

#include <QDateTime>

class BVMacDateField : public platform::TextField {
    Q_OBJECT

public:
    explicit BVMacDateField(const QRectF& frame = QRectF())
        : platform::TextField(frame)
    {
    }

    // The day a person typed: a day word or weekday name, else a date of the user's locale; an
    // invalid QDateTime when the text names no day. The text is not changed.
    static QDateTime dateFromString(const QString& text);
};
