// BVMacDateField: the one-line field a due date is typed into ("tom", "fri", "15/3", a full date)
// or picked from a month calendar that opens under it; near days show as words.
#pragma once

#include "platform/TextField.h"
#include "toolkit/BVMacDateChooserDelegate.h"
#include "toolkit/BVMacFieldPopover.h"
#include "values/EXDateStyleFormat.h"

#include <QDateTime>

class BVMacDateField : public platform::TextField, public BVMacDateChooserDelegate {
    Q_OBJECT

public:
    // No value, empty text, medium date style, truncated at the tail, sending its action when
    // an edit that changed the text ends.
    explicit BVMacDateField(const QRectF& frame = QRectF());

    // The day a person typed: a day word or weekday name, else a date of the user's locale; an
    // invalid QDateTime when the text names no day. The text is not changed.
    static QDateTime dateFromString(const QString& text);
    // A day word or weekday name only.
    static QDateTime dateFromCommand(const QString& text);

    // The day shown, always 08:00: the value last set while the text is still the one shown
    // for it, else the text read again (so a typed day counts at once; text that names no day
    // leaves the value set); invalid for none.
    QDateTime dateValue() const;
    // Stores the day of `date` at 08:00 and shows it (a word for a near day); an invalid date
    // clears the value and the text.
    void setDateValue(const QDateTime& date);
    // The text a field of the medium style shows for a day.
    static QString displayStringForDate(const QDateTime& date);
    // The text a field of the medium style shows once its value is set to `date`.
    static QString shownTextForDate(const QDateTime& date);
    // EXDateStyleFormat's styles: 2 medium (the default), 4 full (a date even for today).
    int64_t dateStyle() const { return outputFormat_.dateStyle(); }
    void setDateStyle(int64_t style);
    // Whether the text is other than what the field showed for its value (typed, not read).
    bool hasUnreadText() const { return stringValue() != shownText_; }
    // Reads text as this field does: its own output first, then dateFromString().
    QDateTime dateValueFromString(const QString& text) const;

    // Opens the calendar under the field (when installed, see BVMacCalendarPopovers) unless one
    // is open, and makes the field first responder unless it is being edited.
    void showDateChooserOverlay();
    void hideDateChooserOverlay();
    bool isDateChooserOverlayShown() const { return popover_.exists(); }
    // The calendar's window while it is open, else null.
    platform::PopoverWindow* dateChooserPopover() const { return popover_.window(); }

    // Taking focus opens the calendar.
    bool becomeFirstResponder() override;
    // Reads the text into the value first, then sends: blank text clears the value; text that
    // names no day keeps it, shows it again and rings the bell.
    bool sendAction() override;
    // A pick closes the calendar, shows the day and sends the action.
    void didChooseDate(BVMacDateChooser* chooser, const QDateTime& date) override;

protected:
    // Closes the calendar (unless it is being opened), then ends as a text field does.
    void textDidEndEditing() override;

private:
    BVMacFieldPopover popover_;
    EXDateStyleFormat outputFormat_;
    QDateTime dateValue_;
    QString shownText_;
};
