// A person uses the toolbar above the lists: Delete stays dimmed until a task is selected, then
// throws the task away; Find leaves for the search; the toolbar's context menu shows icons only,
// and the choice is still there the next time Brivanta starts.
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

// The toolbar's height the latest report gives; -1 when none.
int toolbarHeight(const QStringList& lines)
{
    const QString height = reportedAfter(lines, QStringLiteral("toolbar-height "));
    return height.isNull() ? -1 : height.toInt();
}

} // namespace

TEST(ToolbarJourney, DeleteATaskFindAndChooseIconsOnly)
{
    {
        SeededTasks seed;
        ASSERT_TRUE(seed.isOpen());
        const int64_t home = seed.project(QStringLiteral("Home"));
        ASSERT_TRUE(home);
        ASSERT_TRUE(seed.task(QStringLiteral("Buy milk"), 0, home));
        ASSERT_TRUE(seed.task(QStringLiteral("Water the plants"), 0, home));
    }
    VirtualDisplay display;
    ASSERT_TRUE(display.isRunning()) << qPrintable(display.error());
    int regularHeight = -1;
    {
        HostProgram app(display, QStringLiteral(BRIVANTA_APP), {}, environment(), true);
        const auto report = [&] { return lastReport(app.lines()).join('\n'); };
        const auto click = [&](const QString& name) {
            const QPoint point = waitForPoint(app, name);
            return point != QPoint(-1, -1) && display.clickAt(point);
        };
        ASSERT_TRUE(waitForReportLines(app, {"tool FOCUS/Today"})) << qPrintable(report());
        ASSERT_TRUE(focusWindow(display, QStringLiteral("^Brivanta$")));
        ASSERT_TRUE(display.key({"ctrl+1"}));
        ASSERT_TRUE(waitForRows(app, {"Buy milk", "Water the plants"})) << qPrintable(report());
        // Nothing selected: nothing to delete, show or send; new things and Find are offered.
        ASSERT_TRUE(waitForReportLines(app,
                                       {"toolbar Delete disabled", "toolbar Info disabled",
                                        "toolbar EmailTask disabled", "toolbar QuickEntry enabled",
                                        "toolbar NewProject enabled", "toolbar Search enabled"}))
            << qPrintable(report());
        // Cloud syncing is the default: Sync is offered, and sets the cloud up the first time.
        EXPECT_TRUE(lastReport(app.lines()).contains("toolbar Sync enabled"))
            << qPrintable(report());
        regularHeight = toolbarHeight(app.lines());
        EXPECT_GT(regularHeight, 34);

        ASSERT_TRUE(click(QStringLiteral("row Buy milk"))) << qPrintable(report());
        ASSERT_TRUE(waitForReportLines(
            app, {"toolbar Delete enabled", "toolbar Info enabled", "toolbar Convert enabled"}))
            << qPrintable(report());
        EXPECT_TRUE(display.screenshot(output("toolbar-task-selected.png")))
            << qPrintable(display.error());
        ASSERT_TRUE(click(QStringLiteral("toolbar Delete"))) << qPrintable(report());
        ASSERT_TRUE(waitForRows(app, {"Water the plants"}, {"Buy milk"})) << qPrintable(report());

        ASSERT_TRUE(click(QStringLiteral("toolbar Search"))) << qPrintable(report());
        ASSERT_TRUE(waitForReportLines(app, {"tool SearchTasks"})) << qPrintable(report());

        // The toolbar's own menu: icons only makes it lower.
        const QPoint bar = waitForPoint(app, QStringLiteral("toolbar Sync"));
        ASSERT_NE(bar, QPoint(-1, -1));
        ASSERT_TRUE(display.clickAt(bar - QPoint(60, 0), 3));
        const QPoint iconOnly = waitForMenuItem(app, QStringLiteral("Icon Only"), 1);
        ASSERT_NE(iconOnly, QPoint(-1, -1)) << qPrintable(app.lines().join('\n'));
        ASSERT_TRUE(display.clickAt(iconOnly));
        ASSERT_TRUE(waitForReport(app, [&](const QStringList& report) {
            for (const QString& line : report)
                if (line.startsWith(QLatin1String("toolbar-height ")))
                    return line.section(' ', 1).toInt() < regularHeight;
            return false;
        })) << qPrintable(report());
        EXPECT_TRUE(display.screenshot(output("toolbar-icons-only.png")))
            << qPrintable(display.error());
        ASSERT_TRUE(display.key({"ctrl+q"}));
        ASSERT_TRUE(app.waitForExit(30000)) << qPrintable(app.lines().join('\n'));
    }
    // Started again, the toolbar still shows icons only.
    HostProgram again(display, QStringLiteral(BRIVANTA_APP), {}, environment(), true);
    ASSERT_TRUE(waitForReportLines(again, {"tool FOCUS/Today"}))
        << qPrintable(again.lines().join('\n'));
    const int height = toolbarHeight(again.lines());
    EXPECT_GT(height, 0);
    EXPECT_LT(height, regularHeight);
}
