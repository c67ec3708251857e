// The user picks a due date from the calendar under the field, then types a day word instead.
#include "e2e/HostProgram.h"
#include "e2e/VirtualDisplay.h"

#include <gtest/gtest.h>

TEST(DatesJourney, PickADayFromTheCalendarThenTypeTomorrow)
{
    VirtualDisplay display;
    ASSERT_TRUE(display.isRunning()) << qPrintable(display.error());
    HostProgram host(display, QStringLiteral(BRIVANTA_DATES_HOST));
    ASSERT_TRUE(host.waitForLine("ready")) << qPrintable(host.lines().join('\n'));

    // A click in the field opens the month calendar right under it.
    ASSERT_TRUE(display.clickAt(host.pointOf("due date"))) << qPrintable(display.error());
    ASSERT_TRUE(host.waitForLine("calendar shown")) << qPrintable(host.lines().join('\n'));
    EXPECT_EQ(host.pointOf("calendar top").y(), host.pointOf("due date bottom").y());
    const QString screenshot = display.keepScreenshot("dates-calendar");
    EXPECT_FALSE(screenshot.isEmpty()) << qPrintable(display.error());

    // Next month, then Wednesday 18 November: the day shows and one action goes out.
    ASSERT_TRUE(display.clickAt(host.pointOf("next month")));
    ASSERT_TRUE(display.clickAt(host.pointOf("november 18")));
    ASSERT_TRUE(host.waitForLine("heard sent Nov 18, 2026")) << qPrintable(host.lines().join('\n'));
    ASSERT_TRUE(host.waitForLine("calendar closed"));

    // The field kept the keyboard through the clicks in the calendar.
    ASSERT_TRUE(display.key({"ctrl+a"}));
    ASSERT_TRUE(display.type("tom"));
    ASSERT_TRUE(display.key({"Return"}));
    ASSERT_TRUE(host.waitForLine("heard sent Tomorrow")) << qPrintable(host.lines().join('\n'));
    EXPECT_EQ(host.heard("sent"), QStringList({"sent Nov 18, 2026", "sent Tomorrow"}));
}
