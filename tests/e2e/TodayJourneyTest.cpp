// A person's morning in Brivanta itself, over a database of theirs: Today shows what is due and
// the first next task of each project; a task done is completed with two clicks on its status
// button and leaves once the moment to take it back has passed; a new task is typed in place
// among the next tasks; All then shows what Focus leaves out.
#include "SeededTasks.h"

#include "e2e/ApplicationProbe.h"
#include "e2e/HostProgram.h"
#include "e2e/VirtualDisplay.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace ApplicationProbe;

TEST(TodayJourney, CompleteATaskTypeANextOneAndLookAtEverything)
{
    {
        SeededTasks seed;
        ASSERT_TRUE(seed.isOpen());
        const int64_t home = seed.project(QStringLiteral("Home"));
        const int64_t work = seed.project(QStringLiteral("Work"));
        ASSERT_TRUE(home && work);
        ASSERT_TRUE(seed.task(QStringLiteral("Pay the rent"), 2, home, -1));
        ASSERT_TRUE(seed.task(QStringLiteral("Water the plants"), 2, home, 0));
        ASSERT_TRUE(seed.task(QStringLiteral("See the dentist"), 2, home, 1));
        ASSERT_TRUE(seed.task(QStringLiteral("Renew the passport"), 2, home, 40));
        ASSERT_TRUE(seed.task(QStringLiteral("Fix the bike"), 2, home));
        ASSERT_TRUE(seed.task(QStringLiteral("Draft the report"), 2, work));
        ASSERT_TRUE(seed.task(QStringLiteral("Send the report"), 2, work));
    }
    VirtualDisplay display;
    ASSERT_TRUE(display.isRunning()) << qPrintable(display.error());
    HostProgram app(display, QStringLiteral(BRIVANTA_APP), {}, environment(), true);
    const auto report = [&] { return lastReport(app.lines()).join('\n'); };

    // Today opens in Focus: what is due in the next days and each project's first next task.
    ASSERT_TRUE(waitForReportLines(app, {"tool FOCUS/Today"})) << qPrintable(report());
    ASSERT_TRUE(waitForRows(
        app,
        {"Pay the rent", "Water the plants", "See the dentist", "Fix the bike", "Draft the report"},
        {"Renew the passport", "Send the report"}))
        << qPrintable(report());
    ASSERT_TRUE(focusWindow(display, QStringLiteral("^Brivanta$")));

    // Two clicks on the status button complete the watering; the row goes a moment later.
    const QPoint status = waitForPoint(app, QStringLiteral("status Water the plants"));
    ASSERT_NE(status, QPoint(-1, -1)) << qPrintable(report());
    ASSERT_TRUE(clickTimes(display, status, 2)) << qPrintable(display.error());
    ASSERT_TRUE(waitForRows(app, {"Pay the rent", "Fix the bike"}, {"Water the plants"}))
        << qPrintable(report());

    // Ctrl+N opens a row among the next tasks; the new task is typed in place.
    ASSERT_TRUE(display.key({"ctrl+n"}));
    ASSERT_TRUE(display.type(QStringLiteral("Call the plumber")));
    ASSERT_TRUE(display.key({"Return"}));
    ASSERT_TRUE(waitForRows(app, {"Call the plumber", "Fix the bike", "Draft the report"}))
        << qPrintable(report());

    // All shows every due task and every next task.
    const QPoint all = waitForPoint(app, QStringLiteral("button All"));
    ASSERT_NE(all, QPoint(-1, -1)) << qPrintable(report());
    ASSERT_TRUE(display.clickAt(all));
    EXPECT_TRUE(waitForRows(
        app, {"Renew the passport", "Send the report", "Call the plumber", "Draft the report"},
        {"Water the plants"}))
        << qPrintable(report());
    EXPECT_TRUE(display.screenshot(
        QDir(QStringLiteral(BRIVANTA_TEST_OUTPUT_DIR)).filePath("today-journey.png")))
        << qPrintable(display.error());

    ASSERT_TRUE(display.key({"ctrl+q"}));
    int exitCode = -2;
    ASSERT_TRUE(app.waitForExit(10000, &exitCode)) << qPrintable(report());
    EXPECT_EQ(exitCode, 0);
    // What the person did is kept.
    SeededTasks stored;
    ASSERT_TRUE(stored.isOpen());
    EXPECT_EQ(stored.statusOf(QStringLiteral("Water the plants")), 4);
    EXPECT_EQ(stored.statusOf(QStringLiteral("Call the plumber")), 2);
}
