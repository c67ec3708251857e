// The user sets a task's reminder from its bell and gives it a custom repeat rule: clicks the
// bell, types "2:30 pm" and Return; opens the repeat editor, chooses Monthly, picks days 1 and
// 15 and presses OK.
#include "e2e/HostProgram.h"
#include "e2e/VirtualDisplay.h"

#include <gtest/gtest.h>

TEST(RemindersJourney, ReminderFromTheBellAndAMonthlyRepeatRule)
{
    VirtualDisplay display;
    ASSERT_TRUE(display.isRunning()) << qPrintable(display.error());
    // The host's zone and language are the test's: Berlin, en_US.
    HostProgram host(display, QStringLiteral(BRIVANTA_REMINDERS_HOST));
    ASSERT_TRUE(host.waitForLine("ready")) << qPrintable(host.lines().join('\n'));

    // The bell opens its popover with the keyboard in the time field.
    ASSERT_TRUE(display.clickAt(host.pointOf("bell"))) << qPrintable(display.error());
    ASSERT_TRUE(host.waitForLine("heard time popover active"));
    ASSERT_TRUE(display.type("2:30 pm"));
    ASSERT_TRUE(display.key({"Return"}));
    ASSERT_TRUE(host.waitForLine("heard reminder 2026-10-20 14:30"));

    // The repeat editor: Monthly, days 1 and 15, OK.
    ASSERT_TRUE(display.clickAt(host.pointOf("repeat")));
    ASSERT_TRUE(host.waitForLine("heard editor frequency 0"));
    ASSERT_TRUE(display.clickAt(host.pointOf("frequency")));
    ASSERT_TRUE(host.waitForLine("menu shown"));
    ASSERT_TRUE(display.clickAt(host.pointOf("menu Monthly")));
    ASSERT_TRUE(host.waitForLine("heard editor frequency 2"));
    ASSERT_TRUE(display.clickAt(host.pointOf("cell 1")));
    ASSERT_TRUE(display.clickAt(host.pointOf("cell 15")));
    EXPECT_FALSE(display.keepScreenshot("reminders-repeat-editor").isEmpty())
        << qPrintable(display.error());
    ASSERT_TRUE(display.clickAt(host.pointOf("OK")));
    // Day 20 is the due day's default; days 1 and 15 join it.
    ASSERT_TRUE(host.waitForLine(QStringLiteral("heard repeat 2 1 %1")
                                     .arg((1 << 0) | (1 << 14) | (1 << 19))));

    EXPECT_EQ(host.heard("reminder").size(), 1);
    EXPECT_EQ(host.heard("repeat").size(), 1);
}
