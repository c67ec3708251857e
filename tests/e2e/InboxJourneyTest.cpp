// The user keeps an Inbox in a real window: opens a new row, types a task with its commands,
// makes it critical from its priority icon and Ctrl-clicks its project to go to the project.
#include "e2e/HostProgram.h"
#include "e2e/VirtualDisplay.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

TEST(InboxJourney, TypeATaskWithCommandsThenMakeItCriticalAndGoToItsProject)
{
    VirtualDisplay display;
    ASSERT_TRUE(display.isRunning()) << qPrintable(display.error());
    HostProgram host(display, QStringLiteral(BRIVANTA_INBOX_HOST));
    ASSERT_TRUE(host.waitForLine("ready")) << qPrintable(host.lines().join('\n'));

    // A double click on the empty list opens the insert row with the keyboard in its title.
    const QPoint empty = host.pointOf("empty list");
    ASSERT_TRUE(display.xdotool({"mousemove", "--sync", QString::number(empty.x()),
                                 QString::number(empty.y()), "click", "--repeat", "2", "--delay",
                                 "80", "1"}))
        << qPrintable(display.error());
    ASSERT_TRUE(host.waitForLine("focus editor")) << qPrintable(host.lines().join('\n'));
    ASSERT_TRUE(display.type("Buy milk #! #tom"));
    ASSERT_TRUE(display.key({"Return"}));
    ASSERT_TRUE(host.waitForLine("heard row Buy milk flag=1 priority=2 due=Tomorrow"))
        << qPrintable(host.lines().join('\n'));

    // The priority icon offers the priorities; Critical is the first.
    ASSERT_TRUE(display.clickAt(host.waitForPoint("priority Buy milk")));
    const QPoint critical = host.waitForPoint("menu Critical");
    ASSERT_NE(critical, QPoint(-1, -1)) << qPrintable(host.lines().join('\n'));
    ASSERT_TRUE(display.clickAt(critical));
    ASSERT_TRUE(host.waitForLine("heard row Buy milk flag=1 priority=0 due=Tomorrow"))
        << qPrintable(host.lines().join('\n'));

    // Ctrl-click on the project line goes to the project.
    const QPoint project = host.pointOf("project Buy milk");
    ASSERT_TRUE(display.xdotool({"mousemove", "--sync", QString::number(project.x()),
                                 QString::number(project.y()), "keydown", "ctrl", "click", "1",
                                 "keyup", "ctrl"}))
        << qPrintable(display.error());
    EXPECT_TRUE(host.waitUntil([](const QStringList& lines) {
        return !lines.filter(QStringLiteral("heard projects tool ")).isEmpty();
    })) << qPrintable(host.lines().join('\n'));

    const QString screenshot
        = QDir(QStringLiteral(BRIVANTA_TEST_OUTPUT_DIR)).filePath("inbox-journey.png");
    ASSERT_TRUE(display.screenshot(screenshot)) << qPrintable(display.error());
    EXPECT_EQ(QImage(screenshot).size(), display.size());
}
