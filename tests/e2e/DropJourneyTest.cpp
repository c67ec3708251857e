// A person drags a task from the Inbox onto Today in the sidebar: the task leaves the Inbox,
// Today counts it in its badge, and there it is, flagged.
#include "SeededTasks.h"

#include "e2e/ApplicationProbe.h"
#include "e2e/HostProgram.h"
#include "e2e/VirtualDisplay.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace ApplicationProbe;

namespace {

QString output(const char* name)
{
    return QDir(QStringLiteral(BRIVANTA_TEST_OUTPUT_DIR)).filePath(QLatin1String(name));
}

} // namespace

TEST(DropJourney, DragATaskOntoToday)
{
    {
        SeededTasks seed;
        ASSERT_TRUE(seed.isOpen());
        const int64_t home = seed.project(QStringLiteral("Home"));
        ASSERT_TRUE(home);
        // Due today, but waiting in the Inbox: Today does not count it yet.
        ASSERT_TRUE(seed.task(QStringLiteral("Call the plumber"), 0, home, 0));
        ASSERT_TRUE(seed.task(QStringLiteral("Water the plants"), 0, home));
    }
    VirtualDisplay display;
    ASSERT_TRUE(display.isRunning()) << qPrintable(display.error());
    HostProgram app(display, QStringLiteral(BRIVANTA_APP), {}, environment(), true);
    const auto report = [&] { return lastReport(app.lines()).join('\n'); };
    ASSERT_TRUE(waitForReportLines(app, {"tool FOCUS/Today"})) << qPrintable(report());
    ASSERT_TRUE(focusWindow(display, QStringLiteral("^Brivanta$")));
    ASSERT_TRUE(display.key({"ctrl+1"}));
    ASSERT_TRUE(waitForRows(app, {"Call the plumber", "Water the plants"})) << qPrintable(report());
    EXPECT_TRUE(reportedAfter(app.lines(), QStringLiteral("badge Today ")).isNull())
        << qPrintable(report());

    // Taken by the row, dropped on Today's name.
    const QPoint row = waitForPoint(app, QStringLiteral("row Call the plumber"));
    const QPoint today = waitForPoint(app, QStringLiteral("source Today"));
    ASSERT_NE(row, QPoint(-1, -1));
    ASSERT_NE(today, QPoint(-1, -1));
    ASSERT_TRUE(dragAndDrop(display, app, row, today)) << qPrintable(report());
    ASSERT_TRUE(waitForRows(app, {"Water the plants"}, {"Call the plumber"}))
        << qPrintable(report());
    ASSERT_TRUE(waitForReportLines(app, {"badge Today 1"})) << qPrintable(report());
    EXPECT_TRUE(display.screenshot(output("drop-on-today.png"))) << qPrintable(display.error());

    // In Today it is flagged.
    ASSERT_TRUE(display.key({"ctrl+2"}));
    ASSERT_TRUE(waitForRows(app, {"Call the plumber"})) << qPrintable(report());
}
