// The user works two lists in a real window: types a new task into the row that opens under
// the tasks, drags a task to another place in the list and onto a list at the right, and drops
// a text dragged from another application's window onto a list.
#include "e2e/HostProgram.h"
#include "e2e/VirtualDisplay.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

namespace {

// Waits until the host reports the pointer over the place it should be.
bool hover(const VirtualDisplay& display, HostProgram& host, const QPoint& point,
           const QString& line)
{
    return display.hover(point, [&](int ms) { return host.waitForLine(line, ms); });
}

QString screenshotPath(const char* name)
{
    return QDir(QStringLiteral(BRIVANTA_TEST_OUTPUT_DIR)).filePath(QString::fromLatin1(name));
}

} // namespace

TEST(TableJourney, TypeANewTaskIntoTheRowUnderTheListAndPressReturn)
{
    VirtualDisplay display;
    ASSERT_TRUE(display.isRunning()) << qPrintable(display.error());
    HostProgram host(display, QStringLiteral(BRIVANTA_TABLE_DRAG_HOST));
    ASSERT_TRUE(host.waitForLine("ready")) << qPrintable(host.lines().join('\n'));

    // A double click under the last task opens a new row with the keyboard in its title.
    const QPoint empty = host.pointOf("tasks empty");
    ASSERT_TRUE(display.xdotool({"mousemove", "--sync", QString::number(empty.x()),
                                 QString::number(empty.y()), "click", "--repeat", "2",
                                 "--delay", "80", "1"}))
        << qPrintable(display.error());
    ASSERT_TRUE(host.waitForLine("heard placeholder (0,4)")) << qPrintable(host.lines().join('\n'));
    ASSERT_TRUE(host.waitForLine("focus title")) << qPrintable(host.lines().join('\n'));
    // The X server runs no window manager: the test gives the window the keyboard.
    ASSERT_TRUE(display.xdotool({"windowfocus", "--sync", host.windowNamed("main")}));
    ASSERT_TRUE(display.type("Buy bread"));
    ASSERT_TRUE(display.key({"Return"}));
    EXPECT_TRUE(host.waitForLine("heard commit 2 (0,4) Buy bread"))
        << qPrintable(host.lines().join('\n'));

    const QString screenshot = screenshotPath("table-journey-new-row.png");
    ASSERT_TRUE(display.screenshot(screenshot)) << qPrintable(display.error());
    EXPECT_EQ(QImage(screenshot).size(), display.size());
}

TEST(TableJourney, DragATaskDownTheListThenOntoTheListsAtTheRight)
{
    VirtualDisplay display;
    ASSERT_TRUE(display.isRunning()) << qPrintable(display.error());
    HostProgram host(display, QStringLiteral(BRIVANTA_TABLE_DRAG_HOST));
    ASSERT_TRUE(host.waitForLine("ready")) << qPrintable(host.lines().join('\n'));

    // "Buy milk" goes before "Pay rent".
    ASSERT_TRUE(display.pull(host.pointOf("tasks row 0"), host.pointOf("tasks row 3")));
    ASSERT_TRUE(host.waitForLine("heard drag began tasks (0,0)"))
        << qPrintable(host.lines().join('\n'));
    ASSERT_TRUE(hover(display, host, host.pointOf("tasks row 3"), "heard over tasks (0,3)"))
        << qPrintable(host.lines().join('\n'));
    ASSERT_TRUE(display.drop());
    ASSERT_TRUE(host.waitForLine("heard commit moving: Call Anna, Water plants, Buy milk, Pay rent"))
        << qPrintable(host.lines().join('\n'));
    EXPECT_EQ(host.heard("move"), QStringList({"move (0,0) to (0,2)"}));
    ASSERT_TRUE(display.screenshot(screenshotPath("table-journey-moved.png")));

    // "Water plants", now second, goes onto the list "Today".
    ASSERT_TRUE(display.pull(host.pointOf("tasks row 1"), host.pointOf("lists row 1")));
    ASSERT_TRUE(hover(display, host, host.pointOf("lists row 1"), "heard over lists (0,1)"))
        << qPrintable(host.lines().join('\n'));
    ASSERT_TRUE(display.drop());
    EXPECT_TRUE(host.waitForLine("heard drop rows (0,1) from tasks on Today"))
        << qPrintable(host.lines().join('\n'));
    ASSERT_TRUE(display.screenshot(screenshotPath("table-journey-dropped-on-list.png")));
}

TEST(TableJourney, DropATextFromAnotherApplicationOntoAList)
{
    VirtualDisplay display;
    ASSERT_TRUE(display.isRunning()) << qPrintable(display.error());
    HostProgram host(display, QStringLiteral(BRIVANTA_TABLE_DRAG_HOST));
    ASSERT_TRUE(host.waitForLine("ready")) << qPrintable(host.lines().join('\n'));
    HostProgram editor(display, QStringLiteral(BRIVANTA_TABLE_DRAG_HOST),
                       {"--text-source", "Pick up parcel"});
    ASSERT_TRUE(editor.waitForLine("ready")) << qPrintable(editor.lines().join('\n'));

    ASSERT_TRUE(display.pull(editor.pointOf("text"), host.pointOf("lists row 2")));
    ASSERT_TRUE(hover(display, host, host.pointOf("lists row 2"), "heard over lists (0,2)"))
        << qPrintable(host.lines().join('\n'));
    ASSERT_TRUE(display.screenshot(screenshotPath("table-journey-text-over-list.png")));
    ASSERT_TRUE(display.drop());
    EXPECT_TRUE(host.waitForLine("heard drop texts Pick up parcel on Someday"))
        << qPrintable(host.lines().join('\n'));
    // The other application keeps its text: the list took a copy.
    EXPECT_TRUE(editor.waitForLine("heard text dragged copy"))
        << qPrintable(editor.lines().join('\n'));
}
