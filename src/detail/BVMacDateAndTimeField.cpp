/*
 * Keeps one stored moment in step with two editable parts. setDateValue splits a moment into day
 * and time with the calendar; edits come back through the parts' actions and the end of editing,
 * and both routes lead to updateDateValueAndSendActionIfChanged, which joins the parts again. That
 * method compares the result with the stored moment, so the two routes do not report the same
 * change twice. The focus callbacks fill or empty the other part when one is left, because a day
 * without a time, or the reverse, is not joined.
 */
#include "detail/BVMacDateAndTimeField.h"

#include "core/Log.h"
#include "platform/StandardColors.h"
#include "platform/Window.h"

#include <QTimer>

#include <cmath>

namespace {

// The moment as the log shows it, in UTC; "(null)" for none.
QString describe(const QDateTime& moment)
{
    // The "+0000" is fixed text and is right only because the moment is converted to UTC first:
    // 14:30 at two hours ahead of UTC is logged as 12:30:00 +0000.
    return moment.isValid()
               ? moment.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss +0000"))
               : QStringLiteral("(null)");
}

// Sets a part up to draw nothing of its own frame: the composite's background does.
void makePlain(platform::TextField* part)
{
    part->setDrawsBackground(false);
    part->setBordered(false);
}

} // namespace

BVMacDateAndTimeField::BVMacDateAndTimeField(const QRectF& frame)
    : platform::View(frame)
    , calendar_(EXCalendar::currentCalendar())
{
    // The background is added first so that the parts added after it lie in front.
    backgroundField_ = new BVMacDateAndTimeFieldBackground();
    addSubview(backgroundField_);

    dateOnlyField_ = new BVMacDateOnlyField();
    makePlain(dateOnlyField_);
    dateOnlyField_->setShowFocusedBackground(true);
    dateOnlyField_->setTarget(this);
    dateOnlyField_->setAction(
        platform::action(&BVMacDateAndTimeField::handleDateOnlyFieldValueChangedAction));
    dateOnlyField_->setDelegate(this);
    addSubview(dateOnlyField_);

    separatorLabel_ = new platform::TextField();
    makePlain(separatorLabel_);
    separatorLabel_->setBackgroundColor(platform::StandardColors::gray());
    separatorLabel_->setLineBreakMode(platform::TextField::LineBreakMode::TruncatingTail);
    separatorLabel_->setEditable(false);
    separatorLabel_->setSelectable(false);
    addSubview(separatorLabel_);

    timeOnlyField_ = new BVMacTimeOnlyField();
    makePlain(timeOnlyField_);
    timeOnlyField_->setShowFocusedBackground(true);
    timeOnlyField_->setAlignment(platform::TextField::Alignment::Center);
    timeOnlyField_->setTarget(this);
    timeOnlyField_->setAction(
        platform::action(&BVMacDateAndTimeField::handleDateOnlyFieldValueChangedAction));
    timeOnlyField_->setDelegate(this);
    addSubview(timeOnlyField_);

    // Only the step from day to time is linked here; doCommandBySelector handles the steps out of
    // the composite.
    dateOnlyField_->setNextKeyView(timeOnlyField_);
    // Until a setter is called, the getters report the date part's own colours and font.
    backgroundColor_ = dateOnlyField_->backgroundColor();
    textColor_ = dateOnlyField_->textColor();
    font_ = dateOnlyField_->font();
    applyLayout();
}

void BVMacDateAndTimeField::setDateValue(const QDateTime& value)
{
    // An invalid value that still carries a date or time is stored as a null one, so none of its
    // remains reach the parts.
    dateValue_ = value.isValid() ? value : QDateTime();
    dateOnlyField_->setDateOnlyValue(calendar_.dateOnlyForDate(dateValue_));
    timeOnlyField_->setTimeOnlyValue(calendar_.timeOnlyForDate(dateValue_));
}

bool BVMacDateAndTimeField::isEditable() const
{
    return dateOnlyField_->isEditable();
}

void BVMacDateAndTimeField::setEditable(bool flag)
{
    dateOnlyField_->setEditable(flag);
    timeOnlyField_->setEditable(flag);
}

void BVMacDateAndTimeField::setBackgroundColor(const QColor& color)
{
    backgroundColor_ = color;
    backgroundField_->setBackgroundColor(color);
}

void BVMacDateAndTimeField::setTextColor(const QColor& color)
{
    textColor_ = color;
    // The casts give the braced list a single element type; with mixed pointer types the loop
    // would not compile.
    for (platform::TextField* part : {static_cast<platform::TextField*>(dateOnlyField_),
                                      separatorLabel_,
                                      static_cast<platform::TextField*>(timeOnlyField_)})
        part->setTextColor(color);
}

void BVMacDateAndTimeField::setFont(const QFont& font)
{
    font_ = font;
    for (platform::TextField* part : {static_cast<platform::TextField*>(dateOnlyField_),
                                      separatorLabel_,
                                      static_cast<platform::TextField*>(timeOnlyField_)})
        part->setFont(font);
}

void BVMacDateAndTimeField::setGap(double gap)
{
    gap_ = gap;
    applyLayout();
}

bool BVMacDateAndTimeField::becomeFirstResponder()
{
    // The window is still giving focus to this view, so the move to the date part waits for the
    // event loop. By then things may have changed: the timer is dropped if this view is destroyed,
    // the QPointer notices a deleted part, and window() is asked again in case the view was taken
    // out of its window.
    QPointer<BVMacDateOnlyField> datePart = dateOnlyField_;
    QTimer::singleShot(0, this, [this, datePart] {
        if (datePart && window())
            window()->makeFirstResponder(datePart);
    });
    return true;
}

void BVMacDateAndTimeField::setFrameSize(const QSizeF& size)
{
    // The comparison has to come before the base call, which changes frame().
    const bool changed = size != frame().size();
    platform::View::setFrameSize(size);
    if (changed)
        applyLayout();
}

QSizeF BVMacDateAndTimeField::preferredSizeForLabelView(const platform::TextField* label,
                                                        double width)
{
    return BVMacTimeOnlyField::measure(label, width);
}

QSizeF BVMacDateAndTimeField::preferredSizeForWidth(double width) const
{
    // Each part is measured as if it had the whole width to itself, so the sum may be larger than
    // the width asked for. Parts of 80, 4 and 50 with a gap of 2 give 80 + 4 + 4 + 50 = 138.
    const QSizeF date = dateOnlyField_->preferredSizeWithAvailableWidth(width);
    const QSizeF label = preferredSizeForLabelView(separatorLabel_, width);
    const QSizeF time = timeOnlyField_->preferredSizeForWidth(width);
    return QSizeF(date.width() + label.width() + 2 * gap_ + time.width(),
                  std::max({0.0, date.height(), label.height(), time.height()}));
}

void BVMacDateAndTimeField::applyLayout()
{
    const double w = frame().width();
    const double h = frame().height();
    backgroundField_->setFrame(QRectF(0, 0, w, h));

    QSizeF date = dateOnlyField_->preferredSizeWithAvailableWidth(w);
    const QSizeF label = preferredSizeForLabelView(separatorLabel_, w);
    QSizeF time = timeOnlyField_->preferredSizeForWidth(w);
    // With a width of 200 and parts of 80, 4 and 50 at gap 2, 62 is spare: the day gets
    // floor(43.4) = 43 and the time 19. The day then covers 0 to 123, the separator starts at 125,
    // and the time covers 131 to 200. Rounding down can leave less than a point free at the right.
    // With nothing to spare, the parts keep their preferred widths and may run past the right
    // edge.
    const double spare = w - date.width() - label.width() - 2 * gap_ - time.width();
    if (spare > 0) {
        const double toDate = std::floor(0.7 * spare);
        date.rwidth() += toDate;
        time.rwidth() += std::floor(spare - toDate);
    }
    double x = 0;
    // Half points are rounded up, which moves a part down: a height of 17 in 22 starts at 3, not
    // 2.5.
    dateOnlyField_->setFrame(QRectF(x, std::ceil((h - date.height()) / 2), date.width(),
                                    date.height()));
    x += date.width() + gap_;
    separatorLabel_->setFrame(QRectF(x, std::ceil((h - label.height()) / 2), label.width(),
                                     label.height()));
    x += label.width() + gap_;
    timeOnlyField_->setFrame(QRectF(x, std::ceil((h - time.height()) / 2), time.width(),
                                    time.height()));
}

void BVMacDateAndTimeField::updateDateValueAndSendActionIfChanged()
{
    const std::optional<EXDateOnly> day = dateOnlyField_->dateOnlyValue();
    const std::optional<EXTimeOnly> time = timeOnlyField_->timeOnlyValue();
    if (day.has_value() != time.has_value())
        return; // waits for the other part
    // Past the check above, a day means there is a time as well; without a day both are empty and
    // the moment is none.
    const QDateTime moment = day ? calendar_.dateForDateOnly(day, time) : QDateTime();
    // Two invalid moments count as equal here however they came about, so leaving an empty field
    // empty sends nothing.
    if (moment == dateValue_ || (!moment.isValid() && !dateValue_.isValid()))
        return;
    // The moment is stored before the action goes out, so the receiver reads the new value from
    // dateValue(), and a nested call with the same moment stops at the comparison. It is stored
    // even without a target; a destroyed target reads as null.
    dateValue_ = moment;
    if (target_ && action_) {
        platform::log(QStringLiteral("### DATE&TIME CHANGED: ") + describe(moment));
        platform::sendAction(action_, target_, this);
    }
}

void BVMacDateAndTimeField::handleDateOnlyFieldValueChangedAction(QObject*)
{
    updateDateValueAndSendActionIfChanged();
}

void BVMacDateAndTimeField::handleTimeOnlyFieldValueChangedAction(QObject*)
{
    updateDateValueAndSendActionIfChanged();
}

void BVMacDateAndTimeField::dateOnlyFieldDidGetFocus(BVMacDateOnlyField*)
{
    backgroundField_->setShowManualFocusRing(true);
}

void BVMacDateAndTimeField::timeOnlyFieldDidGetFocus(BVMacTimeOnlyField*)
{
    backgroundField_->setShowManualFocusRing(true);
}

void BVMacDateAndTimeField::dateOnlyFieldDidLooseFocus(BVMacDateOnlyField*)
{
    backgroundField_->setShowManualFocusRing(false);
    // The text is tested, not the part's value, because the part has not read its new text yet. A
    // time already entered is kept; a day typed at 14:05 with no time gets 14:05. The moment
    // itself is joined later, when editing ends.
    if (dateOnlyField_->stringValue().isEmpty())
        timeOnlyField_->setTimeOnlyValue(std::nullopt);
    else if (!timeOnlyField_->timeOnlyValue())
        timeOnlyField_->setTimeOnlyValue(calendar_.timeOnlyForNow());
}

void BVMacDateAndTimeField::timeOnlyFieldDidLooseFocus(BVMacTimeOnlyField*)
{
    backgroundField_->setShowManualFocusRing(false);
    // There is no opposite case: a time left without a day gets no day filled in, and the
    // composite keeps its stored moment until one is entered.
    if (timeOnlyField_->stringValue().isEmpty())
        dateOnlyField_->setDateOnlyValue(std::nullopt);
}

bool BVMacDateAndTimeField::doCommandBySelector(platform::TextField* field, const QString& command)
{
    platform::Window* w = window();
    if (!w)
        return false;
    // The target is the composite's own neighbour, not the date part's. Tab here and Shift-Tab in
    // the time part return false and keep their usual effect.
    if (field == dateOnlyField_ && command == QLatin1String("insertBacktab:")) {
        w->makeFirstResponder(previousValidKeyView());
        return true;
    }
    if (field == timeOnlyField_ && command == QLatin1String("insertTab:")) {
        w->makeFirstResponder(nextValidKeyView());
        return true;
    }
    return false;
}

void BVMacDateAndTimeField::controlTextDidEndEditing(platform::TextField*)
{
    // Runs for either part. If the part's action has already stored the new moment, the comparison
    // ends it here without a second action.
    updateDateValueAndSendActionIfChanged();
}
