// A new user in Brivanta itself: selects a task in the Inbox and opens its information from the
// Edit menu, writes a reminder time and notes into the info panel and closes it; asks to
// delete all completed tasks and thinks better of it; prints the list into a PDF.
#include "SeededTasks.h"

#include "e2e/ApplicationProbe.h"
#include "e2e/HostProgram.h"
#include "e2e/VirtualDisplay.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

using namespace ApplicationProbe;

namespace {

QString output(const char* name)
{
    return QDir(QStringLiteral(BRIVANTA_TEST_OUTPUT_DIR)).filePath(QLatin1String(name));
}

// The text of a PDF as pdftotext reads it; null when it could not.
QString pdfText(const QString& path)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The X window of the window the latest report names `name`; empty when none.
QString windowId(const QStringList& lines, const QString& name)
{
    return reportedAfter(lines, QStringLiteral("window-id ") + name + QLatin1Char(' '));
}

} // namespace

TEST(InformationJourney, EditATaskInTheInfoPanelKeepCompletedTasksAndPrintTheList)
{
    {
        SeededTasks seed;
        ASSERT_TRUE(seed.isOpen());
        const int64_t home = seed.project(QStringLiteral("Home"));
        ASSERT_TRUE(home);
        ASSERT_TRUE(seed.task(QStringLiteral("Buy milk"), 0, home, 0));
        ASSERT_TRUE(seed.task(QStringLiteral("Water the plants"), 0, home));
        ASSERT_TRUE(seed.task(QStringLiteral("Old report"), 4, home));
    }
    VirtualDisplay display;
    ASSERT_TRUE(display.isRunning()) << qPrintable(display.error());
    HostProgram app(display, QStringLiteral(BRIVANTA_APP), {}, environment(), true);
    const auto report = [&] { return lastReport(app.lines()).join('\n'); };
    const auto click = [&](const QString& name) {
        const QPoint point = waitForPoint(app, name);
        return point != QPoint(-1, -1) && display.clickAt(point);
    };
    // Opens a menu of the menu bar and chooses the item.
    const auto choose = [&](const QString& menu, const QString& item, qsizetype opening) {
        if (!click(QStringLiteral("menubar ") + menu))
            return false;
        const QPoint point = waitForMenuItem(app, item, opening);
        return point != QPoint(-1, -1) && display.clickAt(point);
    };
    ASSERT_TRUE(waitForReportLines(app, {"tool FOCUS/Today"})) << qPrintable(report());
    ASSERT_TRUE(focusWindow(display, QStringLiteral("^Brivanta$")));
    ASSERT_TRUE(display.key({"ctrl+1"}));
    ASSERT_TRUE(waitForRows(app, {"Buy milk", "Water the plants"})) << qPrintable(report());

    // Without a selected task, Show Information is disabled.
    ASSERT_TRUE(click(QStringLiteral("menubar Edit"))) << qPrintable(report());
    ASSERT_TRUE(app.waitForOccurrence(QStringLiteral("probe menu shown"), 1, 30000));
    EXPECT_TRUE(app.lines().contains("probe menu disabled Show Information"));
    ASSERT_TRUE(display.key({"Escape"}));

    // Selected, it is enabled and opens the task's form in the info panel.
    ASSERT_TRUE(click(QStringLiteral("row Buy milk"))) << qPrintable(report());
    ASSERT_TRUE(choose(QStringLiteral("Edit"), QStringLiteral("Show Information"), 2))
        << qPrintable(app.lines().join('\n'));
    EXPECT_TRUE(app.lines().contains("probe menu enabled Show Information"));
    ASSERT_TRUE(waitForReportLines(app, {"field Subject=Buy milk"})) << qPrintable(report());
    EXPECT_FALSE(reportedAfter(app.lines(), QStringLiteral("window infoPanel ")).isNull());
    EXPECT_TRUE(display.screenshot(output("information-panel.png"))) << qPrintable(display.error());

    // A reminder time and notes, then Escape closes the panel.
    const QString panel = windowId(app.lines(), QStringLiteral("infoPanel"));
    ASSERT_FALSE(panel.isEmpty()) << qPrintable(report());
    const QPoint reminder = waitForPoint(app, QStringLiteral("field Reminder"));
    const QPoint notes = waitForPoint(app, QStringLiteral("field Notes"));
    ASSERT_TRUE(display.clickAt(reminder));
    ASSERT_TRUE(display.xdotool({"windowfocus", "--sync", panel})) << qPrintable(display.error());
    ASSERT_TRUE(display.clickAt(reminder));
    ASSERT_TRUE(display.type(QStringLiteral("9:30")));
    ASSERT_TRUE(display.key({"Tab"}));
    ASSERT_TRUE(display.clickAt(notes));
    ASSERT_TRUE(display.type(QStringLiteral("Bring the blue bags")));
    EXPECT_TRUE(display.screenshot(output("information-panel-filled.png")))
        << qPrintable(display.error());
    ASSERT_TRUE(display.key({"Escape"}));
    ASSERT_TRUE(waitForReport(app, [](const QStringList& lines) {
        return std::none_of(lines.begin(), lines.end(), [](const QString& line) {
            return line.startsWith(QLatin1String("window infoPanel "));
        });
    })) << qPrintable(report());

    // Delete All Completed asks first; Escape keeps the tasks.
    ASSERT_TRUE(focusWindow(display, QStringLiteral("^Brivanta$")));
    ASSERT_TRUE(choose(QStringLiteral("Task"), QStringLiteral("Delete All Completed…"), 3))
        << qPrintable(app.lines().join('\n'));
    ASSERT_TRUE(waitForReport(app, [](const QStringList& lines) {
        return std::any_of(lines.begin(), lines.end(), [](const QString& line) {
            return line.startsWith(QLatin1String("window confirmationSheet "));
        });
    })) << qPrintable(report());
    EXPECT_TRUE(display.screenshot(output("information-delete-completed.png")))
        << qPrintable(display.error());
    const QString alert = windowId(app.lines(), QStringLiteral("confirmationSheet"));
    ASSERT_TRUE(display.xdotool({"windowfocus", "--sync", alert})) << qPrintable(display.error());
    ASSERT_TRUE(display.key({"Escape"}));
    ASSERT_TRUE(waitForReport(app, [](const QStringList& lines) {
        return std::none_of(lines.begin(), lines.end(), [](const QString& line) {
            return line.startsWith(QLatin1String("window confirmationSheet "));
        });
    })) << qPrintable(report());

    // File > Print: the print dialog, and Return prints the list into a PDF in the home folder.
    ASSERT_TRUE(focusWindow(display, QStringLiteral("^Brivanta$")));
    ASSERT_TRUE(display.key({"ctrl+p"}));
    ASSERT_TRUE(waitForReport(app, [](const QStringList& lines) {
        return std::any_of(lines.begin(), lines.end(), [](const QString& line) {
            return line.startsWith(QLatin1String("window printDialog "));
        });
    })) << qPrintable(report());
    EXPECT_TRUE(display.screenshot(output("information-print-dialog.png")))
        << qPrintable(display.error());
    const QString dialog = windowId(app.lines(), QStringLiteral("printDialog"));
    ASSERT_TRUE(display.xdotool({"windowfocus", "--sync", dialog})) << qPrintable(display.error());
    ASSERT_TRUE(display.key({"Return"}));
    const QString pdf = QDir::home().filePath(QStringLiteral("Inbox.pdf"));
    ASSERT_TRUE(app.waitUntil([&](const QStringList&) { return !pdfText(pdf).isEmpty(); }))
        << qPrintable(app.lines().join('\n'));
    const QString printed = pdfText(pdf);
    EXPECT_TRUE(printed.contains("Buy milk")) << qPrintable(printed);
    EXPECT_TRUE(printed.contains("Water the plants")) << qPrintable(printed);

    ASSERT_TRUE(focusWindow(display, QStringLiteral("^Brivanta$")));
    ASSERT_TRUE(quitsWithCtrlQ(display, app));

    // What the panel stored, and the completed task still there.
    SeededTasks after;
    ASSERT_TRUE(after.isOpen());
    const auto milk = after.taskNamed(QStringLiteral("Buy milk"));
    ASSERT_NE(milk, nullptr);
    EXPECT_EQ(milk->notes(), "Bring the blue bags");
    ASSERT_TRUE(milk->reminder().isValid());
    EXPECT_EQ(milk->reminder().toLocalTime().time(), QTime(9, 30));
    EXPECT_EQ(after.statusOf(QStringLiteral("Old report")).value_or(-1), 4);
}

// The info panel follows its task renamed in the row. Ctrl+Q pressed while the panel has the
// keyboard quits, as from the main window, and keeps the notes still being typed there.
TEST(InformationJourney, ThePanelFollowsARenameAndCtrlQFromItKeepsTheNotesBeingTyped)
{
    {
        SeededTasks seed;
        ASSERT_TRUE(seed.isOpen());
        ASSERT_TRUE(seed.task(QStringLiteral("Buy milk"), 0, 0));
    }
    VirtualDisplay display;
    ASSERT_TRUE(display.isRunning()) << qPrintable(display.error());
    HostProgram app(display, QStringLiteral(BRIVANTA_APP), {}, environment(), true);
    const auto report = [&] { return lastReport(app.lines()).join('\n'); };
    ASSERT_TRUE(waitForReportLines(app, {"tool FOCUS/Today"})) << qPrintable(report());
    ASSERT_TRUE(focusWindow(display, QStringLiteral("^Brivanta$")));
    ASSERT_TRUE(display.key({"ctrl+1"}));
    ASSERT_TRUE(waitForRows(app, {"Buy milk"})) << qPrintable(report());
    ASSERT_TRUE(display.clickAt(waitForPoint(app, QStringLiteral("row Buy milk"))));
    ASSERT_TRUE(display.key({"ctrl+i"}));
    ASSERT_TRUE(waitForReportLines(app, {"field Subject=Buy milk"})) << qPrintable(report());

    // Renamed in its row meanwhile, the task shows its new name in the panel too.
    // (The panel lies over the row's middle: the selected row is edited from the keyboard.)
    ASSERT_TRUE(focusWindow(display, QStringLiteral("^Brivanta$")));
    ASSERT_TRUE(display.key({"Return"}));
    ASSERT_TRUE(display.type(QStringLiteral("Buy oat milk")));
    ASSERT_TRUE(display.key({"Return"}));
    ASSERT_TRUE(waitForReportLines(app, {"field Subject=Buy oat milk"})) << qPrintable(report());

    const QString panel = windowId(app.lines(), QStringLiteral("infoPanel"));
    ASSERT_FALSE(panel.isEmpty()) << qPrintable(report());
    const QPoint notes = waitForPoint(app, QStringLiteral("field Notes"));
    ASSERT_TRUE(display.clickAt(notes));
    ASSERT_TRUE(display.xdotool({"windowfocus", "--sync", panel})) << qPrintable(display.error());
    ASSERT_TRUE(display.clickAt(notes));
    ASSERT_TRUE(display.type(QStringLiteral("Two litres")));
    ASSERT_TRUE(quitsWithCtrlQ(display, app));

    SeededTasks after;
    ASSERT_TRUE(after.isOpen());
    const auto milk = after.taskNamed(QStringLiteral("Buy oat milk"));
    ASSERT_NE(milk, nullptr);
    EXPECT_EQ(milk->notes(), "Two litres");
}
