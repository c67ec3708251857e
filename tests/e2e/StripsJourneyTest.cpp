// The user works the strips at the top of a list in a real window: switches the scope, picks a
// filter, searches as they type, and ends the search with Escape.
#include "e2e/HostProgram.h"
#include "e2e/VirtualDisplay.h"

#include <QImage>

#include <gtest/gtest.h>

TEST(StripsJourney, ScopeFilterSearchAndEscape)
{
    VirtualDisplay display;
    ASSERT_TRUE(display.isRunning()) << qPrintable(display.error());
    HostProgram host(display, QStringLiteral(BRIVANTA_STRIPS_HOST));
    ASSERT_TRUE(host.waitForLine("ready")) << qPrintable(host.lines().join('\n'));

    // The third scope.
    ASSERT_TRUE(display.clickAt(host.pointOf("scope 2"))) << qPrintable(display.error());
    ASSERT_TRUE(host.waitForLine("heard scope 2"));

    // The filter menu, its second entry.
    ASSERT_TRUE(display.clickAt(host.pointOf("filter")));
    ASSERT_TRUE(host.waitForLine("menu shown"));
    ASSERT_TRUE(display.clickAt(host.pointOf("menu Due soon")));
    ASSERT_TRUE(host.waitForLine("heard filter 0,1"));

    // "milk" typed into the search field.
    ASSERT_TRUE(display.clickAt(host.pointOf("search")));
    ASSERT_TRUE(host.waitForLine("focus search"));
    ASSERT_TRUE(display.type("milk"));
    ASSERT_TRUE(host.waitForLine("heard search \"milk\""));
    const QString screenshot = display.keepScreenshot("strips-journey");
    ASSERT_FALSE(screenshot.isEmpty()) << qPrintable(display.error());
    EXPECT_EQ(QImage(screenshot).size(), display.size());

    // Escape ends the search as Done does.
    ASSERT_TRUE(display.key({"Escape"}));
    ASSERT_TRUE(host.waitForLine("heard done"));

    EXPECT_EQ(host.heard(),
              (QStringList {"scope 2", "filter 0,1", "search \"m\"", "search \"mi\"",
                            "search \"mil\"", "search \"milk\"", "done"}));
}
