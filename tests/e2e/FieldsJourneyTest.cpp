// The user works a task's fields in a real window: opens the link in its notes, types a title
// and tabs on, chooses a category and a project, and Ctrl-clicks the project to go to it.
#include "e2e/HostProgram.h"
#include "e2e/VirtualDisplay.h"

#include <gtest/gtest.h>

TEST(FieldsJourney, LinkTitleCategoryProjectAndNavigation)
{
    VirtualDisplay display;
    ASSERT_TRUE(display.isRunning()) << qPrintable(display.error());
    HostProgram host(display, QStringLiteral(BRIVANTA_FIELDS_HOST));
    ASSERT_TRUE(host.waitForLine("ready")) << qPrintable(host.lines().join('\n'));

    EXPECT_FALSE(display.keepScreenshot("fields-start").isEmpty()) << qPrintable(display.error());

    // The link in the notes opens; the notes are not edited.
    ASSERT_TRUE(display.clickAt(host.pointOf("notes link"))) << qPrintable(display.error());
    ASSERT_TRUE(host.waitForLine("heard open https://example.com/list"));

    // A title typed, then Tab: one report of the new title.
    ASSERT_TRUE(display.clickAt(host.pointOf("title")));
    ASSERT_TRUE(host.waitForLine("heard focus title 0"));
    ASSERT_TRUE(display.type("Buy milk"));
    ASSERT_TRUE(display.key({"Tab"}));
    ASSERT_TRUE(host.waitForLine("heard report title Buy milk"));
    ASSERT_TRUE(host.waitForLine("heard focus notes 0"));

    // The category icon's menu, its second entry.
    ASSERT_TRUE(display.clickAt(host.pointOf("category")));
    ASSERT_TRUE(host.waitForLine("menu shown"));
    ASSERT_TRUE(display.clickAt(host.pointOf("menu Work")));
    ASSERT_TRUE(host.waitForLine("heard category 1"));

    // The project line's menu (the second menu opened).
    ASSERT_TRUE(display.clickAt(host.pointOf("project")));
    ASSERT_TRUE(host.waitForOccurrence("menu shown", 2));
    ASSERT_TRUE(display.clickAt(host.pointOf("menu Kitchen")));
    ASSERT_TRUE(host.waitForLine("heard project Kitchen"));
    const QString screenshot = display.keepScreenshot("fields-journey");
    EXPECT_FALSE(screenshot.isEmpty()) << qPrintable(display.error());

    // Ctrl-click on the project goes to it and opens no menu.
    const QPoint project = host.pointOf("project");
    ASSERT_TRUE(display.xdotool({"mousemove", "--sync", QString::number(project.x()),
                                 QString::number(project.y()), "keydown", "ctrl", "click", "1",
                                 "keyup", "ctrl"}));
    ASSERT_TRUE(host.waitForLine("heard navigate Kitchen"));

    EXPECT_EQ(host.heard("report"), QStringList {"report title Buy milk"});
    EXPECT_EQ(host.heard("open").size(), 1);
    EXPECT_EQ(host.heard("navigate").size(), 1);
    EXPECT_EQ(host.heard("project").size(), 1);
}
