// A person who keeps their hands on the keyboard: Ctrl+1 to Ctrl+5 go to the five main tools,
// the arrow keys walk the sidebar, and Alt+V opens the View menu, where Return takes the first
// tool. The Task and Repository menus sit beside them.
#include "SeededTasks.h"

#include "e2e/ApplicationProbe.h"
#include "e2e/HostProgram.h"
#include "e2e/VirtualDisplay.h"

#include <QDir>
#include <QRect>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace ApplicationProbe;

namespace {

QString output(const char* name)
{
    return QDir(QStringLiteral(BRIVANTA_TEST_OUTPUT_DIR)).filePath(QLatin1String(name));
}

} // namespace

TEST(MenuJourney, SwitchToolsFromTheKeyboard)
{
    {
        SeededTasks seed;
        ASSERT_TRUE(seed.isOpen());
    }
    VirtualDisplay display;
    ASSERT_TRUE(display.isRunning()) << qPrintable(display.error());
    HostProgram app(display, QStringLiteral(BRIVANTA_APP), {}, environment(), true);
    const auto report = [&] { return lastReport(app.lines()).join('\n'); };
    ASSERT_TRUE(waitForReportLines(app, {"tool FOCUS/Today"})) << qPrintable(report());
    ASSERT_TRUE(focusWindow(display, QStringLiteral("^Brivanta$")));
    // The menu bar offers the five menus.
    for (const char* menu : {"File", "Edit", "View", "Task", "Repository"})
        EXPECT_NE(waitForPoint(app, QStringLiteral("menubar ") + QLatin1String(menu)),
                  QPoint(-1, -1))
            << menu;

    const std::pair<const char*, const char*> shortcuts[] = {
        {"ctrl+1", "tool FOCUS/Inbox"},      {"ctrl+2", "tool FOCUS/Today"},
        {"ctrl+3", "tool FOCUS/Scratch"},    {"ctrl+4", "tool FOCUS/ByProject"},
        {"ctrl+5", "tool FOCUS/ByCategory"},
    };
    for (const auto& [keys, tool] : shortcuts) {
        ASSERT_TRUE(display.key({QLatin1String(keys)}));
        ASSERT_TRUE(waitForReportLines(app, {QLatin1String(tool)})) << keys << "\n"
                                                                    << qPrintable(report());
    }

    // In the sidebar, Down goes to the next tool and Up back.
    const QPoint today = waitForPoint(app, QStringLiteral("source Today"));
    ASSERT_TRUE(display.clickAt(today));
    ASSERT_TRUE(waitForReportLines(app, {"tool FOCUS/Today"})) << qPrintable(report());
    ASSERT_TRUE(display.key({"Down"}));
    ASSERT_TRUE(waitForReportLines(app, {"tool FOCUS/Scratch"})) << qPrintable(report());
    ASSERT_TRUE(display.key({"Up"}));
    ASSERT_TRUE(waitForReportLines(app, {"tool FOCUS/Today"})) << qPrintable(report());

    // Alt+V opens the View menu with its first item ready: Return takes the Inbox.
    ASSERT_TRUE(display.key({"alt+v"}));
    ASSERT_TRUE(app.waitForOccurrence(QStringLiteral("probe menu shown"), 1, 30000))
        << qPrintable(app.lines().join('\n'));
    EXPECT_TRUE(app.lines().contains("probe menu enabled Inbox"));
    EXPECT_TRUE(display.screenshot(output("menu-view-from-keyboard.png")))
        << qPrintable(display.error());
    ASSERT_TRUE(display.key({"Return"}));
    ASSERT_TRUE(waitForReportLines(app, {"tool FOCUS/Inbox"})) << qPrintable(report());
}

namespace {

// The items of the latest menu shown that were enabled, in menu order.
QStringList enabledInLatestMenu(const QStringList& lines)
{
    qsizetype end = lines.lastIndexOf(QStringLiteral("probe menu shown"));
    qsizetype start = end - 1;
    while (start >= 0 && lines.at(start) != QLatin1String("probe menu shown"))
        --start;
    QStringList enabled;
    for (qsizetype i = start + 1; i < end; ++i)
        if (lines.at(i).startsWith(QLatin1String("probe menu enabled ")))
            enabled << lines.at(i).mid(19);
    return enabled;
}

} // namespace

// The Edit menu's Undo, Cut, Copy, Paste and Select All act on the title being typed, and are
// enabled only where they can act.
TEST(MenuJourney, EditMenuCommandsActOnTheTitleBeingTyped)
{
    {
        SeededTasks seed;
        ASSERT_TRUE(seed.isOpen());
        ASSERT_TRUE(seed.task(QStringLiteral("Call Anna"), 0, 0));
    }
    VirtualDisplay display;
    ASSERT_TRUE(display.isRunning()) << qPrintable(display.error());
    HostProgram app(display, QStringLiteral(BRIVANTA_APP), {}, environment(), true);
    const auto report = [&] { return lastReport(app.lines()).join('\n'); };
    ASSERT_TRUE(waitForReportLines(app, {"tool FOCUS/Today"})) << qPrintable(report());
    ASSERT_TRUE(focusWindow(display, QStringLiteral("^Brivanta$")));
    ASSERT_TRUE(display.key({"ctrl+1"}));
    ASSERT_TRUE(waitForRows(app, {"Call Anna"})) << qPrintable(report());

    // Nothing being typed: no text command can act.
    qsizetype menus = 0;
    const auto openEditMenu = [&] {
        return display.key({"alt+e"})
            && app.waitForOccurrence(QStringLiteral("probe menu shown"), ++menus, 30000);
    };
    ASSERT_TRUE(openEditMenu()) << qPrintable(app.lines().join('\n'));
    for (const char* item : {"Undo", "Cut", "Copy", "Paste", "Select All"})
        EXPECT_FALSE(enabledInLatestMenu(app.lines()).contains(QLatin1String(item))) << item;
    ASSERT_TRUE(display.key({"Escape"}));

    ASSERT_TRUE(display.key({"ctrl+n"}));
    ASSERT_TRUE(display.type(QStringLiteral("Buy milk")));
    const auto textCommands = [&] {
        return enabledInLatestMenu(app.lines())
            .filter(QRegularExpression(QStringLiteral("^(Undo|Redo|Cut|Copy|Paste|Select All)$")));
    };
    const auto choose = [&](const char* item) {
        const QPoint point = pointIn(app.lines(), QStringLiteral("menu ") + QLatin1String(item));
        return textCommands().contains(QLatin1String(item)) && point != QPoint(-1, -1)
            && display.clickAt(point);
    };
    // Typed text with the caret at its end: Undo, Paste and Select All, but nothing to copy.
    ASSERT_TRUE(openEditMenu());
    EXPECT_EQ(textCommands(), QStringList({"Undo", "Paste", "Select All"}));
    ASSERT_TRUE(choose("Select All")) << qPrintable(app.lines().join('\n'));
    ASSERT_TRUE(openEditMenu());
    EXPECT_EQ(textCommands(), QStringList({"Undo", "Cut", "Copy", "Paste", "Select All"}));
    ASSERT_TRUE(choose("Cut")) << qPrintable(app.lines().join('\n'));
    ASSERT_TRUE(display.type(QStringLiteral("Fresh ")));
    ASSERT_TRUE(openEditMenu());
    ASSERT_TRUE(choose("Paste")) << qPrintable(app.lines().join('\n'));
    EXPECT_TRUE(display.screenshot(output("menu-edit-paste.png"))) << qPrintable(display.error());
    ASSERT_TRUE(display.key({"Return"}));
    EXPECT_TRUE(waitForRows(app, {"Call Anna", "Fresh Buy milk"}, {"Buy milk", "Fresh "}))
        << qPrintable(report());
}

// Save as Checklist asks only for a name: its sheet is as tall as that row and its buttons, and
// Return stores the checklist.
TEST(MenuJourney, SaveAsChecklistAsksForANameInASheetThatFitsIt)
{
    {
        SeededTasks seed;
        ASSERT_TRUE(seed.isOpen());
        ASSERT_TRUE(seed.task(QStringLiteral("Pack the tent"), 0, 0));
    }
    VirtualDisplay display;
    ASSERT_TRUE(display.isRunning()) << qPrintable(display.error());
    HostProgram app(display, QStringLiteral(BRIVANTA_APP), {}, environment(), true);
    const auto report = [&] { return lastReport(app.lines()).join('\n'); };
    ASSERT_TRUE(waitForReportLines(app, {"tool FOCUS/Today"})) << qPrintable(report());
    ASSERT_TRUE(focusWindow(display, QStringLiteral("^Brivanta$")));
    ASSERT_TRUE(display.key({"ctrl+1"}));
    ASSERT_TRUE(waitForRows(app, {"Pack the tent"})) << qPrintable(report());
    ASSERT_TRUE(display.clickAt(waitForPoint(app, QStringLiteral("row Pack the tent"))));

    ASSERT_TRUE(display.key({"alt+f"}));
    // The menu's points come outside a report, so a report printed after the menu opened must
    // not hide them.
    const QPoint item = waitForMenuItem(app, QStringLiteral("Save as Checklist…"));
    ASSERT_NE(item, QPoint(-1, -1)) << qPrintable(app.lines().join('\n'));
    ASSERT_TRUE(display.clickAt(item));
    ASSERT_TRUE(waitForReportLines(app, {"sheet-title Save as Checklist"})) << qPrintable(report());

    const QStringList sheet =
        reportedAfter(app.lines(), QStringLiteral("window detailSheet ")).split(QLatin1Char(' '));
    ASSERT_EQ(sheet.size(), 4) << qPrintable(report());
    const QRect frame(sheet[0].toInt(), sheet[1].toInt(), sheet[2].toInt(), sheet[3].toInt());
    EXPECT_EQ(frame.width(), 480);
    EXPECT_LT(frame.height(), 160) << "no empty field above the buttons";
    const QPoint ok = waitForPoint(app, QStringLiteral("sheet-button OK"));
    EXPECT_TRUE(frame.contains(ok)) << qPrintable(report());
    EXPECT_TRUE(display.screenshot(output("menu-save-as-checklist.png")))
        << qPrintable(display.error());

    ASSERT_TRUE(display.type(QStringLiteral("Camping")));
    ASSERT_TRUE(display.key({"Return"}));
    EXPECT_TRUE(waitForReport(app, [](const QStringList& lines) {
        return !lines.contains(QStringLiteral("sheet-title Save as Checklist"));
    })) << qPrintable(report());
    // The checklist is offered where checklists are pasted from.
    ASSERT_TRUE(display.key({"alt+f"}));
    ASSERT_TRUE(app.waitForOccurrence(QStringLiteral("probe menu shown"), 2, 30000));
    EXPECT_TRUE(app.lines().contains(QStringLiteral("probe menu enabled Paste from Checklist")))
        << qPrintable(app.lines().join('\n'));
}
