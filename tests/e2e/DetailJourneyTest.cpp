// The user fills in a new task in the sheet over the main window: tabs through every control,
// types a name, picks a project, ticks a box, types "tom" as the due date and presses Return;
// then edits the notes of the same task in the info panel and clicks back into the main window;
// the dark quick-entry panel opens last.
#include "e2e/HostProgram.h"
#include "e2e/VirtualDisplay.h"

#include <gtest/gtest.h>

namespace {

// A click that gives the window under it the keyboard, as the desktop's window manager does
// (the test's X server runs none).
bool clickIntoWindow(const VirtualDisplay& display, const QPoint& point, const QString& window)
{
    return !window.isEmpty() && display.clickAt(point)
        && display.xdotool({"windowfocus", "--sync", window});
}

} // namespace

TEST(DetailJourney, FillTheSheetThenEditTheNotesInTheInfoPanel)
{
    VirtualDisplay display;
    ASSERT_TRUE(display.isRunning()) << qPrintable(display.error());
    HostProgram host(display, QStringLiteral(BRIVANTA_DETAIL_HOST));
    ASSERT_TRUE(host.waitForLine("ready")) << qPrintable(host.lines().join('\n'));
    ASSERT_TRUE(host.waitForLine("heard focus 0")) << "the keyboard starts in the name";

    // Tab walks the controls in order and comes back to the name.
    QStringList walk;
    for (int presses = 0; presses < 20 && walk.value(walk.size() - 1) != "focus 0";
         ++presses) {
        const qsizetype before = host.heard("focus").size();
        ASSERT_TRUE(display.key({"Tab"}));
        ASSERT_TRUE(host.waitUntil([&](const QStringList&) {
            return host.heard("focus").size() > before;
        })) << qPrintable(host.lines().join('\n'));
        walk.append(host.heard("focus").last());
    }
    EXPECT_EQ(walk.mid(0, 2), QStringList({"focus 256", "focus 512"}));
    EXPECT_TRUE(walk.contains("focus 258")) << qPrintable(walk.join(','));
    ASSERT_EQ(walk.last(), "focus 0") << qPrintable(walk.join(','));

    ASSERT_TRUE(display.type("Buy milk"));
    ASSERT_TRUE(display.clickAt(host.pointOf("project")));
    ASSERT_TRUE(host.waitForLine("menu shown")) << qPrintable(host.lines().join('\n'));
    ASSERT_TRUE(host.waitForLine("heard changed 0,0 Buy milk"))
        << "leaving the name reports it: " << qPrintable(host.lines().join('\n'));
    ASSERT_TRUE(display.clickAt(host.pointOf("menu Kitchen")));
    ASSERT_TRUE(host.waitForLine("heard changed 0,2 22")) << qPrintable(host.lines().join('\n'));
    ASSERT_TRUE(display.clickAt(host.pointOf("flagged")));
    ASSERT_TRUE(host.waitForLine("heard changed 2,1 YES")) << qPrintable(host.lines().join('\n'));
    // The due date: a day word, read when Return reports the field (before OK).
    ASSERT_TRUE(display.clickAt(host.pointOf("due")));
    ASSERT_TRUE(host.waitForLine("heard focus 1")) << qPrintable(host.lines().join('\n'));
    ASSERT_TRUE(display.type("tom"));
    EXPECT_FALSE(display.keepScreenshot("detail-sheet").isEmpty()) << qPrintable(display.error());
    ASSERT_TRUE(display.key({"Return"}));
    ASSERT_TRUE(host.waitForLine("heard ok")) << qPrintable(host.lines().join('\n'));
    const QStringList heard = host.heard("changed");
    ASSERT_FALSE(heard.isEmpty());
    EXPECT_EQ(heard.last(), "changed 1,0 2026-10-22 08:00") << qPrintable(heard.join('\n'));

    // The same task in the info panel: new notes, then a click into the main window.
    ASSERT_TRUE(host.waitForLine("info ready")) << qPrintable(host.lines().join('\n'));
    ASSERT_TRUE(clickIntoWindow(display, host.pointOf("notes"), host.windowNamed("info")))
        << qPrintable(display.error());
    ASSERT_TRUE(host.waitForLine("info active")) << qPrintable(host.lines().join('\n'));
    ASSERT_TRUE(display.key({"ctrl+a"}));
    ASSERT_TRUE(display.type("Call Bob"));
    ASSERT_TRUE(clickIntoWindow(display, host.pointOf("main"), host.windowNamed("main")))
        << qPrintable(display.error());
    ASSERT_TRUE(host.waitForLine("heard changed 0,1 Call Bob"))
        << qPrintable(host.lines().join('\n'));

    ASSERT_TRUE(host.waitForLine("quick entry ready")) << qPrintable(host.lines().join('\n'));
    EXPECT_FALSE(display.keepScreenshot("detail-quick-entry").isEmpty())
        << qPrintable(display.error());

    // Each edit reached the model once.
    EXPECT_EQ(host.heard("changed 0,0").size(), 1);
    EXPECT_EQ(host.heard("changed 0,1").size(), 1);
    EXPECT_EQ(host.heard("changed 1,0").size(), 1);
    EXPECT_EQ(host.heard("ok").size(), 1);
}
