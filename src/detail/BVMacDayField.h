// BVMacDayField: the day part of a date-and-time field: a date field holding a day without a
// time, read from what a person types (a weekday name or a short date of the user's locale) and
// shown as a short date, with a focused background and focus notices to its owner.
#pragma once

#include "toolkit/BVMacDateField.h"
#include "values/EXDateOnly.h"

#include <QColor>

#include <optional>

class BVMacDayField;

// What a day field tells its text delegate, when that delegate also implements this interface,
// about gaining and losing the keyboard. The loss is told before the field reads its text.
class BVMacDayFieldDelegate {
public:
    virtual ~BVMacDayFieldDelegate() = default;
    virtual void dateOnlyFieldDidGetFocus(BVMacDayField*) {}
    virtual void dateOnlyFieldDidLooseFocus(BVMacDayField*) {}
};

class BVMacDayField : public BVMacDateField {
    Q_OBJECT

public:
    // No value; one line truncated at the tail; sends its action when an edit that changed the
    // text ends; no focused background.
    explicit BVMacDayField(const QRectF& frame = QRectF());

    // Setting shows the day as a short date of the locale (empty for none) and sends nothing.
    const std::optional<EXDateOnly>& dateOnlyValue() const { return dateOnlyValue_; }
    void setDateOnlyValue(const std::optional<EXDateOnly>& value);
    // The day a text names; none when it names no day.
    static std::optional<EXDateOnly> dateOnlyValueFromString(const QString& text);

    QColor focusedBackgroundColor() const { return focusedBackgroundColor_; }
    void setFocusedBackgroundColor(const QColor& color);
    bool showFocusedBackground() const { return showFocusedBackground_; }
    void setShowFocusedBackground(bool flag);
    bool hasFocusedBackground() const { return focusedBackground_; }

    // The text's size within a width, with 2 points around it; (4, 4) for no text.
    QSizeF preferredSizeWithAvailableWidth(double width) const;

    // Reads the text into the value (text that names no day empties the field), then sends.
    bool sendAction() override;
    bool becomeFirstResponder() override;
    void drawRect(QPainter& painter, const QRectF& dirtyRect) override;

protected:
    void textDidEndEditing() override;

private:
    BVMacDayFieldDelegate* owner() const;

    std::optional<EXDateOnly> dateOnlyValue_;
    QColor focusedBackgroundColor_;
    bool showFocusedBackground_ = false;
    bool focusedBackground_ = false;
};
