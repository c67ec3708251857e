/*
 * Turns typed text into a reminder time and draws an icon beside it. When an action is sent, the
 * text is parsed by EXTimeParser, merged into the date part if there is one, stored, and written
 * back in the short style before the base class passes the action on. The value is thus rebuilt
 * from the text at each action, so the date part has to be set before the action for the time to
 * land on the right day.
 */
#include "detail/BVMacTimeField.h"

#include "core/Log.h"
#include "platform/ImageIdentity.h"
#include "values/EXCalendar.h"
#include "values/EXDateFactory.h"
#include "values/EXTimeParser.h"

namespace {

constexpr double kIconLeft = 3;
constexpr double kIconGap = 3;

} // namespace

BVMacTimeField::BVMacTimeField(const QRectF& frame)
    : BVMacTextField(frame)
{
    setBordered(true);
    setDrawsBackground(true);
    setBackgroundColor(Qt::white);
    setLineBreakMode(LineBreakMode::TruncatingTail);
    setIconImage(platform::Image::named(QStringLiteral("icon-reminder")));
}

QDateTime BVMacTimeField::timeFromCommand(const QString& text)
{
    return EXTimeParser::timeFromCommand(text);
}

QDateTime BVMacTimeField::timeFromString(const QString& text)
{
    return EXTimeParser::timeFromString(text);
}

void BVMacTimeField::setTimeValue(const QDateTime& value)
{
    // Every invalid date is stored as the same default one, so validity is the only test for
    // having a value.
    timeValue_ = value.isValid() ? value : QDateTime();
    setStringValue(timeValue_.isValid() ? EXTimeParser::stringFromTime(timeValue_)
                                        : QLatin1String(""));
}

void BVMacTimeField::setIconImage(const platform::Image& image)
{
    if (platform::isSameImage(iconImage_, image))
        return;
    iconImage_ = image;
    setNeedsDisplay();
}

bool BVMacTimeField::sendAction()
{
    const QString text = stringValue();
    QDateTime value;
    // Blank text leaves the value invalid, which clears the reminder. "2:30 pm" with a date part
    // on 5 March gives 5 March, 14:30; without a date part it stays on the parser's own day.
    if (!text.trimmed().isEmpty()) {
        const QDateTime time = timeFromString(text);
        if (!time.isValid()) {
            // A typo must not erase the reminder set: the field shows it again.
            value = timeValue_;
            refuseTypedText();
        } else {
            value = datePart_.isValid() ? EXDateFactory::mergeDate(
                        datePart_, time, EXCalendar::currentCalendar())
                                        : time;
        }
    }
    // This rewrites the text as well, so it comes before the previous string is updated and before
    // the action goes out; the target then finds value and text in agreement.
    setTimeValue(value);
    // What is reported is the text as shown now.
    if (!previousStringValue().isNull())
        setPreviousStringValue(stringValue());
    return BVMacTextField::sendAction();
}

QRectF BVMacTimeField::textRect() const
{
    QRectF rect = BVMacTextField::textRect();
    // The text moves right by the icon's width plus 4 (3 + 3 - 2): 20 points for an icon 16 wide.
    if (!iconImage_.isNull())
        rect.setLeft(rect.left() + kIconLeft + iconImage_.size().width() + kIconGap - 2);
    return rect;
}

void BVMacTimeField::drawRect(QPainter& painter, const QRectF& dirtyRect)
{
    // The base class paints first, so that its background does not cover the icon.
    BVMacTextField::drawRect(painter, dirtyRect);
    if (iconImage_.isNull())
        return;
    const QSizeF size = iconImage_.size();
    const QRectF area = bounds();
    iconImage_.drawInRect(painter, QRectF(QPointF(area.left() + kIconLeft,
                                                  area.top() + (area.height() - size.height()) / 2),
                                          size));
}

void BVMacTimeField::textDidEndEditing()
{
    platform::log(QStringLiteral("[BVMacTextField textDidEndEditing:]"));
    BVMacTextField::textDidEndEditing();
}
