// The user works a sectioned table in a real window: clicks a row, Shift-clicks a range,
// Ctrl-clicks (Command on the Mac) a row of the next section into the selection, walks with the
// arrow keys, then scrolls with the wheel to the last section and clicks a row there.
#include "e2e/HostProgram.h"
#include "e2e/VirtualDisplay.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

namespace {

// Clicks the point, with `modifier` ("shift", "ctrl") held when given.
bool clickWith(const VirtualDisplay& display, const QPoint& at, const QString& modifier = {})
{
    QStringList arguments {"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())};
    if (!modifier.isEmpty())
        arguments << "keydown" << modifier;
    arguments << "click" << "1";
    if (!modifier.isEmpty())
        arguments << "keyup" << modifier;
    return display.xdotool(arguments);
}

QString screenshotPath(const char* name)
{
    return QDir(QStringLiteral(BRIVANTA_TEST_OUTPUT_DIR)).filePath(QLatin1String(name));
}

} // namespace

TEST(TableSelectionJourney, ClickShiftClickCtrlClickArrowsAndTheWheel)
{
    VirtualDisplay display(QSize(640, 480));
    ASSERT_TRUE(display.isRunning()) << qPrintable(display.error());
    HostProgram host(display, QStringLiteral(BRIVANTA_TABLE_HOST));
    auto log = [&] { return host.lines().join('\n').toStdString(); };
    ASSERT_TRUE(host.waitForLine("heard scrolled 0")) << log();

    ASSERT_TRUE(clickWith(display, host.pointOf("row 0,1"))) << qPrintable(display.error());
    ASSERT_TRUE(host.waitForLine("heard selected (0,1)")) << log();
    ASSERT_TRUE(clickWith(display, host.pointOf("row 0,3"), "shift"));
    ASSERT_TRUE(host.waitForLine("heard selected (0,1) (0,2) (0,3)")) << log();
    ASSERT_TRUE(clickWith(display, host.pointOf("row 1,0"), "ctrl"));
    ASSERT_TRUE(host.waitForLine("heard selected (0,1) (0,2) (0,3) (1,0)")) << log();
    ASSERT_TRUE(display.screenshot(screenshotPath("table-selection-journey.png")))
        << qPrintable(display.error());

    // The arrows go on from the row clicked last; Shift extends.
    ASSERT_TRUE(display.key({"Down"}));
    ASSERT_TRUE(host.waitForLine("heard selected (1,1)")) << log();
    ASSERT_TRUE(display.key({"shift+Down"}));
    ASSERT_TRUE(host.waitForLine("heard selected (1,1) (1,2)")) << log();
    ASSERT_TRUE(display.key({"Up"}));
    ASSERT_TRUE(host.waitForOccurrence("heard selected (1,1)", 2)) << log();

    // Three notches of the wheel down bring the last section's first row into view.
    const QPoint over = host.pointOf("row 1,1");
    ASSERT_TRUE(display.xdotool({"mousemove", "--sync", QString::number(over.x()),
                                 QString::number(over.y()), "click", "--repeat", "3", "--delay",
                                 "40", "5"}));
    // The row's point is taken once all three have scrolled (40 points a notch): a point
    // reported after the second would be another row's by the time the click lands.
    ASSERT_TRUE(host.waitUntil([](const QStringList& lines) {
        for (qsizetype i = lines.size() - 1; i >= 0; --i)
            if (lines[i].startsWith(QLatin1String("heard scrolled ")))
                return lines[i] == QLatin1String("heard scrolled 120");
        return false;
    })) << log();
    ASSERT_NE(host.waitForPoint("row 2,0"), QPoint(-1, -1)) << log();

    ASSERT_TRUE(clickWith(display, host.pointOf("row 2,0")));
    ASSERT_TRUE(host.waitForLine("heard selected (2,0)")) << log();
    const QString screenshot = screenshotPath("table-selection-journey-scrolled.png");
    ASSERT_TRUE(display.screenshot(screenshot)) << qPrintable(display.error());
    EXPECT_EQ(QImage(screenshot).size(), display.size());

    EXPECT_EQ(host.heard("selected"),
              (QStringList {"selected (0,1)", "selected (0,1) (0,2) (0,3)",
                            "selected (0,1) (0,2) (0,3) (1,0)", "selected (1,1)",
                            "selected (1,1) (1,2)", "selected (1,1)", "selected (2,0)"}))
        << log();
}
