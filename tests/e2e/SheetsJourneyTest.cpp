// A tool's screen asks the person things: a confirmation answered with Return, a form sheet left
// with Escape, then a form in the info panel over the window.
#include "e2e/HostProgram.h"
#include "e2e/VirtualDisplay.h"

#include <QDir>
#include <QRect>

#include <gtest/gtest.h>

namespace {

QRect frameIn(const QStringList& lines, const QString& name)
{
    const QString prefix = QStringLiteral("frame ") + name + QLatin1Char(' ');
    for (const QString& line : lines)
        if (line.startsWith(prefix)) {
            const QStringList parts = line.mid(prefix.size()).split(QLatin1Char(' '));
            if (parts.size() == 4)
                return QRect(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(),
                             parts[3].toInt());
        }
    return QRect();
}

QString screenshotPath(const QString& name)
{
    return QDir(QStringLiteral(BRIVANTA_TEST_OUTPUT_DIR)).filePath(name + QStringLiteral(".png"));
}

} // namespace

TEST(SheetsJourney, ConfirmWithReturnLeaveAFormWithEscapeThenEditInTheInfoPanel)
{
    VirtualDisplay display;
    ASSERT_TRUE(display.isRunning()) << qPrintable(display.error());
    HostProgram host(display, QStringLiteral(BRIVANTA_SHEETS_HOST));
    const auto output = [&] { return host.lines().join('\n'); };

    // The confirmation: Return takes the default button.
    ASSERT_TRUE(host.waitForLine("confirmation ready")) << qPrintable(output());
    ASSERT_TRUE(display.xdotool({"windowfocus", "--sync", host.windowNamed("alert")}))
        << qPrintable(display.error());
    EXPECT_TRUE(display.screenshot(screenshotPath("sheets-confirmation")))
        << qPrintable(display.error());
    ASSERT_TRUE(display.key({"Return"}));
    ASSERT_TRUE(host.waitForLine("heard confirmationSheet 8 1")) << qPrintable(output());

    // The form sheet: Escape closes it without the form's Cancel.
    ASSERT_TRUE(host.waitForLine("sheet ready")) << qPrintable(output());
    ASSERT_TRUE(display.xdotool({"windowfocus", "--sync", host.windowNamed("sheet")}))
        << qPrintable(display.error());
    EXPECT_TRUE(display.screenshot(screenshotPath("sheets-form-sheet")))
        << qPrintable(display.error());
    ASSERT_TRUE(display.key({"Escape"}));
    ASSERT_TRUE(host.waitForLine("heard sheet closed")) << qPrintable(output());
    EXPECT_FALSE(host.lines().contains("heard cancel"));

    // The info panel opens over the main window, centred across it.
    ASSERT_TRUE(host.waitForLine("panel ready")) << qPrintable(output());
    const QRect main = frameIn(host.lines(), "main");
    const QRect panel = frameIn(host.lines(), "panel");
    ASSERT_FALSE(main.isEmpty());
    EXPECT_EQ(panel.size(), QSize(350, 460));
    EXPECT_TRUE(main.intersects(panel));
    // Centred as made (360 wide); the form then narrowed it from the right.
    EXPECT_NEAR(panel.center().x(), main.center().x(), 6);
    EXPECT_TRUE(display.screenshot(screenshotPath("sheets-info-panel")))
        << qPrintable(display.error());
    // Nothing was reported as an edit along the way.
    EXPECT_TRUE(host.heard("changed").isEmpty()) << qPrintable(output());
}
