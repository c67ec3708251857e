/*
 * Keeps an optional day and its text in step, whether the day is typed or picked. Typed text is
 * read in sendAction and rewritten through setDateOnlyValue; a pick uses the same setter but
 * leaves sending to the end of the edit. Gaining focus opens the calendar and turns the focused
 * state on, and losing it reverses both, except that a calendar just being opened stays.
 */
#include "toolkit/BVMacDateOnlyField.h"

#include "core/Log.h"
#include "platform/StandardColors.h"
#include "toolkit/BVMacCalendarPopovers.h"
#include "toolkit/BVMacDateOnlyFieldDelegate.h"
#include "values/EXCalendar.h"
#include "values/EXDateOnlyCommandParser.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

BVMacDateOnlyField::BVMacDateOnlyField(const QRectF& frame)
    : platform::TextField(frame)
    , focusedBackgroundColor_(platform::StandardColors::windowBackground())
{
    setLineBreakMode(LineBreakMode::TruncatingTail);
    setSendsActionOnEndEditing(true);
}

void BVMacDateOnlyField::setDateOnlyValue(const std::optional<EXDateOnly>& dateOnly)
{
    dateOnlyValue_ = dateOnly;
    if (!dateOnly) {
        setStringValue(QString());
        return;
    }
    QString text;
    if (outputFormat_.dateStyle() != EXDateStyleFormat::Full)
        text = EXDateOnlyCommandParser::commandForDateOnly(dateOnly);
    // A null text means the day has no word of its own: three days ahead gives a weekday name,
    // while today falls through to the formatted date.
    setStringValue(text.isNull() ? outputFormat_.stringFromDateOnly(dateOnly) : text);
}

void BVMacDateOnlyField::setDateStyle(int64_t style)
{
    // Takes effect with the next setDateOnlyValue(); the present text is not rewritten.
    outputFormat_.setDateStyle(style);
}

std::optional<EXDateOnly> BVMacDateOnlyField::dateOnlyValueFromString(const QString& text) const
{
    // The field's own format goes first, so a date it wrote is read by the same rules; words are
    // tried after that.
    if (const auto day = outputFormat_.dateOnlyFromString(text))
        return day;
    return EXDateOnlyCommandParser::dateOnlyFromString(text);
}

void BVMacDateOnlyField::setFocusedBackgroundColor(const QColor& color)
{
    if (focusedBackgroundColor_ == color)
        return;
    focusedBackgroundColor_ = color;
    setNeedsDisplay();
}

void BVMacDateOnlyField::setShowFocusedBackground(bool flag)
{
    if (showFocusedBackground_ == flag)
        return;
    showFocusedBackground_ = flag;
    setNeedsDisplay();
}

void BVMacDateOnlyField::showDateChooserOverlay()
{
    popover_.open(this, [this](BVMacCalendarPopovers& popovers) {
        return popovers.createDateOnlyChooserContent(dateOnlyValue_, this);
    });
}

void BVMacDateOnlyField::hideDateChooserOverlay()
{
    popover_.hide();
}

QSizeF BVMacDateOnlyField::preferredSizeWithAvailableWidth(double width) const
{
    const double border = isBordered() ? 4 : 0;
    const QString text = stringValue();
    // Without text nothing is measured: 4 by 4 with a border, 4 by 0 without.
    if (text.isEmpty())
        return QSizeF(4, border);
    // The 4 points taken off here are added back below. At width 100 the text is measured at 96; a
    // result of 50.3 by 13.2 with a border becomes 55 by 18.
    const QSizeF size = boundingSizeOfText(text, width - 4);
    return QSizeF(std::ceil(size.width() + 4), std::ceil(size.height() + border));
}

bool BVMacDateOnlyField::becomeFirstResponder()
{
    if (!platform::TextField::becomeFirstResponder())
        return false;
    showDateChooserOverlay();
    // Set after the calendar opens: should the opening end an edit, textDidEndEditing clears this
    // flag, and the field would lose its fill.
    focusedBackground_ = true;
    setNeedsDisplay();
    // A delegate that is null or lacks this interface gives a null cast and is passed over.
    if (auto* owner = dynamic_cast<BVMacDateOnlyFieldDelegate*>(delegate()))
        owner->dateOnlyFieldDidGetFocus(this);
    return true;
}

void BVMacDateOnlyField::textDidEndEditing()
{
    if (!popover_.isBeingPresented())
        hideDateChooserOverlay();
    focusedBackground_ = false;
    setNeedsDisplay();
    // The delegate hears of the lost focus before the base ends the edit, so typed text may not
    // have been read into dateOnlyValue() yet.
    if (auto* owner = dynamic_cast<BVMacDateOnlyFieldDelegate*>(delegate()))
        owner->dateOnlyFieldDidLooseFocus(this);
    platform::TextField::textDidEndEditing();
}

bool BVMacDateOnlyField::sendAction()
{
    platform::log(QStringLiteral("[BVMacDateOnlyField sendAction:to:]"));
    const QString text = stringValue();
    if (text.trimmed().isEmpty()) {
        setDateOnlyValue(std::nullopt);
    } else if (const auto typed = dateOnlyValueFromString(text)) {
        // Setting the value also rewrites the text, so a typed "15/3" turns into the field's own
        // form.
        setDateOnlyValue(typed);
    } else {
        // A typo must not erase the day held: the field shows it again.
        setDateOnlyValue(dateOnlyValue_);
        refuseTypedText();
    }
    return platform::TextField::sendAction();
}

void BVMacDateOnlyField::didChooseDateOnly(BVMacDateOnlyChooser*,
                                           const std::optional<EXDateOnly>& dateOnly)
{
    setDateOnlyValue(dateOnly);
    // Marks the pick as an edit; without it the end of editing would not send the action for text
    // set from code.
    noteEditChanged();
}

void BVMacDateOnlyField::drawRect(QPainter& painter, const QRectF& dirtyRect)
{
    platform::TextField::drawRect(painter, dirtyRect);
    if (!showFocusedBackground_ || !focusedBackground_)
        return;
    painter.save();
    QPainterPath path;
    // Bounds of 100 by 20 give a fill of 96 by 16. The save and restore around it keep the
    // antialiasing hint from reaching later drawing.
    path.addRoundedRect(bounds().adjusted(2, 2, -2, -2), 2, 2);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, focusedBackgroundColor_);
    painter.restore();
}
