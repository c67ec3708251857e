// BVMacTimeOnlyField: the time part of a date-and-time field: a text field holding a time of day
// without a date, read from what a person types and shown in the short time style, with a
// focused background and focus notices to its owner.
#pragma once

#include "platform/TextField.h"
#include "toolkit/BVMacLayoutable.h"
#include "values/EXTimeOnly.h"

#include <QColor>

#include <optional>

class BVMacTimeOnlyField;

// What a time-only field tells its text delegate, when that delegate also implements this
// interface, about gaining and losing the keyboard.
class BVMacTimeOnlyFieldDelegate {
public:
    virtual ~BVMacTimeOnlyFieldDelegate() = default;
    virtual void timeOnlyFieldDidGetFocus(BVMacTimeOnlyField*) {}
    // Sent when an edit ends, before the field reads its text and sends its action.
    virtual void timeOnlyFieldDidLooseFocus(BVMacTimeOnlyField*) {}
};

class BVMacTimeOnlyField : public platform::TextField, public BVMacLayoutable {
    Q_OBJECT

public:
    // No value; one line truncated at the tail; sends its action when an edit ends; focused
    // background in the window-background colour, shown only when asked.
    explicit BVMacTimeOnlyField(const QRectF& frame = QRectF());

    // Word commands for times: none, so no time.
    static QDateTime timeFromCommand(const QString& text);
    // The typed time on 1970-01-01 in the current zone (EXTimeParser); invalid for no time.
    static QDateTime timeFromString(const QString& text);

    // Setting shows the value in the short time style (empty for none) and sends nothing.
    const std::optional<EXTimeOnly>& timeOnlyValue() const { return timeOnlyValue_; }
    void setTimeOnlyValue(const std::optional<EXTimeOnly>& value);

    QColor focusedBackgroundColor() const { return focusedBackgroundColor_; }
    void setFocusedBackgroundColor(const QColor& color);
    // When on, the field paints its focused background while it has the focus.
    bool showFocusedBackground() const { return showFocusedBackground_; }
    void setShowFocusedBackground(bool flag);
    bool hasFocusedBackground() const { return focusedBackground_; }

    // The text's size within a width, with 2 points around it; (4, 4) for no text.
    QSizeF preferredSizeForWidth(double width) const { return measure(this, width); }
    // The same for any field's text (the parts and the separator of a date-and-time field).
    static QSizeF measure(const platform::TextField* field, double width);
    // The focused background of a part: its bounds inset by 2, rounded by 2, in `color`.
    static void drawFocusedBackground(QPainter& painter, const QRectF& bounds,
                                      const QColor& color);
    QSizeF preferredSize() const override { return preferredSizeForWidth(10000); }
    int32_t flexible() const override { return Fixed; }

    // Logs "[BVMacTimeOnlyField sendAction:to:]", reads the text into the value (none for empty
    // text or text that is no time) and shows it, then sends the action.
    bool sendAction() override;
    bool becomeFirstResponder() override;
    void drawRect(QPainter& painter, const QRectF& dirtyRect) override;

protected:
    void textDidEndEditing() override;

private:
    BVMacTimeOnlyFieldDelegate* owner() const;

    std::optional<EXTimeOnly> timeOnlyValue_;
    QColor focusedBackgroundColor_;
    bool showFocusedBackground_ = false;
    bool focusedBackground_ = false;
};
