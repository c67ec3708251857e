// The month calendars: which day a click chooses, how the month moves, what is drawn (marks,
// weekend shading), the controllers' popovers, and the date fields with the real calendars. The
// clock is Wednesday 21 October 2026 in Berlin.
#include "gui/MouseEvents.h"

#include "detail/BVMacCalendarChoosers.h"
#include "detail/BVMacDateChooser.h"
#include "detail/BVMacDateChooserController.h"
#include "detail/BVMacDateOnlyChooser.h"
#include "detail/BVMacDateOnlyChooserController.h"
#include "platform/Window.h"
#include "toolkit/BVMacDateField.h"
#include "toolkit/BVMacDateOnlyField.h"

#include "PinnedNow.h"
#include "ZoneAndLocale.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace {

// The result depends on the local zone in force at the call. In Berlin, 8:00 on 21 October is
// 06:00 UTC, while 8:00 on 4 November is 07:00 UTC, because summer time ends on 25 October 2026.
// Expected values therefore have to go through here and not through a fixed offset.
QDateTime at8(const QDate& day)
{
    return QDateTime(day, QTime(8, 0), Qt::LocalTime).toUTC();
}

// Computed while the program's globals are initialised, so the zone has to be right before the
// first test runs. 15:00 in Berlin's summer time is 13:00 UTC. As it is not 8:00, a value a
// chooser left alone differs from one it set for the same day.
const QDateTime Now = QDateTime(QDate(2026, 10, 21), QTime(15, 0), Qt::LocalTime).toUTC();

// One delegate for both kinds of chooser, so that the same click can be sent to each and the two
// answers compared.
class Picks : public BVMacDateChooserDelegate, public BVMacDateOnlyChooserDelegate {
public:
    void didChooseDate(BVMacDateChooser*, const QDateTime& date) override { dates.append(date); }
    void didChooseDateOnly(BVMacDateOnlyChooser*, const std::optional<EXDateOnly>& day) override
    {
        days.append(day);
    }
    QList<QDateTime> dates;
    QList<std::optional<EXDateOnly>> days;
};

// The static counter is shared by the tests of this file. Each click is stamped 10000 after the
// one before, which keeps two quick clicks in a row from looking close together in time.
void click(platform::View* view, const QPointF& point)
{
    static uint64_t timestamp = 0;
    sendClick(view, point, timestamp += 10000);
}

// grab() paints the view into a pixmap without showing it, so a chooser can be checked without a
// window. The pixel positions used below equal the view's points only at a device pixel ratio of
// 1.
QImage rendered(platform::View* view)
{
    return view->grab().toImage();
}

// Counts exact matches only: pixels blended at an edge or covered by a digit do not count.
int countOf(const QImage& image, const QColor& color)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixelColor(x, y) == color;
    return count;
}

const QColor SelectedMark(27, 120, 203);
const QColor TodayMark(226, 231, 233);
const QColor WeekendHeader(230, 233, 235);
const QColor Band(242, 244, 245);

// Picks and closings go into one list, so a comparison with it checks their order too. The date is
// read from the controller during the call, so the controller must hold the new value before it
// tells its delegate.
class Dates : public BVMacDateChooserControllerDelegate {
public:
    void dateChooserControllerDidChooseDate(BVDateChooserPopover* c) override
    {
        log.append(QStringLiteral("chose ") + c->dateValue().toString(Qt::ISODate));
    }
    void dateChooserControllerDidClose(BVDateChooserPopover*) override
    {
        log.append(QStringLiteral("closed"));
    }
    QStringList log;
};

class Days : public BVMacDateOnlyChooserControllerDelegate {
public:
    void dateOnlyChooserControllerDidChooseDateOnly(BVMacDateOnlyChooserController* c) override
    {
        log.append(QStringLiteral("chose %1").arg(c->dateOnlyValue()->day()));
    }
    void dateOnlyChooserControllerDidClose(BVMacDateOnlyChooserController*) override
    {
        log.append(QStringLiteral("closed"));
    }
    QStringList log;
};

} // namespace

// October 2026 starts on a Thursday: in en_US the first row begins on Sunday 27 September.
TEST(MonthChooser, AClickChoosesTheDayUnderItOnlyInsideTheDays)
{
    const PinnedNow now(Now);
    // The days begin right of x = 22 and at y = 55, in cells 22 wide and 20 high. (44, 75) gives
    // column (44 - 22) / 22 = 1 and row (75 - 55) / 20 = 1, eight days after 27 September: 5
    // October. Seven columns end at 176 and six rows at 175, so the last points of a 180 by 180
    // view belong to the last column and row: (179.5, 179.5) is cell 41, 7 November.
    const struct {
        QPointF point;
        std::optional<QDate> day;
    } cases[] = {
        {{22, 60}, std::nullopt},           // x = 22 is the week number's column
        {{23, 60}, QDate(2026, 9, 27)},     // a day of the previous month
        {{100, 50}, std::nullopt},          // the initials band
        {{100, 20}, std::nullopt},          // the header
        {{44, 75}, QDate(2026, 10, 5)},     // column 1, row 1
        {{30, 176}, QDate(2026, 11, 1)},    // below the last row's top: the last row
        {{179.5, 179.5}, QDate(2026, 11, 7)},
    };
    for (const auto& c : cases) {
        Picks picks;
        BVMacDateChooser dates(QRectF(0, 0, 180, 180));
        BVMacDateOnlyChooser days(QRectF(0, 0, 180, 180));
        // Only this chooser gets a value. The other has none and shows October 2026 because of the
        // pinned clock, so one table of points serves both.
        dates.setDateValue(Now);
        dates.setDelegate(&picks);
        days.setDelegate(&picks);
        click(&dates, c.point);
        click(&days, c.point);
        if (!c.day) {
            EXPECT_TRUE(picks.dates.isEmpty()) << c.point.x() << "," << c.point.y();
            EXPECT_TRUE(picks.days.isEmpty());
            // Still 15:00: a click that misses the days does not even move the time to 8:00.
            EXPECT_EQ(dates.dateValue(), Now);
            continue;
        }
        // The pick carries 8:00 local time, not the 15:00 of the value before it.
        EXPECT_EQ(picks.dates, QList<QDateTime>{at8(*c.day)});
        EXPECT_EQ(dates.dateValue(), at8(*c.day));
        // Stops here on an empty list, since first() below needs an element.
        ASSERT_EQ(picks.days.size(), 1);
        EXPECT_EQ(picks.days.first(), EXDateOnly(c.day->year(), c.day->month(), c.day->day()));
        EXPECT_EQ(dates.activeMonth(), 10) << "a click does not move the month";
    }
}

TEST(MonthChooser, TheButtonsMoveTheMonthAcrossYearsAndKeepTheValue)
{
    const PinnedNow now(Now);
    BVMacDateOnlyChooser days(QRectF(0, 0, 180, 180));
    days.setDateOnlyValue(EXDateOnly(2027, 1, 15));
    // The point is in the button's own coordinates. From January 2027 one step back must change
    // the year as well.
    click(days.previousButton(), QPointF(15, 10));
    EXPECT_EQ(days.activeYear(), 2026);
    EXPECT_EQ(days.activeMonth(), 12);
    // 1 December 2026 is a Tuesday, so with weeks from Sunday the first row starts two days
    // earlier.
    EXPECT_EQ(days.startDay(), EXDateOnly(2026, 11, 29));
    // From December, the two steps pass January and reach February 2027, while the value stays on
    // 15 January.
    days.nextButtonPressed();
    days.nextButtonPressed();
    EXPECT_EQ(days.activeYear(), 2027);
    EXPECT_EQ(days.activeMonth(), 2);
    EXPECT_EQ(days.dateOnlyValue(), EXDateOnly(2027, 1, 15));

    BVMacDateChooser dates(QRectF(0, 0, 180, 180));
    // A null date stands for no value; the month then comes from the pinned clock.
    dates.setDateValue(QDateTime());
    dates.calculateMonthCalendar();
    EXPECT_EQ(dates.activeMonth(), 10) << "no value shows today's month";
    EXPECT_EQ(dates.startDate(), at8(QDate(2026, 9, 27)));
}

TEST(MonthChooser, DrawsTheMarksAndShadesTheWeekendToTheRightEdge)
{
    const ZoneAndLocale setting("Europe/Berlin", "de_DE"); // weeks start on Monday
    const PinnedNow now(Now);
    BVMacDateChooser dates(QRectF(0, 0, 180, 180));
    dates.setDateValue(at8(QDate(2026, 10, 9))); // a Friday
    QImage image = rendered(&dates);
    // Monday 28 September is the first day: Friday the 9th is row 1, column 4, and today
    // (Wednesday the 21st) row 3, column 2.
    EXPECT_EQ(image.pixelColor(22 + 4 * 22 + 3, 55 + 20 + 3), SelectedMark);
    // x = 69 and y = 118, three points inside the cell's corner. Row 3, column 2 is 23 days after
    // 28 September, which is 21 October.
    EXPECT_EQ(image.pixelColor(22 + 2 * 22 + 3, 55 + 60 + 3), TodayMark);
    EXPECT_EQ(image.pixelColor(30, 40), Band);           // Monday's initial cell
    EXPECT_EQ(image.pixelColor(22 + 5 * 22 + 1, 40), WeekendHeader); // Saturday
    // Sunday's column ends at 22 + 7 * 22 = 176, so x = 179 lies in the spare points beside it,
    // which must be shaded as well.
    EXPECT_EQ(image.pixelColor(179, 40), WeekendHeader); // Sunday, to the right edge
    // In the body the weekend has the shade that the weekdays have in the initials band. y = 178
    // is below the last row, which ends at 175, so the shading runs to the bottom edge.
    EXPECT_EQ(image.pixelColor(179, 178), Band);         // its body
    EXPECT_EQ(image.pixelColor(30, 178), QColor(Qt::white));

    dates.setDateValue(QDateTime());
    image = rendered(&dates);
    EXPECT_EQ(countOf(image, SelectedMark), 0);
    // A lower bound only: a cell has 22 * 20 = 440 pixels, and the digits drawn over the mark take
    // some of them.
    EXPECT_GT(countOf(image, TodayMark), 200);
}

TEST(ChooserController, ShowsOnePopoverTellsOfAPickAndOfEveryClosing)
{
    const PinnedNow now(Now);
    platform::Window window(QSizeF(300, 200));
    auto* anchor = new platform::View(QRectF(20, 20, 100, 22));
    window.contentView()->addSubview(anchor);
    window.show();

    Dates delegate;
    BVMacDateChooserController controller;
    controller.setDelegate(&delegate);
    controller.setDateValue(at8(QDate(2026, 10, 30)));
    controller.showDateChooserPopoverRelativeToRect(anchor->bounds(), anchor);
    platform::PopoverWindow* popover = controller.popover();
    ASSERT_NE(popover, nullptr);
    // Showing again while the popover is open keeps the one there is.
    controller.showDateChooserPopoverRelativeToRect(anchor->bounds(), anchor);
    EXPECT_EQ(controller.popover(), popover);
    EXPECT_TRUE(popover->isTransient());
    auto* chooser = popover->findChild<BVMacDateChooser*>();
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->frame(), QRectF(0, 0, 180, 180));
    EXPECT_EQ(chooser->dateValue(), at8(QDate(2026, 10, 30)));

    // The pick closes the popover, so neither popover nor chooser is used after this line.
    click(chooser, QPointF(30, 60)); // Sunday 27 September
    EXPECT_EQ(delegate.log, QStringList({"chose " + at8(QDate(2026, 9, 27)).toString(Qt::ISODate),
                                         "closed"}));
    EXPECT_EQ(controller.popover(), nullptr);

    // A click outside (another window becomes active) closes it too.
    delegate.log.clear();
    controller.showDateChooserPopoverRelativeToRect(anchor->bounds(), anchor);
    // Lets the events of the showing run before another window becomes active, so that the closing
    // below comes from that change alone.
    QApplication::processEvents();
    QApplication::setActiveWindow(&window);
    QApplication::processEvents();
    EXPECT_EQ(delegate.log, QStringList{"closed"});
    EXPECT_EQ(controller.popover(), nullptr);
}

// The Organize board opens the calendar over the row of a dropped task; when that row is gone
// there is nothing to show it under.
TEST(ChooserController, WithoutAViewInAWindowNothingShowsAndTheDelegateHearsOfTheClosing)
{
    Dates dates;
    BVMacDateChooserController dateController;
    dateController.setDelegate(&dates);
    dateController.showDateChooserPopoverRelativeToRect(QRectF(0, 0, 10, 10), nullptr);
    EXPECT_EQ(dates.log, QStringList{"closed"});
    EXPECT_EQ(dateController.popover(), nullptr);

    Days days;
    BVMacDateOnlyChooserController dayController;
    dayController.setDelegate(&days);
    platform::View outside(QRectF(0, 0, 50, 20));
    // This view exists but is in no window, which counts the same as no view: the delegate still
    // hears of one closing for each attempt.
    dayController.showDateOnlyChooserPopoverRelativeToRect(outside.bounds(), &outside);
    dayController.showDateOnlyChooserPopoverRelativeToRect(QRectF(), nullptr);
    EXPECT_EQ(days.log, QStringList({"closed", "closed"}));
    EXPECT_EQ(dayController.popover(), nullptr);
}

TEST(DateFieldsWithCalendars, APickClosesTheDueDateCalendarAndSendsOnce)
{
    const PinnedNow now(Now);
    // Runs before the field takes the focus, which is when its calendar opens.
    BVMacCalendarChoosers::install();
    platform::Window window(QSizeF(300, 100));
    auto* field = new BVMacDateField(QRectF(10, 10, 200, 22));
    window.contentView()->addSubview(field);
    window.show();
    QStringList sent;
    field->setTarget(field);
    field->setAction([&sent](QObject*, QObject* sender) {
        sent.append(static_cast<BVMacDateField*>(sender)->stringValue());
    });
    field->setDateValue(at8(QDate(2026, 10, 23)));

    ASSERT_TRUE(window.makeFirstResponder(field));
    // The field is told a second time that it has the focus. That must not add another calendar,
    // hence the count of one chooser below.
    field->becomeFirstResponder();
    platform::PopoverWindow* popover = field->dateChooserPopover();
    ASSERT_NE(popover, nullptr);
    EXPECT_FALSE(popover->isTransient());
    EXPECT_EQ(popover->findChildren<BVMacDateChooser*>().size(), 1);
    auto* chooser = popover->findChild<BVMacDateChooser*>();
    // November 2026 starts on a Sunday, so its first row begins with the 1st and column 3 is the
    // 4th.
    click(chooser->nextButton(), QPointF(15, 10));
    click(chooser, QPointF(22 + 3 * 22 + 5, 55 + 5)); // Wednesday 4 November
    EXPECT_EQ(field->dateValue(), at8(QDate(2026, 11, 4)));
    EXPECT_EQ(sent, QStringList{"Nov 4, 2026"});
    EXPECT_EQ(field->dateChooserPopover(), nullptr);
    EXPECT_EQ(window.firstResponder(), field);
    // The pick has already sent the action; leaving the field must not send it again.
    ASSERT_TRUE(window.makeFirstResponder(nullptr));
    EXPECT_EQ(sent.size(), 1);
}

TEST(DateFieldsWithCalendars, APickInTheDateOnlyCalendarOnlySetsTheDay)
{
    const PinnedNow now(Now);
    BVMacCalendarChoosers::install();
    platform::Window window(QSizeF(300, 100));
    auto* field = new BVMacDateOnlyField(QRectF(10, 10, 200, 22));
    window.contentView()->addSubview(field);
    window.show();
    QStringList sent;
    field->setTarget(field);
    field->setAction([&sent](QObject*, QObject* sender) {
        sent.append(static_cast<BVMacDateOnlyField*>(sender)->stringValue());
    });
    ASSERT_TRUE(window.makeFirstResponder(field));
    auto* chooser = field->dateChooserPopover()->findChild<BVMacDateOnlyChooser*>();
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->dateOnlyValue(), std::nullopt);
    // Row 3, column 6 is 27 days after 27 September: 24 October.
    click(chooser, QPointF(22 + 6 * 22 + 5, 55 + 20 * 3 + 5)); // Saturday 24 October
    // Unlike the due date field, this one only takes the day as text. The calendar stays open and
    // nothing is sent until the field loses the focus, which then does both.
    EXPECT_EQ(field->stringValue(), QStringLiteral("saturday"));
    EXPECT_NE(field->dateChooserPopover(), nullptr);
    EXPECT_TRUE(sent.isEmpty());
    ASSERT_TRUE(window.makeFirstResponder(nullptr));
    EXPECT_EQ(sent, QStringList{"saturday"});
    // The word is resolved against the pinned Wednesday, so it means the Saturday three days
    // later.
    EXPECT_EQ(field->dateOnlyValue(), EXDateOnly(2026, 10, 24));
    EXPECT_EQ(field->dateChooserPopover(), nullptr);
}
