/*
 * Keeps a day and its text in step. Setting the day writes the text as a short date; sending the
 * action reads the text back into the day first, so the target finds the new value. Gaining and
 * losing the keyboard switches the focused background and is told to the delegate if it is also a
 * day field delegate.
 */
#include "detail/BVMacDayField.h"
#include "detail/BVMacTimeOnlyField.h"
#include "platform/StandardColors.h"
#include "values/EXCalendar.h"
#include "values/EXICU.h"

#include <unicode/dtptngen.h>

#include <memory>

namespace {

// The short date pattern of the user's locale ("M/d/yy" in en_US), which the typed-date reader
// reads back.
QString shortDatePattern()
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(icu::Locale::getDefault(), status));
    // Without ICU data for the locale the day is still shown, day first.
    if (U_FAILURE(status))
        return QStringLiteral("d.M.yy");
    // The skeleton names the wanted parts, not their order; the locale decides order and
    // separators.
    const icu::UnicodeString pattern
        = generator->getBestPattern(icu::UnicodeString(u"dMyy"), status);
    return U_SUCCESS(status) ? EXICU::fromUnicodeString(pattern) : QStringLiteral("d.M.yy");
}

} // namespace

BVMacDayField::BVMacDayField(const QRectF& frame)
    : BVMacDateField(frame)
    , focusedBackgroundColor_(platform::StandardColors::windowBackground())
{
    setLineBreakMode(LineBreakMode::TruncatingTail);
    setSendsActionOnEndEditing(true);
}

void BVMacDayField::setDateOnlyValue(const std::optional<EXDateOnly>& value)
{
    dateOnlyValue_ = value;
    const EXCalendar calendar = EXCalendar::currentCalendar();
    // Noon lies far from midnight, which a clock change can skip, so the formatted date stays on
    // the same day.
    setStringValue(value ? calendar.stringFromDate(calendar.dateForDateOnly(value, EXTimeOnly(12, 0, 0)),
                                                   shortDatePattern())
                         : QLatin1String(""));
}

std::optional<EXDateOnly> BVMacDayField::dateOnlyValueFromString(const QString& text)
{
    const QDateTime day = dateFromString(text.trimmed());
    return EXCalendar::currentCalendar().dateOnlyForDate(day);
}

void BVMacDayField::setFocusedBackgroundColor(const QColor& color)
{
    focusedBackgroundColor_ = color;
    setNeedsDisplay();
}

void BVMacDayField::setShowFocusedBackground(bool flag)
{
    showFocusedBackground_ = flag;
    setNeedsDisplay();
}

QSizeF BVMacDayField::preferredSizeWithAvailableWidth(double width) const
{
    return BVMacTimeOnlyField::measure(this, width);
}

bool BVMacDayField::sendAction()
{
    const QString text = stringValue();
    // Setting the value also rewrites the text, so a typed weekday name turns into a short date.
    setDateOnlyValue(text.isEmpty() ? std::nullopt : dateOnlyValueFromString(text));
    return BVMacDateField::sendAction();
}

BVMacDayFieldDelegate* BVMacDayField::owner() const
{
    // A text delegate that is no day field delegate gives null, and the focus notices are skipped.
    return dynamic_cast<BVMacDayFieldDelegate*>(delegate());
}

bool BVMacDayField::becomeFirstResponder()
{
    // A refused focus leaves the background and the owner untouched.
    if (!BVMacDateField::becomeFirstResponder())
        return false;
    focusedBackground_ = true;
    setNeedsDisplay();
    if (BVMacDayFieldDelegate* o = owner())
        o->dateOnlyFieldDidGetFocus(this);
    return true;
}

void BVMacDayField::textDidEndEditing()
{
    focusedBackground_ = false;
    setNeedsDisplay();
    if (BVMacDayFieldDelegate* o = owner())
        o->dateOnlyFieldDidLooseFocus(this);
    // Comes last because ending the edit can send the action, which rewrites the text and value.
    BVMacDateField::textDidEndEditing();
}

void BVMacDayField::drawRect(QPainter& painter, const QRectF& dirtyRect)
{
    BVMacDateField::drawRect(painter, dirtyRect);
    if (showFocusedBackground_ && focusedBackground_)
        BVMacTimeOnlyField::drawFocusedBackground(painter, bounds(), focusedBackgroundColor_);
}
