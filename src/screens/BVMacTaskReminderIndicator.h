// BVMacTaskReminderIndicator: the reminder of a task row: the bell shown while the task has a
// reminder, holding the reminder's moment on the due day.
#pragma once

#include "platform/ImageView.h"

#include <QDateTime>

class BVMacTaskReminderIndicator : public platform::ImageView {
    Q_OBJECT

public:
    explicit BVMacTaskReminderIndicator(const QRectF& frame = QRectF());

    // The due day the reminder lies on; invalid for none.
    const QDateTime& datePart() const { return datePart_; }
    void setDatePart(const QDateTime& date) { datePart_ = date; }
    // The reminder; invalid for none. Shows the bell exactly while one is set.
    const QDateTime& timeValue() const { return timeValue_; }
    void setTimeValue(const QDateTime& value);

private:
    QDateTime datePart_;
    QDateTime timeValue_;
};
