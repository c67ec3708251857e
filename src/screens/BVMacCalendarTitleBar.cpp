// BVMacCalendarTitleBar: buttons laid out from the right edge and the weekday captions.
#include "screens/BVMacCalendarTitleBar.h"

#include "screens/BVMacCalendarTitleBarDelegate.h"

#include "platform/Font.h"
#include "platform/Image.h"
#include "platform/TargetAction.h"
#include "toolkit/BVMacColor.h"
#include "toolkit/BVMacCustomButton.h"
#include "values/EXCalendar.h"
#include "values/EXDateFactory.h"
#include "values/EXLocalizable.h"

#include <QPainter>

#include <unicode/unistr.h>

#include <cmath>

namespace {

// Upper case by the rules of the calendar's locale (a German ß becomes SS).
QString upperCased(const QString& text, const icu::Locale& locale)
{
    // QString and ICU both store UTF-16, so the text is passed across without conversion.
    // Upper-casing may change the length, which is why the result is built from the length of the
    // converted string and not from that of the input.
    icu::UnicodeString unicode(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
    unicode.toUpper(locale);
    return QString(reinterpret_cast<const QChar*>(unicode.getBuffer()), unicode.length());
}

// The constructor picks these by position: 0 for previous, 1 for Today, 2 for next. makeButton
// also loads each name with the pressed suffix, so a new entry needs both images.
const char* const kButtonSkins[] = {"combo-button-left", "combo-button-center",
                                     "combo-button-right"};
const char* const kArrows[] = {"arrow-left", "arrow-right"};

QString pressedSkin(const QString& skin)
{
    return skin + QStringLiteral("-pressed");
}

} // namespace

// Built from the same arrays and suffix the constructor uses, so the list follows any change to
// them: three skins in two states and two arrows make eight names.
QStringList BVMacCalendarTitleBar::imageNames()
{
    QStringList names;
    for (const char* skin : kButtonSkins)
        names << QLatin1String(skin) << pressedSkin(QLatin1String(skin));
    for (const char* arrow : kArrows)
        names << QLatin1String(arrow);
    return names;
}

// The button members are initialised by calls to makeButton, which adds each button to this view.
// The base class is complete by then, but members declared after the buttons, such as
// sectionTitleViews_, are not, so makeButton must not touch them.
BVMacCalendarTitleBar::BVMacCalendarTitleBar(const QRectF& frame)
    : BVMacTitleBar(frame),
      previousButton_(makeButton(kButtonSkins[0], &BVMacCalendarTitleBar::previousButtonPressed)),
      todayButton_(makeButton(kButtonSkins[1], &BVMacCalendarTitleBar::todayButtonPressed)),
      nextButton_(makeButton(kButtonSkins[2], &BVMacCalendarTitleBar::nextButtonPressed))
{
    previousButton_->setImage(platform::Image::named(QLatin1String(kArrows[0])));
    nextButton_->setImage(platform::Image::named(QLatin1String(kArrows[1])));
    todayButton_->setTitle(EXLocalizable::localize(QStringLiteral("Today")));
    todayButton_->titleLabel()->setFont(platform::Font::systemFont(13));
    todayButton_->titleLabel()->setTextColor(BVMacColorNamed(QStringLiteral("TintDefault")));
    // The seven captions start without text or frame; applyLayout fills them in once the column
    // width and the start date are known, and it indexes this list from 0 to 6.
    for (int i = 0; i < 7; ++i) {
        platform::TextField* label = createLabelViewMultiline(false);
        label->setAlignment(platform::TextField::Alignment::Center);
        label->setTextColor(BVMacColorNamed(QStringLiteral("TasksHeaderTitle")));
        label->setFont(platform::Font::systemFont(12));
        sectionTitleViews_.append(label);
        addSubview(label);
    }
}

BVMacCustomButton* BVMacCalendarTitleBar::makeButton(const char* skin,
                                                     void (BVMacCalendarTitleBar::*pressed)(QObject*))
{
    auto* button = new BVMacCustomButton();
    button->setCustomImage(platform::Image::named(QLatin1String(skin)));
    button->setCustomSelectedImage(platform::Image::named(pressedSkin(QLatin1String(skin))));
    button->setTarget(this);
    button->setAction(platform::action(pressed));
    addSubview(button);
    return button;
}

// Places the controls from the right edge inwards, then the captions. BVMacCalendarView calls this
// after its own layout, so a new section width or start date shows up at the next pass and not in
// the setter.
void BVMacCalendarTitleBar::applyLayout()
{
    const double w = frame().width();
    const double h = frame().height();
    // Centres the 26-point controls between the top inset and the title height: with an inset of 0
    // and a title height of 50, y is 12.
    const double y = std::round(top() + (titleHeight() - top() - 26) / 2);
    // Each offset is the distance from the right inset to a control's left edge. The three month
    // buttons touch: 135 for next, 135 + 80 = 215 for Today, 215 + 31 = 246 for previous. A gap of
    // 24 separates next from the filter. Changing one width means changing the offsets to its
    // left.
    filterButton()->setFrame(QRectF(w - right() - 80, y, 80, 26));
    nextButton_->setFrame(QRectF(w - right() - 135, y, 31, 26));
    todayButton_->setFrame(QRectF(w - right() - 215, y, 80, 26));
    previousButton_->setFrame(QRectF(w - right() - 246, y, 31, 26));
    // The title starts at 22 and ends where the previous button begins, since 22 + 246 = 268. In a
    // narrow bar the width stops at 0 instead of turning negative.
    titleView()->setFrame(QRectF(22, std::round(top() + (titleHeight() - top() - 28) / 2),
                                 std::max(0.0, w - right() - 268), 28));
    if (sectionWidth_ > 0 && startDate_.isValid()) {
        const EXCalendar calendar = EXCalendar::currentCalendar();
        for (int i = 0; i < 7; ++i) {
            const QDateTime day = EXDateFactory::dateByAddingDays(calendar, i, startDate_);
            platform::TextField* label = sectionTitleViews_[i];
            label->setStringValue(upperCased(
                calendar.stringFromDate(day, QStringLiteral("EEEE")), calendar.locale()));
            label->setFrame(QRectF(i * sectionWidth_, h - 24, sectionWidth_, 48));
        }
    }
    setNeedsDisplay();
}

void BVMacCalendarTitleBar::drawRect(QPainter& painter, const QRectF&)
{
    const QRectF bounds(QPointF(0, 0), frame().size());
    painter.fillRect(bounds, Qt::white);
    // Written as a negation so that a NaN width also returns here. Until the grid has supplied a
    // width, the bar is plain white.
    if (!(sectionWidth_ > 0))
        return;
    const QColor line = BVMacColorNamed(QStringLiteral("TasksAccessoryLine"));
    const double y = bounds.height() - 1;
    for (int i = 0; i < 6; ++i)
        painter.fillRect(QRectF(i * sectionWidth_, y, sectionWidth_, 1), line);
    // The last segment runs to the bar's edge and takes up the rounding of the columns: at a width
    // of 1000 and columns of 143, six segments cover 858 and this one covers 142.
    painter.fillRect(QRectF(6 * sectionWidth_, y, bounds.width() - 6 * sectionWidth_, 1), line);
}

void BVMacCalendarTitleBar::previousButtonPressed(QObject*)
{
    // The cast gives null both for a missing delegate and for one without the calendar interface,
    // so the press is then ignored. The other two handlers work the same way.
    if (auto* d = dynamic_cast<BVMacCalendarTitleBarDelegate*>(delegate()))
        d->calendarTitleBarDidSelectPreviousButton(this);
}

void BVMacCalendarTitleBar::todayButtonPressed(QObject*)
{
    if (auto* d = dynamic_cast<BVMacCalendarTitleBarDelegate*>(delegate()))
        d->calendarTitleBarDidSelectTodayButton(this);
}

void BVMacCalendarTitleBar::nextButtonPressed(QObject*)
{
    if (auto* d = dynamic_cast<BVMacCalendarTitleBarDelegate*>(delegate()))
        d->calendarTitleBarDidSelectNextButton(this);
}
