// A new user opens Preferences from the Edit menu, lets Today look a week ahead, and takes
// Scratchboard off the sidebar; the choices outlive a restart.
#include "SeededTasks.h"

#include "e2e/ApplicationProbe.h"
#include "e2e/HostProgram.h"
#include "e2e/VirtualDisplay.h"

#include <QDir>

#include <algorithm>

#include <gtest/gtest.h>

using namespace ApplicationProbe;

namespace {

// Builds the full path of a screenshot in the test output folder; `name` is read as Latin-1, so
// keep it to plain characters.
QString output(const char* name)
{
    return QDir(QStringLiteral(BRIVANTA_TEST_OUTPUT_DIR)).filePath(QLatin1String(name));
}

// Looks once at the report it is given and does not wait. `pointIn` answers (-1, -1) for a name it
// does not find, so that value stands for "not shown".
bool reportHasPoint(const QStringList& report, const QString& name)
{
    return pointIn(report, name) != QPoint(-1, -1);
}

} // namespace

// Both runs share one display and the same `environment()`, which is how the second can find what
// the first stored. The inner blocks set the order: the seed is destroyed before the first start,
// and the first run ends before the second begins.
TEST(PreferencesJourney, TodayLooksAWeekAheadAndScratchboardLeavesTheSidebar)
{
    {
        SeededTasks seed;
        ASSERT_TRUE(seed.isOpen());
        const int64_t home = seed.project(QStringLiteral("Home"));
        // The last argument is the days until the task is due. Six lies beyond a look-ahead of one
        // day and within one of seven, so this single task shows both states. An id of 0 means it
        // was not added.
        ASSERT_NE(seed.task(QStringLiteral("Renew passport"), 2, home, 6), 0);
    }
    VirtualDisplay display;
    ASSERT_TRUE(display.isRunning()) << qPrintable(display.error());
    {
        HostProgram app(display, QStringLiteral(BRIVANTA_APP), {}, environment(), true);
        // Evaluated only when an assertion fails, so the message shows the report as it stood at
        // that moment.
        const auto report = [&] { return lastReport(app.lines()).join('\n'); };
        ASSERT_TRUE(waitForReportLines(app, {"tool FOCUS/Today"})) << qPrintable(report());
        ASSERT_TRUE(focusWindow(display, QStringLiteral("^Brivanta$")));
        // Due in six days: beyond the one day Today looks ahead at first.
        ASSERT_TRUE(waitForRows(app, {}, {"Renew passport"})) << qPrintable(report());
        // Scratchboard must be listed at the start, or its absence later would prove nothing.
        ASSERT_NE(waitForPoint(app, QStringLiteral("source Scratchboard")), QPoint(-1, -1));

        // Edit ▸ Preferences.
        const QPoint edit = waitForPoint(app, QStringLiteral("menubar Edit"));
        ASSERT_TRUE(display.clickAt(edit));
        // The item's place is read below without waiting, so the menu has to be up first.
        ASSERT_TRUE(app.waitForOccurrence(QStringLiteral("probe menu shown"), 1, 30000));
        EXPECT_TRUE(app.lines().contains("probe menu enabled Preferences…"));
        const QPoint item = pointIn(app.lines(), QStringLiteral("menu Preferences…"));
        ASSERT_NE(item, QPoint(-1, -1)) << qPrintable(app.lines().join('\n'));
        ASSERT_TRUE(display.clickAt(item));
        const QPoint popup = waitForPoint(app, QStringLiteral("popup showDuePopUp"));
        ASSERT_NE(popup, QPoint(-1, -1)) << qPrintable(report());
        EXPECT_TRUE(lastReport(app.lines()).contains("preferences Syncing enabled"));

        // The last choice: seven days.
        ASSERT_TRUE(display.clickAt(popup));
        // End goes to the last entry whichever one was chosen before; the report then gives it as
        // 3.
        ASSERT_TRUE(display.key({"End"}));
        ASSERT_TRUE(display.key({"Return"}));
        ASSERT_TRUE(waitForReportLines(app, {"popup showDuePopUp 3"})) << qPrintable(report());
        // The row appears while Preferences is still open: this choice takes effect at once,
        // unlike the sidebar's.
        ASSERT_TRUE(waitForRows(app, {"Renew passport"})) << qPrintable(report());

        // The quick-entry shortcut: click the field, press the new combination.
        ASSERT_TRUE(waitForReportLines(app, {"shortcut Ctrl+Super+."})) << qPrintable(report());
        ASSERT_TRUE(display.clickAt(waitForPoint(app, QStringLiteral("shortcut field"))));
        ASSERT_TRUE(display.key({"ctrl+alt+t"}));
        ASSERT_TRUE(waitForReportLines(app, {"shortcut Ctrl+Alt+T"})) << qPrintable(report());
        EXPECT_TRUE(display.screenshot(output("preferences-general.png")));

        // The sidebar pane: untick Scratchboard.
        ASSERT_TRUE(display.clickAt(waitForPoint(app, QStringLiteral("preferences Sourcelist"))));
        const QPoint box = waitForPoint(app, QStringLiteral("check Scratchboard"));
        ASSERT_NE(box, QPoint(-1, -1)) << qPrintable(report());
        // The click toggles the box, so it must be known to be ticked first.
        ASSERT_TRUE(waitForReportLines(app, {"check Scratchboard on"})) << qPrintable(report());
        ASSERT_TRUE(display.clickAt(box));
        ASSERT_TRUE(waitForReportLines(app, {"check Scratchboard off"})) << qPrintable(report());
        EXPECT_TRUE(display.screenshot(output("preferences-sidebar.png")));
        // Still on the sidebar until the window closes.
        EXPECT_TRUE(reportHasPoint(lastReport(app.lines()), QStringLiteral("source Scratchboard")));

        for (const char* pane : {"Checklists", "RepositoryInfo"}) {
            ASSERT_TRUE(display.clickAt(
                waitForPoint(app, QStringLiteral("preferences ") + QLatin1String(pane))));
            // The two names belong to the sidebar and general panes; the picture is taken only
            // when neither is shown.
            ASSERT_TRUE(app.waitUntil([&](const QStringList& lines) {
                return !reportHasPoint(lastReport(lines), QStringLiteral("check Scratchboard"))
                    && !reportHasPoint(lastReport(lines), QStringLiteral("popup showDuePopUp"));
            }));
            // `pane` is a plain pointer, so `std::string` is needed to compare the text and not
            // the addresses.
            EXPECT_TRUE(display.screenshot(output(pane == std::string("Checklists")
                                                      ? "preferences-checklists.png"
                                                      : "preferences-repository.png")));
        }

        ASSERT_TRUE(display.key({"ctrl+w"}));
        ASSERT_TRUE(app.waitUntil([&](const QStringList& lines) {
            const QStringList last = lastReport(lines);
            // An empty or half-filled report would lack Scratchboard too; asking for Today as well
            // rules that out.
            return !last.isEmpty() && !reportHasPoint(last, QStringLiteral("source Scratchboard"))
                && reportHasPoint(last, QStringLiteral("source Today"));
        })) << qPrintable(report());
        EXPECT_TRUE(display.screenshot(output("preferences-closed-sidebar.png")));
        // The new shortcut opens quick entry from anywhere.
        ASSERT_TRUE(display.key({"ctrl+alt+t"}));
        // Searches everything printed so far, where lines still carry the "probe " prefix that
        // report lines lack.
        ASSERT_TRUE(app.waitUntil([](const QStringList& lines) {
            return std::any_of(lines.begin(), lines.end(), [](const QString& line) {
                return line.startsWith(QLatin1String("probe window quickEntryPanel"));
            });
        })) << qPrintable(report());
        // Ctrl+Q has to reach the main window, not the quick-entry panel just opened.
        ASSERT_TRUE(focusWindow(display, QStringLiteral("^Brivanta$")));
        ASSERT_TRUE(quitsWithCtrlQ(display, app));
    }

    // After a restart: still hidden, and Today still looks a week ahead.
    HostProgram again(display, QStringLiteral(BRIVANTA_APP), {}, environment(), true);
    const auto report = [&] { return lastReport(again.lines()).join('\n'); };
    ASSERT_TRUE(waitForReportLines(again, {"tool FOCUS/Today"})) << qPrintable(report());
    // Waiting for Today makes sure the sidebar is reported before the next check, which does not
    // wait.
    ASSERT_NE(waitForPoint(again, QStringLiteral("source Today")), QPoint(-1, -1));
    EXPECT_FALSE(reportHasPoint(lastReport(again.lines()), QStringLiteral("source Scratchboard")));
    EXPECT_TRUE(waitForRows(again, {"Renew passport"})) << qPrintable(report());
    // The recorded shortcut is still the one the preferences show.
    ASSERT_TRUE(focusWindow(display, QStringLiteral("^Brivanta$")));
    ASSERT_TRUE(display.key({"ctrl+comma"}));
    // Both values come from the first run; nothing has been set in this one.
    EXPECT_TRUE(waitForReportLines(again, {"shortcut Ctrl+Alt+T", "popup showDuePopUp 3"}))
        << qPrintable(report());
    // And it still opens quick entry.
    ASSERT_TRUE(display.key({"ctrl+w"}));
    ASSERT_TRUE(display.key({"ctrl+alt+t"}));
    EXPECT_TRUE(waitForReport(again, [](const QStringList& last) {
        return std::any_of(last.begin(), last.end(), [](const QString& line) {
            return line.startsWith(QLatin1String("window quickEntryPanel "));
        });
    })) << qPrintable(report());
}
