/*
 * Holds a time of day that is typed and shown as text, and tracks the focus for its background and
 * its owner. Text becomes a value in sendAction, which goes through a full date because
 * EXTimeParser works with dates, and setTimeOnlyValue makes the way back. The focus flag is set on
 * becoming first responder and cleared when the edit ends, and drawRect reads it. Measuring and
 * painting the focused background are static, so they also work for other fields.
 */
#include "detail/BVMacTimeOnlyField.h"

#include "core/Log.h"
#include "platform/StandardColors.h"
#include "values/EXCalendar.h"
#include "values/EXTimeParser.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

BVMacTimeOnlyField::BVMacTimeOnlyField(const QRectF& frame)
    : platform::TextField(frame)
    , focusedBackgroundColor_(platform::StandardColors::windowBackground())
{
    setLineBreakMode(LineBreakMode::TruncatingTail);
    // Leaving the field is enough to have its text read; no Return key is needed.
    setSendsActionOnEndEditing(true);
}

QDateTime BVMacTimeOnlyField::timeFromCommand(const QString& text)
{
    return EXTimeParser::timeFromCommand(text);
}

QDateTime BVMacTimeOnlyField::timeFromString(const QString& text)
{
    return EXTimeParser::timeFromString(text);
}

void BVMacTimeOnlyField::setTimeOnlyValue(const std::optional<EXTimeOnly>& value)
{
    timeOnlyValue_ = value;
    const EXCalendar calendar = EXCalendar::currentCalendar();
    // The text is replaced even when the value is unchanged, which brings whatever was typed into
    // the short style.
    setStringValue(value ? EXTimeParser::stringFromTime(calendar.dateForTimeOnly(value))
                         : QLatin1String(""));
}

void BVMacTimeOnlyField::setFocusedBackgroundColor(const QColor& color)
{
    if (focusedBackgroundColor_ == color)
        return;
    focusedBackgroundColor_ = color;
    setNeedsDisplay();
}

void BVMacTimeOnlyField::setShowFocusedBackground(bool flag)
{
    if (showFocusedBackground_ == flag)
        return;
    showFocusedBackground_ = flag;
    setNeedsDisplay();
}

QSizeF BVMacTimeOnlyField::measure(const platform::TextField* field, double width)
{
    const QString text = field->stringValue();
    if (text.isEmpty())
        return QSizeF(4, 4);
    // The text is laid out in the width less 2 points on each side, which are added back below.
    // Rounding up keeps a fraction from cutting the text off: 30.2 × 13 becomes 35 × 17.
    const QSizeF size = field->boundingSizeOfText(text, width - 4);
    return QSizeF(std::ceil(size.width() + 4), std::ceil(size.height() + 4));
}

void BVMacTimeOnlyField::drawFocusedBackground(QPainter& painter, const QRectF& bounds,
                                               const QColor& color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath rounded;
    rounded.addRoundedRect(bounds.adjusted(2, 2, -2, -2), 2, 2);
    painter.fillPath(rounded, color);
    painter.restore();
}

bool BVMacTimeOnlyField::sendAction()
{
    platform::log(QStringLiteral("[BVMacTimeOnlyField sendAction:to:]"));
    const QString text = stringValue();
    if (text.trimmed().isEmpty()) {
        setTimeOnlyValue(std::nullopt);
    } else if (const QDateTime typed = timeFromString(text); typed.isValid()) {
        // Only the time of day is kept; the day the parser put it on is dropped.
        setTimeOnlyValue(EXCalendar::currentCalendar().timeOnlyForDate(typed));
    } else {
        // A typo must not erase the time held: the field shows it again.
        setTimeOnlyValue(timeOnlyValue_);
        refuseTypedText();
    }
    // Sent in all three cases, so after a refused text the target is called with the value
    // unchanged.
    return platform::TextField::sendAction();
}

BVMacTimeOnlyFieldDelegate* BVMacTimeOnlyField::owner() const
{
    // Null when there is no delegate or it does not implement the interface, so callers test the
    // result. It is looked up at each call, so a replaced delegate takes effect at once.
    return dynamic_cast<BVMacTimeOnlyFieldDelegate*>(delegate());
}

bool BVMacTimeOnlyField::becomeFirstResponder()
{
    // When the base class refuses the focus, neither the flag nor the owner hears of it.
    if (!platform::TextField::becomeFirstResponder())
        return false;
    // Set before the notice, so an owner asking hasFocusedBackground() from it gets true.
    focusedBackground_ = true;
    setNeedsDisplay();
    if (BVMacTimeOnlyFieldDelegate* o = owner())
        o->timeOnlyFieldDidGetFocus(this);
    return true;
}

void BVMacTimeOnlyField::textDidEndEditing()
{
    focusedBackground_ = false;
    setNeedsDisplay();
    // During this notice timeOnlyValue() is still the value from before the edit; the base class
    // call below ends the edit and leads to sendAction.
    if (BVMacTimeOnlyFieldDelegate* o = owner())
        o->timeOnlyFieldDidLooseFocus(this);
    platform::TextField::textDidEndEditing();
}

void BVMacTimeOnlyField::drawRect(QPainter& painter, const QRectF& dirtyRect)
{
    platform::TextField::drawRect(painter, dirtyRect);
    // The focus flag is kept even while the background is switched off, so switching it on in a
    // focused field shows it at the next drawing.
    if (showFocusedBackground_ && focusedBackground_)
        drawFocusedBackground(painter, bounds(), focusedBackgroundColor_);
}
