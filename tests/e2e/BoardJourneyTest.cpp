// A person reschedules tasks on the Organize board and in the Calendar of Brivanta itself: a
// note renamed by a double-click on its title keeps its list; a note dragged from Inbox to Today
// becomes actionable and due today; one dragged into Due opens a calendar beside it, and a click
// on a day dates it; in the Calendar, next month, a task dragged to another day moves there.
#include "SeededTasks.h"

#include "e2e/ApplicationProbe.h"
#include "e2e/HostProgram.h"
#include "e2e/VirtualDisplay.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace ApplicationProbe;

namespace {

// Presses on the note, pulls it to `to` in steps as a hand does, stirs until the board has
// seen the pointer over the place (the drag loop may start after the pointer arrived), and
// lets go.
bool dragNote(const VirtualDisplay& display, HostProgram& app, const QPoint& from,
              const QPoint& to)
{
    const qsizetype seen = app.lines().count(
        QStringLiteral("DRAG: overviewTargetIndexPathForMoveFromRowAtIndexPath"));
    // Below the title, on the note itself.
    return display.dragAndDrop(from + QPoint(0, 18), to, [&](int ms) {
        return app.waitForOccurrence(
            QStringLiteral("DRAG: overviewTargetIndexPathForMoveFromRowAtIndexPath"), seen + 1, ms);
    });
}

QString screenshotPath(const char* name)
{
    return QDir(QStringLiteral(BRIVANTA_TEST_OUTPUT_DIR)).filePath(QString::fromLatin1(name));
}

QProcessEnvironment tracing()
{
    QProcessEnvironment extra = environment();
    extra.insert(QStringLiteral("BRIVANTA_LOG"), QStringLiteral("trace"));
    return extra;
}

} // namespace

TEST(BoardJourney, RescheduleNotesOnTheBoardAndInTheCalendar)
{
    const EXCalendar calendar = EXCalendar::currentCalendar();
    const QDateTime today = EXDateFactory::today(calendar);
    // A day of next month for the Calendar's task, and the 12th of next month for its new day.
    EXDateComponents oneMonth;
    oneMonth.month = 1;
    const EXDateComponents next
        = calendar.components(calendar.dateByAddingComponents(oneMonth, today));
    {
        SeededTasks seed;
        ASSERT_TRUE(seed.isOpen());
        const int64_t home = seed.project(QStringLiteral("Home"));
        ASSERT_TRUE(home);
        ASSERT_TRUE(seed.task(QStringLiteral("Sort the mail"), 0, home));
        ASSERT_TRUE(seed.task(QStringLiteral("Book the flight"), 0, home));
        ASSERT_TRUE(seed.task(QStringLiteral("Fix the bike"), 2, home));
        ASSERT_TRUE(seed.taskOn(QStringLiteral("Call the bank"), home, *next.year, *next.month, 5));
    }
    VirtualDisplay display;
    ASSERT_TRUE(display.isRunning()) << qPrintable(display.error());
    HostProgram app(display, QStringLiteral(BRIVANTA_APP), {}, tracing(), true);
    const auto report = [&] { return lastReport(app.lines()).join('\n'); };
    ASSERT_TRUE(waitForReportLines(app, {"tool FOCUS/Today"})) << qPrintable(report());
    ASSERT_TRUE(focusWindow(display, QStringLiteral("^Brivanta$")));

    // Organize: the notes in their columns.
    const QPoint organize = waitForPoint(app, QStringLiteral("source Organize"));
    ASSERT_NE(organize, QPoint(-1, -1)) << qPrintable(report());
    ASSERT_TRUE(display.clickAt(organize));
    ASSERT_TRUE(waitForReportLines(app, {"tool FOCUS/Organize"})) << qPrintable(report());
    ASSERT_TRUE(waitForRows(app, {"Sort the mail", "Book the flight", "Fix the bike"}))
        << qPrintable(report());

    // A double-click on a note's title edits it in place; Return keeps the new name.
    const QPoint bike = waitForPoint(app, QStringLiteral("row Fix the bike"));
    ASSERT_NE(bike, QPoint(-1, -1)) << qPrintable(report());
    // The title is the note's top line, above the middle where the row's point is.
    ASSERT_TRUE(display.xdotool({"mousemove", "--sync", QString::number(bike.x()),
                                 QString::number(bike.y() - 10), "click", "--repeat", "2",
                                 "--delay", "80", "1"}))
        << qPrintable(display.error());
    ASSERT_TRUE(display.key({"ctrl+a"}));
    ASSERT_TRUE(display.type("Fix the red bike"));
    ASSERT_TRUE(display.key({"Return"}));
    ASSERT_TRUE(waitForRows(app, {"Fix the red bike"})) << qPrintable(report());

    // Inbox to Today.
    const QPoint mail = waitForPoint(app, QStringLiteral("row Sort the mail"));
    const QPoint todayColumn = waitForPoint(app, QStringLiteral("section 1"));
    ASSERT_NE(todayColumn, QPoint(-1, -1)) << qPrintable(report());
    ASSERT_TRUE(dragNote(display, app, mail, todayColumn)) << qPrintable(report());
    ASSERT_TRUE(waitForReportLines(app, {"row-section Sort the mail 1"})) << qPrintable(report());

    // Into Due, below the bank call: the note takes that date and the calendar opens beside it
    // on that month; a click on the 20th dates it.
    const QPoint flight = waitForPoint(app, QStringLiteral("row Book the flight"));
    const QPoint dueColumn = waitForPoint(app, QStringLiteral("section 3"));
    ASSERT_TRUE(dragNote(display, app, flight, dueColumn)) << qPrintable(report());
    EXDateComponents twentieth = next;
    twentieth.day = 20;
    const QDateTime chosen = EXDateFactory::standardizedDateFromComponents(twentieth, calendar);
    const QString chosenName = calendar.stringFromDate(chosen, QStringLiteral("yyyy-MM-dd"));
    const QPoint day = waitForPoint(app, QStringLiteral("day ") + chosenName);
    ASSERT_NE(day, QPoint(-1, -1)) << qPrintable(report());
    ASSERT_TRUE(display.screenshot(screenshotPath("board-journey-organize.png")))
        << qPrintable(display.error());
    ASSERT_TRUE(display.clickAt(day));
    ASSERT_TRUE(app.waitForLine(QStringLiteral("DC DID-CHOOSE"))) << qPrintable(report());

    // Calendar: next month, the bank call moves from the 5th to the 12th.
    const QPoint calendarTool = waitForPoint(app, QStringLiteral("source Calendar"));
    ASSERT_TRUE(display.clickAt(calendarTool));
    ASSERT_TRUE(waitForReportLines(app, {"tool FOCUS/Calendar"})) << qPrintable(report());
    const QPoint nextButton = waitForPoint(app, QStringLiteral("calendar next"));
    ASSERT_NE(nextButton, QPoint(-1, -1)) << qPrintable(report());
    ASSERT_TRUE(display.clickAt(nextButton));
    ASSERT_TRUE(waitForRows(app, {"Call the bank"})) << qPrintable(report());
    const QPoint bank = waitForPoint(app, QStringLiteral("row Call the bank"));
    const QPoint twelfth = waitForPoint(
        app, QStringLiteral("day-section %1-%2-12")
                 .arg(*next.year, 4, 10, QLatin1Char('0'))
                 .arg(*next.month, 2, 10, QLatin1Char('0')));
    ASSERT_NE(twelfth, QPoint(-1, -1)) << qPrintable(report());
    ASSERT_TRUE(dragNote(display, app, bank, twelfth)) << qPrintable(report());
    ASSERT_TRUE(display.screenshot(screenshotPath("board-journey-calendar.png")))
        << qPrintable(display.error());

    ASSERT_TRUE(quitsWithCtrlQ(display, app));

    SeededTasks stored;
    ASSERT_TRUE(stored.isOpen());
    EXPECT_EQ(stored.statusOf(QStringLiteral("Sort the mail")), 2);
    EXPECT_EQ(stored.dueOf(QStringLiteral("Sort the mail")), today);
    EXPECT_EQ(stored.statusOf(QStringLiteral("Book the flight")), 2);
    // The renamed note kept its list and its (absent) date.
    EXPECT_EQ(stored.statusOf(QStringLiteral("Fix the red bike")), 2);
    EXPECT_EQ(stored.dueOf(QStringLiteral("Fix the red bike")), QDateTime());
    EXPECT_EQ(stored.dueOf(QStringLiteral("Book the flight")), chosen);
    EXPECT_EQ(calendar.stringFromDate(*stored.dueOf(QStringLiteral("Call the bank")),
                                      QStringLiteral("yyyy-MM-dd HH:mm")),
              QStringLiteral("%1-%2-12 08:00")
                  .arg(*next.year, 4, 10, QLatin1Char('0'))
                  .arg(*next.month, 2, 10, QLatin1Char('0')));
}
