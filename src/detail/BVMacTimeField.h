// BVMacTimeField: the one-line field a reminder time is typed into ("9:30", "2:30 pm"). It reads
// its text at every action, merges the time into its day when it has one, and shows the value
// back in the user's short time style; a reminder icon sits at its left.
#pragma once

#include "platform/Image.h"
#include "toolkit/BVMacTextField.h"

#include <QDateTime>

class BVMacTimeField : public BVMacTextField {
    Q_OBJECT

public:
    // Bordered on white, the "icon-reminder" image as icon, no value, day or owner; reports a
    // changed text when an edit ends.
    explicit BVMacTimeField(const QRectF& frame = QRectF());

    // Word commands for times: none, so no time.
    static QDateTime timeFromCommand(const QString& text);
    // The typed time on 1970-01-01 in the current zone (EXTimeParser); invalid for no time.
    static QDateTime timeFromString(const QString& text);

    // The value; invalid for none. Setting it shows it in the short time style (empty for none)
    // and sends nothing.
    QDateTime timeValue() const { return timeValue_; }
    void setTimeValue(const QDateTime& value);
    // The day a typed time is merged into; invalid: the time is taken as it is read.
    QDateTime datePart() const { return datePart_; }
    void setDatePart(const QDateTime& day) { datePart_ = day; }
    // Drawn at the left of the text; a null image leaves the text the whole width.
    const platform::Image& iconImage() const { return iconImage_; }
    void setIconImage(const platform::Image& image);

    // Reads the text before every action: empty text is no value; otherwise the time read,
    // on the date part's day when there is one, and no value when nothing was read. The text is
    // shown again in the short style (emptied when it was no time), then the action goes out.
    bool sendAction() override;
    QRectF textRect() const override;
    void drawRect(QPainter& painter, const QRectF& dirtyRect) override;

protected:
    void textDidEndEditing() override;

private:
    QDateTime timeValue_;
    QDateTime datePart_;
    platform::Image iconImage_;
};
