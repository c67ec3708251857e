// A person goes through the other list tools of Brivanta itself, over a database of theirs: the
// Inbox narrowed to one project with its filter, Someday from the sidebar, the Archive's trash
// from which a task is taken back, and a search typed in the search bar, left with Done for the
// tool shown before.
#include "SeededTasks.h"

#include "e2e/ApplicationProbe.h"
#include "e2e/HostProgram.h"
#include "e2e/VirtualDisplay.h"

#include <QDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace ApplicationProbe;

TEST(ListToolsJourney, FilterTheInboxVisitSomedayRestoreFromTheTrashAndSearch)
{
    {
        SeededTasks seed;
        ASSERT_TRUE(seed.isOpen());
        const int64_t home = seed.project(QStringLiteral("Home"));
        const int64_t work = seed.project(QStringLiteral("Work"));
        ASSERT_TRUE(home && work);
        ASSERT_TRUE(seed.task(QStringLiteral("Buy stamps"), 0, home));
        ASSERT_TRUE(seed.task(QStringLiteral("Book the flights"), 0, work));
        ASSERT_TRUE(seed.task(QStringLiteral("Learn Italian"), 1, home));
        ASSERT_TRUE(seed.task(QStringLiteral("Old draft"), 6, work));
        ASSERT_TRUE(seed.task(QStringLiteral("Renew the passport"), 2, home, 40));
    }
    VirtualDisplay display;
    ASSERT_TRUE(display.isRunning()) << qPrintable(display.error());
    HostProgram app(display, QStringLiteral(BRIVANTA_APP), {}, environment(), true);
    const auto report = [&] { return lastReport(app.lines()).join('\n'); };
    const auto click = [&](const QString& name) {
        const QPoint point = waitForPoint(app, name);
        return point != QPoint(-1, -1) && display.clickAt(point);
    };
    ASSERT_TRUE(waitForReportLines(app, {"tool FOCUS/Today"})) << qPrintable(report());
    ASSERT_TRUE(focusWindow(display, QStringLiteral("^Brivanta$")));

    // The Inbox holds both projects' tasks; its filter narrows it to Work.
    ASSERT_TRUE(display.key({"ctrl+1"}));
    ASSERT_TRUE(waitForRows(app, {"Buy stamps", "Book the flights"})) << qPrintable(report());
    ASSERT_TRUE(click(QStringLiteral("button Filter"))) << qPrintable(report());
    const QPoint work = waitForMenuItem(app, QStringLiteral("Work"));
    ASSERT_NE(work, QPoint(-1, -1)) << qPrintable(app.lines().join('\n'));
    ASSERT_TRUE(display.clickAt(work));
    ASSERT_TRUE(waitForRows(app, {"Book the flights"}, {"Buy stamps"})) << qPrintable(report());

    // Someday, from the sidebar.
    ASSERT_TRUE(click(QStringLiteral("source Someday"))) << qPrintable(report());
    ASSERT_TRUE(waitForRows(app, {"Learn Italian"}, {"Book the flights"})) << qPrintable(report());

    // The Archive's trash: the status button takes the draft back, and it leaves the trash.
    ASSERT_TRUE(click(QStringLiteral("source Archive"))) << qPrintable(report());
    ASSERT_TRUE(click(QStringLiteral("scope 2"))) << qPrintable(report());
    ASSERT_TRUE(waitForRows(app, {"Old draft"})) << qPrintable(report());
    ASSERT_TRUE(click(QStringLiteral("status Old draft"))) << qPrintable(report());
    ASSERT_TRUE(waitForRows(app, {}, {"Old draft"})) << qPrintable(report());
    const QStringList archive = lastReport(app.lines()).filter(QRegularExpression("^tool "));

    // A search from the search bar finds the passport; Done returns to the Archive.
    ASSERT_TRUE(display.key({"ctrl+shift+f"}));
    ASSERT_TRUE(waitForReportLines(app, {"tool SearchTasks"})) << qPrintable(report());
    ASSERT_TRUE(click(QStringLiteral("search field"))) << qPrintable(report());
    ASSERT_TRUE(display.type(QStringLiteral("passport")));
    ASSERT_TRUE(waitForRows(app, {"Renew the passport"}, {"Learn Italian"}))
        << qPrintable(report());
    EXPECT_TRUE(display.screenshot(
        QDir(QStringLiteral(BRIVANTA_TEST_OUTPUT_DIR)).filePath("list-tools-journey.png")))
        << qPrintable(display.error());
    ASSERT_TRUE(click(QStringLiteral("button Done"))) << qPrintable(report());
    EXPECT_TRUE(waitForReportLines(app, archive)) << qPrintable(report());

    ASSERT_TRUE(quitsWithCtrlQ(display, app));
    SeededTasks stored;
    ASSERT_TRUE(stored.isOpen());
    EXPECT_EQ(stored.statusOf(QStringLiteral("Old draft")), 2);
}

namespace {

// A project "Home" holding `task` (of `status`) and 300 Inbox tasks, "Errand 1" to "Errand 300".
void seedErrands(const QString& task, int64_t status)
{
    SeededTasks seed;
    ASSERT_TRUE(seed.isOpen());
    const int64_t home = seed.project(QStringLiteral("Home"));
    ASSERT_TRUE(home);
    ASSERT_TRUE(seed.task(task, status, home));
    for (int i = 1; i <= 300; ++i)
        ASSERT_TRUE(seed.task(QStringLiteral("Errand %1").arg(i), 0, home));
}

} // namespace

// Find in this list (the Edit menu's Find, over the Inbox of a few hundred tasks): the rows that
// match stay, the others go, and clearing the field brings them all back.
TEST(ListToolsJourney, FindInTheInboxKeepsTheMatchingRowsAndClearingBringsTheRestBack)
{
    ASSERT_NO_FATAL_FAILURE(seedErrands(QStringLiteral("Buy stamps"), 0));
    VirtualDisplay display;
    ASSERT_TRUE(display.isRunning()) << qPrintable(display.error());
    HostProgram app(display, QStringLiteral(BRIVANTA_APP), {}, environment(), true);
    const auto report = [&] { return lastReport(app.lines()).join('\n'); };
    ASSERT_TRUE(waitForReportLines(app, {"tool FOCUS/Today"})) << qPrintable(report());
    ASSERT_TRUE(focusWindow(display, QStringLiteral("^Brivanta$")));
    ASSERT_TRUE(display.key({"ctrl+1"}));
    ASSERT_TRUE(waitForRows(app, {"Errand 300"})) << qPrintable(report());

    ASSERT_TRUE(display.key({"ctrl+f"}));
    ASSERT_NE(waitForPoint(app, QStringLiteral("search field")), QPoint(-1, -1))
        << qPrintable(report());
    ASSERT_TRUE(display.type(QStringLiteral("stamps")));
    ASSERT_TRUE(waitForRows(app, {"Buy stamps"}, {"Errand 300", "Errand 299"}))
        << qPrintable(report());
    EXPECT_EQ(rows(lastReport(app.lines())), QStringList {QStringLiteral("Buy stamps")});
    EXPECT_TRUE(display.screenshot(
        QDir(QStringLiteral(BRIVANTA_TEST_OUTPUT_DIR)).filePath("find-in-list-journey.png")))
        << qPrintable(display.error());
    ASSERT_TRUE(display.key({"ctrl+a", "BackSpace"}));
    ASSERT_TRUE(waitForRows(app, {"Errand 300", "Errand 299"})) << qPrintable(report());

    ASSERT_TRUE(quitsWithCtrlQ(display, app));
}

// Select All in the Inbox and Delete: every task goes to the trash at once, the list and the
// Inbox's count empty, and the other tools' counts are left as they were.
TEST(ListToolsJourney, SelectAllAndDeleteEmptiesTheInboxAndItsCount)
{
    ASSERT_NO_FATAL_FAILURE(seedErrands(QStringLiteral("Learn Italian"), 1));
    VirtualDisplay display;
    ASSERT_TRUE(display.isRunning()) << qPrintable(display.error());
    HostProgram app(display, QStringLiteral(BRIVANTA_APP), {}, environment(), true);
    const auto report = [&] { return lastReport(app.lines()).join('\n'); };
    ASSERT_TRUE(waitForReportLines(app, {"tool FOCUS/Today", "badge Inbox 300"}))
        << qPrintable(report());
    ASSERT_TRUE(focusWindow(display, QStringLiteral("^Brivanta$")));
    ASSERT_TRUE(display.key({"ctrl+1"}));
    const QPoint row = waitForPoint(app, QStringLiteral("row Errand 300"));
    ASSERT_NE(row, QPoint(-1, -1)) << qPrintable(report());
    ASSERT_TRUE(display.clickAt(row));

    ASSERT_TRUE(display.key({"ctrl+a", "Delete"}));
    ASSERT_TRUE(waitForReport(app, [](const QStringList& shown) {
        return rows(shown).isEmpty() && !shown.join('\n').contains(QLatin1String("badge Inbox "))
            && shown.contains(QLatin1String("badge Someday 1"));
    })) << qPrintable(report());
    EXPECT_TRUE(display.screenshot(
        QDir(QStringLiteral(BRIVANTA_TEST_OUTPUT_DIR)).filePath("delete-all-journey.png")))
        << qPrintable(display.error());

    ASSERT_TRUE(quitsWithCtrlQ(display, app));
    SeededTasks stored;
    ASSERT_TRUE(stored.isOpen());
    EXPECT_EQ(stored.statusOf(QStringLiteral("Errand 1")), 6);
    EXPECT_EQ(stored.statusOf(QStringLiteral("Errand 300")), 6);
    EXPECT_EQ(stored.statusOf(QStringLiteral("Learn Italian")), 1);
}
