// The user works a tool's two-pane screen in a real window: double-clicks the empty task list
// to add a task, types its title, picks a project in the list at the left and tabs back into
// the task list.
#include "e2e/HostProgram.h"
#include "e2e/VirtualDisplay.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

TEST(TabularJourney, AddATaskByDoubleClickThenTabFromTheProjectsToTheTasks)
{
    VirtualDisplay display;
    ASSERT_TRUE(display.isRunning()) << qPrintable(display.error());
    HostProgram host(display, QStringLiteral(BRIVANTA_TABULAR_HOST));
    ASSERT_TRUE(host.waitForLine("ready")) << qPrintable(host.lines().join('\n'));

    // A double click on the empty list opens a new row with the keyboard in its title.
    const QPoint empty = host.pointOf("empty list");
    ASSERT_TRUE(display.xdotool({"mousemove", "--sync", QString::number(empty.x()),
                                 QString::number(empty.y()), "click", "--repeat", "2",
                                 "--delay", "80", "1"}))
        << qPrintable(display.error());
    ASSERT_TRUE(host.waitForLine("heard insert placeholder (0,0)"))
        << qPrintable(host.lines().join('\n'));
    ASSERT_TRUE(host.waitForLine("focus title")) << qPrintable(host.lines().join('\n'));
    ASSERT_TRUE(display.type("Buy milk"));

    // Choosing a project ends the typing: the new task is added with its title.
    ASSERT_TRUE(display.clickAt(host.pointOf("project Garden")));
    ASSERT_TRUE(host.waitForLine("heard navigation select (0,1)"))
        << qPrintable(host.lines().join('\n'));
    EXPECT_TRUE(host.waitForLine("heard commit 2 (0,0) \"Buy milk\""))
        << qPrintable(host.lines().join('\n'));

    // Tab goes from the projects to the tasks.
    ASSERT_TRUE(display.key({"Tab"}));
    ASSERT_TRUE(host.waitForLine("focus task list")) << qPrintable(host.lines().join('\n'));

    const QString screenshot =
        QDir(QStringLiteral(BRIVANTA_TEST_OUTPUT_DIR)).filePath("tabular-journey.png");
    ASSERT_TRUE(display.screenshot(screenshot)) << qPrintable(display.error());
    EXPECT_EQ(QImage(screenshot).size(), display.size());
}
