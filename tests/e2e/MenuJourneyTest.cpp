// A person who keeps their hands on the keyboard: Ctrl+1 to Ctrl+5 go to the five main tools,
// the arrow keys walk the sidebar, and Alt+V opens the View menu, where Return takes the first
// tool. The Task and Repository menus sit beside them.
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

TEST(MenuJourney, SwitchToolsFromTheKeyboard)
{
    {
        SeededTasks seed;
        ASSERT_TRUE(seed.isOpen());
    }
    VirtualDisplay display;
    ASSERT_TRUE(display.isRunning()) << qPrintable(display.error());
    HostProgram app(display, QStringLiteral(BRIVANTA_APP), {}, environment(), true);
    const auto report = [&] { return lastReport(app.lines()).join('\n'); };
    ASSERT_TRUE(waitForReportLines(app, {"tool FOCUS/Today"})) << qPrintable(report());
    ASSERT_TRUE(focusWindow(display, QStringLiteral("^Brivanta$")));
    // The menu bar offers the five menus.
    for (const char* menu : {"File", "Edit", "View", "Task", "Repository"})
        EXPECT_NE(waitForPoint(app, QStringLiteral("menubar ") + QLatin1String(menu)),
                  QPoint(-1, -1))
            << menu;

    const std::pair<const char*, const char*> shortcuts[] = {
        {"ctrl+1", "tool FOCUS/Inbox"},      {"ctrl+2", "tool FOCUS/Today"},
        {"ctrl+3", "tool FOCUS/Scratch"},    {"ctrl+4", "tool FOCUS/ByProject"},
        {"ctrl+5", "tool FOCUS/ByCategory"},
    };
    for (const auto& [keys, tool] : shortcuts) {
        ASSERT_TRUE(display.key({QLatin1String(keys)}));
        ASSERT_TRUE(waitForReportLines(app, {QLatin1String(tool)})) << keys << "\n"
                                                                    << qPrintable(report());
    }

    // In the sidebar, Down goes to the next tool and Up back.
    const QPoint today = waitForPoint(app, QStringLiteral("source Today"));
    ASSERT_TRUE(display.clickAt(today));
    ASSERT_TRUE(waitForReportLines(app, {"tool FOCUS/Today"})) << qPrintable(report());
    ASSERT_TRUE(display.key({"Down"}));
    ASSERT_TRUE(waitForReportLines(app, {"tool FOCUS/Scratch"})) << qPrintable(report());
    ASSERT_TRUE(display.key({"Up"}));
    ASSERT_TRUE(waitForReportLines(app, {"tool FOCUS/Today"})) << qPrintable(report());

    // Alt+V opens the View menu with its first item ready: Return takes the Inbox.
    ASSERT_TRUE(display.key({"alt+v"}));
    ASSERT_TRUE(app.waitForOccurrence(QStringLiteral("probe menu shown"), 1, 30000))
        << qPrintable(app.lines().join('\n'));
    EXPECT_TRUE(app.lines().contains("probe menu enabled Inbox"));
    EXPECT_TRUE(display.screenshot(output("menu-view-from-keyboard.png")))
        << qPrintable(display.error());
    ASSERT_TRUE(display.key({"Return"}));
    ASSERT_TRUE(waitForReportLines(app, {"tool FOCUS/Inbox"})) << qPrintable(report());
}
