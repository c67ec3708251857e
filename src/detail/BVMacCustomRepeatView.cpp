/*
 * Edits a repeat rule by moving it between member values and controls in two directions.
 * reconfigureSubviews writes the interval and occurrences into the controls and fits labels and
 * grid to the frequency, while updateValues reads the controls back. The setters only store, so
 * reloadValues has to follow them before the editor shows the rule. A change of frequency reads
 * the controls, remembers the result under the old frequency, switches, and writes the controls
 * again. Cancel and OK, from a button or the keyboard, also read the controls first, because the
 * delegate takes the values from the view.
 */
#include "detail/BVMacCustomRepeatView.h"

#include "platform/Font.h"
#include "platform/KeyMap.h"
#include "platform/Menu.h"
#include "values/EXCalendar.h"
#include "values/EXLocalizable.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <charconv>
#include <cmath>

namespace {

// Halves away from zero.
double nearest(double value)
{
    return std::round(value);
}

QString withColon(const QString& key)
{
    return EXLocalizable::localize(key) + u':';
}

QColor grey(int level)
{
    return QColor(level, level, level);
}

} // namespace

BVMacCustomRepeatView::BVMacCustomRepeatView(const QRectF& frame)
    : platform::View(frame)
{
    frequencyLabel_ = makeLabel();
    frequencyLabel_->setStringValue(withColon(QStringLiteral("RepeatFrequency")));
    addSubview(frequencyLabel_);

    frequencyChooser_ = new BVMacPopUpButton(QRectF(), false);
    auto menu = std::make_shared<platform::Menu>();
    const char* const keys[] = {"RepeatDaily", "RepeatWeekly", "RepeatMonthly", "RepeatYearly"};
    // The tags have to equal the frequency numbers, and the items have to stay in that order:
    // repeatFrequencyItemSelected takes the frequency from the tag, while reloadValues uses the
    // frequency as an index into the items. Monthly, for example, is tag 2 and index 2.
    for (int64_t tag = 0; tag < 4; ++tag) {
        auto item = std::make_shared<platform::MenuItem>(
            EXLocalizable::localize(QLatin1String(keys[tag])));
        item->setTag(tag);
        item->setTarget(this);
        item->setAction(platform::action(&BVMacCustomRepeatView::repeatFrequencyItemSelected));
        menu->addItem(item);
    }
    frequencyChooser_->setMenu(menu);
    addSubview(frequencyChooser_);

    intervalLabel_ = makeLabel();
    addSubview(intervalLabel_);
    intervalField_ = new platform::TextField();
    intervalField_->setFont(platform::Font::systemFont(11));
    intervalField_->setBordered(true);
    intervalField_->setDrawsBackground(true);
    // As the field's delegate, the view gets Return and Escape through doCommandBySelector while
    // the interval is being typed.
    intervalField_->setDelegate(this);
    addSubview(intervalField_);
    intervalPostLabel_ = makeLabel();
    addSubview(intervalPostLabel_);

    occurrencesChooser_ = new BVMacBitmaskChooser();
    addSubview(occurrencesChooser_);

    cancelButton_ = new platform::Button();
    cancelButton_->setTitle(EXLocalizable::localize(QStringLiteral("Cancel")));
    cancelButton_->setTarget(this);
    cancelButton_->setAction(platform::action(&BVMacCustomRepeatView::cancelButtonPressed));
    addSubview(cancelButton_);
    okButton_ = new platform::Button();
    okButton_->setTitle(EXLocalizable::localize(QStringLiteral("OK")));
    okButton_->setTarget(this);
    okButton_->setAction(platform::action(&BVMacCustomRepeatView::okButtonPressed));
    addSubview(okButton_);

    // The two controls name each other as next key view, so the keyboard goes round between the
    // interval and the pop-up.
    intervalField_->setNextKeyView(frequencyChooser_);
    frequencyChooser_->setNextKeyView(intervalField_);
    // All values are still 0 here, so this sets up the daily form with the grid hidden;
    // reloadValues later puts in the real rule.
    reconfigureSubviews();
}

platform::TextField* BVMacCustomRepeatView::makeLabel()
{
    auto* label = new platform::TextField();
    label->setDrawsBackground(false);
    label->setBordered(false);
    // layoutSubviews measures the label texts with this same font; changing it in one place only
    // would make the frames too narrow or too wide.
    label->setFont(platform::Font::boldSystemFont(11));
    label->setTextColor(QColor::fromRgbF(0.2, 0.2, 0.2));
    label->setEditable(false);
    label->setSelectable(false);
    label->setAlignment(platform::TextField::Alignment::Left);
    label->setLineBreakMode(platform::TextField::LineBreakMode::TruncatingTail);
    return label;
}

int64_t BVMacCustomRepeatView::integerValueOfText(const QString& text)
{
    // The byte array has to outlive the parsing, since begin and end point into it. A character
    // outside Latin-1 becomes a question mark, which ends the number.
    const QByteArray bytes = text.trimmed().toLatin1();
    const char* begin = bytes.constData();
    const char* end = begin + bytes.size();
    // std::from_chars accepts a minus sign but no plus sign, so a plus is stepped over by hand.
    if (begin != end && *begin == '+')
        ++begin;
    int64_t value = 0;
    // Parsing stops at the first character that is no digit, and the rest is ignored: "3 weeks"
    // gives 3 and "-4" gives -4. Empty text and overflow both set an error code and give 0.
    const auto result = std::from_chars(begin, end, value);
    return result.ec == std::errc() ? value : 0;
}

int64_t BVMacCustomRepeatView::bitmaskValueForOccurrences() const
{
    // The conversion depends on the frequency, so repeatOccurrences_ and repeatFrequency_ have to
    // belong together when this is called.
    return BVCustomRepeatFactory::bitmaskForRepeatOccurrences(
        repeatOccurrences_, repeatFrequency_, EXCalendar::currentCalendar());
}

int64_t BVMacCustomRepeatView::repeatOccurrencesFromBitmaskValue(int64_t bitmask) const
{
    return BVCustomRepeatFactory::repeatOccurrencesFromBitmask(bitmask, repeatFrequency_,
                                                               EXCalendar::currentCalendar());
}

void BVMacCustomRepeatView::reloadValues()
{
    const auto& items = frequencyChooser_->menu()->items();
    // A frequency without a menu item leaves the pop-up's selection as it was, and
    // reconfigureSubviews then shows the daily form.
    if (repeatFrequency_ >= 0 && repeatFrequency_ < items.size())
        frequencyChooser_->selectItem(items.at(repeatFrequency_));
    intervalField_->setStringValue(QString::number(repeatInterval_));
    occurrencesChooser_->setBitmaskValue(bitmaskValueForOccurrences());
    // The 0 is replaced before the defaults are set, so they are built from an interval of 1. The
    // field, which got "0" above, is written again by reconfigureSubviews.
    if (repeatInterval_ == 0)
        repeatInterval_ = 1;
    setDefaultsPerFrequencyForDate();
    reconfigureSubviews();
}

void BVMacCustomRepeatView::setDefaultsPerFrequencyForDate()
{
    perFrequency_.resetPerFrequencyDefaultsForDate(defaultDate_, repeatFrequency_,
                                                   repeatInterval_, repeatOccurrences_,
                                                   EXCalendar::currentCalendar());
}

void BVMacCustomRepeatView::reconfigureSubviews()
{
    // This overwrites whatever is in the field and the grid. Input not yet read by updateValues is
    // lost, so callers that want to keep it call that first.
    intervalField_->setStringValue(QString::number(repeatInterval_));
    occurrencesChooser_->setBitmaskValue(bitmaskValueForOccurrences());
    const EXCalendar calendar = EXCalendar::currentCalendar();
    switch (repeatFrequency_) {
    // Seven days in seven columns make a single row.
    case BVCustomRepeatFactory::Weekly:
        intervalLabel_->setStringValue(EXLocalizable::localize(QStringLiteral("RepeatEveryWeekPre")));
        intervalPostLabel_->setStringValue(withColon(QStringLiteral("RepeatEveryWeekPost")));
        occurrencesChooser_->setNumberOfBits(7);
        occurrencesChooser_->setNumberOfColumns(7);
        occurrencesChooser_->setBitLabels(BVCustomRepeatFactory::bitLabelsForWeekOfCalendar(calendar));
        occurrencesChooser_->setHidden(false);
        break;
    case BVCustomRepeatFactory::Monthly:
        intervalLabel_->setStringValue(
            EXLocalizable::localize(QStringLiteral("RepeatEveryMonthPre")));
        intervalPostLabel_->setStringValue(withColon(QStringLiteral("RepeatEveryMonthPost")));
        // The grid has 31 days whatever the month, in five rows of seven columns with three days
        // in the last.
        occurrencesChooser_->setNumberOfBits(31);
        occurrencesChooser_->setNumberOfColumns(7);
        occurrencesChooser_->setBitLabels(
            BVCustomRepeatFactory::bitLabelsForMonthOfCalendar(calendar));
        occurrencesChooser_->setHidden(false);
        break;
    case BVCustomRepeatFactory::Yearly:
        intervalLabel_->setStringValue(EXLocalizable::localize(QStringLiteral("RepeatEveryYearPre")));
        intervalPostLabel_->setStringValue(withColon(QStringLiteral("RepeatEveryYearPost")));
        // Twelve months in four columns make three rows.
        occurrencesChooser_->setNumberOfBits(12);
        occurrencesChooser_->setNumberOfColumns(4);
        occurrencesChooser_->setBitLabels(BVCustomRepeatFactory::bitLabelsForYearOfCalendar(calendar));
        occurrencesChooser_->setHidden(false);
        break;
    // Daily and any unknown frequency come here. The label after the interval has no colon, since
    // no grid follows it.
    default:
        intervalLabel_->setStringValue(EXLocalizable::localize(QStringLiteral("RepeatEveryDayPre")));
        intervalPostLabel_->setStringValue(
            EXLocalizable::localize(QStringLiteral("RepeatEveryDayPost")));
        occurrencesChooser_->setHidden(true);
        break;
    }
    // The new label texts have other widths, and the interval field stands right after the first
    // label, so the layout has to be done again.
    layoutSubviews();
    setNeedsDisplay();
}

void BVMacCustomRepeatView::updateValues()
{
    repeatInterval_ = integerValueOfText(intervalField_->stringValue());
    // This catches 0 from unreadable text as well as negative numbers: "abc" and "-4" both become
    // 1, and the field is corrected to match.
    if (repeatInterval_ <= 1) {
        repeatInterval_ = 1;
        intervalField_->setStringValue(QStringLiteral("1"));
    }
    // The mask is decoded with repeatFrequency_, which therefore still has to be the frequency the
    // grid was set up for.
    repeatOccurrences_ = repeatOccurrencesFromBitmaskValue(occurrencesChooser_->bitmaskValue());
}

void BVMacCustomRepeatView::repeatFrequencyItemSelected(QObject* sender)
{
    auto* item = dynamic_cast<platform::MenuItem*>(sender);
    if (!item)
        return;
    // The controls are read while repeatFrequency_ is still the old frequency; after the switch
    // the old grid's mask would be decoded as the new one's. With weekly every 2 on screen,
    // picking monthly first files the 2 under weekly, then loads monthly's own interval.
    updateValues();
    // Daily keeps only its interval; the occurrences being edited stay as they are.
    perFrequency_.updateWithFrequency(repeatFrequency_, repeatInterval_, repeatOccurrences_);
    repeatFrequency_ = item->tag();
    repeatInterval_ = perFrequency_.intervalForFrequency(repeatFrequency_);
    if (repeatFrequency_ != BVCustomRepeatFactory::Daily)
        repeatOccurrences_ = perFrequency_.occurrencesForFrequency(repeatFrequency_);
    reconfigureSubviews();
}

void BVMacCustomRepeatView::cancelButtonPressed(QObject*)
{
    // Cancel reads the controls too, so the view holds the last input when the delegate is told.
    // Dropping it is left to the delegate.
    updateValues();
    if (delegate_)
        delegate_->customRepeatViewDidCancelRepeat(this);
}

void BVMacCustomRepeatView::okButtonPressed(QObject*)
{
    // The delegate copies the values from this view, so they have to be current before the call.
    // Nothing here uses the view afterwards, as the call may close the editor.
    updateValues();
    if (delegate_)
        delegate_->customRepeatViewDidChooseRepeat(this);
}

void BVMacCustomRepeatView::setFrameSize(const QSizeF& size)
{
    platform::View::setFrameSize(size);
    layoutSubviews();
}

void BVMacCustomRepeatView::layoutSubviews()
{
    const double w = frame().width();
    const double h = frame().height();
    // The width left after three margins of 8 is halved: for a width of 240, (240 - 24) / 2 = 108.
    // Cancel then covers 8 to 116 and OK 124 to 232.
    const double hw = nearest((w - 24) / 2);
    const QFontMetricsF labels(platform::Font::boldSystemFont(11));

    const QString frequency = frequencyLabel_->stringValue();
    const double lw = labels.horizontalAdvance(frequency);
    const double lh = labels.height();
    frequencyLabel_->setFrame(QRectF(8, 6 + nearest((20 - lh) / 2), lw + 4, lh));
    // The pop-up is 8 wider than a button and ends at the same right margin: at a width of 240 it
    // runs from 116 to 232.
    frequencyChooser_->setFrame(QRectF(w - 16 - hw, 6, hw + 8, 20));

    const double iw = labels.horizontalAdvance(intervalLabel_->stringValue());
    const double ih = labels.height();
    const double labelTop = 42 + nearest((20 - ih) / 2);
    // The row is placed from left to right by the first label's text width. With a text 50 wide
    // the field covers 66 to 94 and the second label starts at 98, taking what is left up to the
    // right margin, or nothing if the text is too long.
    intervalLabel_->setFrame(QRectF(8, labelTop, iw + 4, 20));
    intervalField_->setFrame(QRectF(iw + 16, 42, 28, 20));
    intervalPostLabel_->setFrame(QRectF(iw + 48, labelTop, std::max(0.0, w - 8 - (iw + 48)), 20));

    // The 110 is the 70 above the grid, a gap of 8 and the 32 the buttons take at the bottom. A
    // height of 240 leaves 130, so the grid ends at 200 and the buttons start at 208; a small
    // frame gives 0, not a negative height.
    const double gridHeight = std::max(0.0, h - 110);
    // The grid takes the width that suits its height, at most the width between the margins, and
    // is centred. At 240 wide, a preferred width of 180 puts it at 8 + (224 - 180) / 2 = 30.
    const double g = std::min(w - 16, occurrencesChooser_->preferredWidthForHeight(gridHeight));
    occurrencesChooser_->setFrame(
        QRectF(8 + nearest((w - 16 - g) / 2), 70, std::max(0.0, g), gridHeight));

    cancelButton_->setFrame(QRectF(8, h - 32, hw, 22));
    okButton_->setFrame(QRectF(w - 8 - hw, h - 32, hw, 22));
}

void BVMacCustomRepeatView::drawRect(QPainter& painter, const QRectF&)
{
    const double w = frame().width();
    // Saving and restoring keeps the rounded clip and the render hint from affecting later drawing
    // with this painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath rounded;
    rounded.addRoundedRect(bounds(), 4, 4);
    painter.setClipPath(rounded);
    painter.fillRect(bounds(), backgroundColor());
    // Lighter at the top, as the header of a popover.
    QLinearGradient header(QPointF(0, 0), QPointF(0, 34));
    header.setColorAt(0, grey(239));
    header.setColorAt(1, grey(216));
    painter.fillRect(QRectF(0, 0, w, 34), header);
    // Without antialiasing the one-point lines stay sharp. They are drawn after the gradient,
    // which would otherwise cover them; the clip still rounds the corners.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(QRectF(0, 0, w, 1), grey(244));
    painter.fillRect(QRectF(0, 32, w, 1), grey(203));
    painter.fillRect(QRectF(0, 33, w, 1), grey(246));
    painter.restore();
}

void BVMacCustomRepeatView::keyDown(const platform::Event& event)
{
    // Handles keys that reach the view itself; those typed into the interval field come as
    // commands to doCommandBySelector, so both have to agree. Other keys go on to the base class.
    switch (event.keyCode()) {
    case platform::KeyCode::Return:
    case platform::KeyCode::KeypadEnter: okButtonPressed(); return;
    case platform::KeyCode::Escape: cancelButtonPressed(); return;
    default: platform::View::keyDown(event);
    }
}

bool BVMacCustomRepeatView::doCommandBySelector(platform::TextField*, const QString& command)
{
    // True tells the field that the command has been dealt with; any other command is left to the
    // field.
    if (command == QLatin1String("insertNewline:")) {
        okButtonPressed();
        return true;
    }
    if (command == QLatin1String("cancelOperation:")) {
        cancelButtonPressed();
        return true;
    }
    return false;
}
