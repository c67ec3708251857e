// The user edits rows in place in a real window: double-clicks a row's title, types, tabs to its
// notes and on into the next row, types again and leaves with Escape. The table's stand-in
// hears each change once, in order, with the row and field it came from.
#include "e2e/HostProgram.h"
#include "e2e/VirtualDisplay.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

TEST(RowCellsJourney, DoubleClickTypeTabOnAndEscape)
{
    VirtualDisplay display(QSize(640, 480));
    ASSERT_TRUE(display.isRunning()) << qPrintable(display.error());
    HostProgram host(display, QStringLiteral(BRIVANTA_ROW_CELLS_HOST));
    ASSERT_TRUE(host.waitForLine("ready")) << qPrintable(host.lines().join('\n'));
    auto log = [&] { return host.lines().join('\n').toStdString(); };

    const QPoint title = host.pointOf("title 0");
    ASSERT_TRUE(display.xdotool({"mousemove", "--sync", QString::number(title.x()),
                                 QString::number(title.y()), "click", "--repeat", "2",
                                 "--delay", "80", "1"}))
        << qPrintable(display.error());
    ASSERT_TRUE(host.waitForLine("heard focus (0,0) title")) << log();
    ASSERT_TRUE(display.key({"ctrl+a"}));
    ASSERT_TRUE(display.type("Buy milk"));
    ASSERT_TRUE(display.key({"Tab"}));
    // Tab selects the whole of the notes, so typing replaces them.
    ASSERT_TRUE(host.waitForLine("heard focus (0,0) notes")) << log();
    ASSERT_TRUE(display.type("Two litres"));
    ASSERT_TRUE(display.key({"Tab"}));
    ASSERT_TRUE(host.waitForLine("heard focus (0,1) title")) << log();
    ASSERT_TRUE(display.type("Rye bread"));
    const QString screenshot =
        QDir(QStringLiteral(BRIVANTA_TEST_OUTPUT_DIR)).filePath("row-cells-journey.png");
    ASSERT_TRUE(display.screenshot(screenshot)) << qPrintable(display.error());
    EXPECT_EQ(QImage(screenshot).size(), display.size());
    ASSERT_TRUE(display.key({"Escape"}));
    // Escape throws the unfinished edit away: the second row's title is never reported.
    ASSERT_TRUE(host.waitForLine("heard focus (0,1) row")) << log();

    EXPECT_EQ(host.heard("changed"),
              (QStringList {"changed (0,0) title Buy milk", "changed (0,0) notes Two litres"}))
        << log();
    EXPECT_EQ(host.heard("next key view"), QStringList {"next key view (0,0)"}) << log();
}
