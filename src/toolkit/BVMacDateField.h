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

    // The day shown: the value last set while the text is still the one shown for it, else
    // the text read again (so a typed day counts at once); invalid for none.
    QDateTime dateValue() const;
    // Stores the day and shows it: today's and tomorrow's words, else the locale's short date.
    // An invalid date empties the field.
    void setDateValue(const QDateTime& date);
    // The text shown for a day.
    static QString displayStringForDate(const QDateTime& date);

private:
    QDateTime dateValue_;
    QString shownText_;
};
