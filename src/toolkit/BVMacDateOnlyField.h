// BVMacDateOnlyField: the field a day without time is typed into (a weekday name, "15/3", a full
// date) or picked from a month calendar that opens under it; days of the coming week show as
// their weekday's name.
#pragma once

#include "platform/TextField.h"
#include "toolkit/BVMacDateChooserDelegate.h"
#include "toolkit/BVMacFieldPopover.h"
#include "toolkit/BVMacLayoutable.h"
#include "values/EXDateOnly.h"
#include "values/EXDateStyleFormat.h"

#include <QColor>

#include <optional>

class BVMacDateOnlyField : public platform::TextField,
                           public BVMacDateOnlyChooserDelegate,
                           public BVMacLayoutable {
    Q_OBJECT

public:
    // No value, empty text, medium date style, truncated at the tail, sending its action when
    // an edit that changed the text ends (a pick counts as a change); no focused background.
    explicit BVMacDateOnlyField(const QRectF& frame = QRectF());

    std::optional<EXDateOnly> dateOnlyValue() const { return dateOnlyValue_; }
    // Stores and shows the day (nothing clears both): the lower-case weekday name for 2 to 6
    // days ahead, else the day in the date style (with the full style always).
    void setDateOnlyValue(const std::optional<EXDateOnly>& dateOnly);
    // EXDateStyleFormat's styles: 2 medium (the default), 4 full.
    int64_t dateStyle() const { return outputFormat_.dateStyle(); }
    void setDateStyle(int64_t style);
    // Reads text as this field does: its own output first, then EXDateOnlyCommandParser.
    std::optional<EXDateOnly> dateOnlyValueFromString(const QString& text) const;

    // A rounded fill 2 points inside the bounds while the field has the keyboard, when shown.
    QColor focusedBackgroundColor() const { return focusedBackgroundColor_; }
    void setFocusedBackgroundColor(const QColor& color);
    bool showFocusedBackground() const { return showFocusedBackground_; }
    void setShowFocusedBackground(bool flag);
    bool hasFocusedBackground() const { return focusedBackground_; }

    // Opens the calendar under the field (when installed, see BVMacCalendarPopovers) unless one
    // is open, and makes the field first responder unless it is being edited.
    void showDateChooserOverlay();
    void hideDateChooserOverlay();
    bool isDateChooserOverlayShown() const { return popover_.exists(); }
    platform::PopoverWindow* dateChooserPopover() const { return popover_.window(); }

    // The text's size at `width` (less 4) plus 4 in width and the border's 4 in height, rounded
    // up; 4 × border without text.
    QSizeF preferredSizeWithAvailableWidth(double width) const;
    QSizeF preferredSize() const override { return preferredSizeWithAvailableWidth(100000); }
    int32_t flexible() const override { return Fixed; }

    // Taking focus opens the calendar and tells the delegate.
    bool becomeFirstResponder() override;
    // Reads the text into the value first (text that names no day clears both), then sends.
    bool sendAction() override;
    // A pick shows the day; the calendar stays open and the end of the edit sends the action.
    void didChooseDateOnly(BVMacDateOnlyChooser* chooser,
                           const std::optional<EXDateOnly>& dateOnly) override;
    void drawRect(QPainter& painter, const QRectF& dirtyRect) override;

protected:
    // Closes the calendar (unless it is being opened), tells the delegate, then ends as a text
    // field does.
    void textDidEndEditing() override;

private:
    BVMacFieldPopover popover_;
    EXDateStyleFormat outputFormat_;
    std::optional<EXDateOnly> dateOnlyValue_;
    QColor focusedBackgroundColor_;
    bool showFocusedBackground_ = false;
    bool focusedBackground_ = false;
};
