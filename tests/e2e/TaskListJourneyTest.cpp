// A new user's first hour with the task list of Brivanta itself: Escape throws a rename or a new
// row away, and what was typed is not in the database after quitting.
#include "SeededTasks.h"

#include "e2e/ApplicationProbe.h"
#include "e2e/HostProgram.h"
#include "e2e/VirtualDisplay.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace ApplicationProbe;

namespace {

QString output(const QString& name)
{
    return QDir(QStringLiteral(BRIVANTA_TEST_OUTPUT_DIR)).filePath(name);
}

} // namespace

TEST(TaskListJourney, EscapeKeepsTheOldNameAndAddsNoTask)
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

    // Rename: select the row, Return edits its title, the person types and thinks better of it.
    const QPoint row = waitForPoint(app, QStringLiteral("row Buy milk"));
    ASSERT_TRUE(display.clickAt(row));
    ASSERT_TRUE(display.key({"Return"}));
    ASSERT_TRUE(display.type(QStringLiteral("X")));
    ASSERT_TRUE(display.key({"Escape"}));
    EXPECT_TRUE(waitForRows(app, {"Buy milk"}, {"X"})) << qPrintable(report());

    // A new row: Ctrl+N, a title, Escape.
    ASSERT_TRUE(display.key({"ctrl+n"}));
    ASSERT_TRUE(display.type(QStringLiteral("Throwaway")));
    ASSERT_TRUE(display.key({"Escape"}));
    EXPECT_TRUE(waitForRows(app, {"Buy milk"}, {"Throwaway"})) << qPrintable(report());
    EXPECT_TRUE(display.screenshot(output(QStringLiteral("task-list-escape.png"))))
        << qPrintable(display.error());

    // Still usable afterwards: a new row typed and entered is kept.
    ASSERT_TRUE(display.key({"ctrl+n"}));
    ASSERT_TRUE(display.type(QStringLiteral("Call Anna")));
    ASSERT_TRUE(display.key({"Return"}));
    ASSERT_TRUE(waitForRows(app, {"Buy milk", "Call Anna"}, {"Throwaway", "X"}))
        << qPrintable(report());

    ASSERT_TRUE(display.key({"ctrl+q"}));
    int exitCode = -2;
    ASSERT_TRUE(app.waitForExit(10000, &exitCode)) << qPrintable(report());
    EXPECT_EQ(exitCode, 0);
    SeededTasks stored;
    ASSERT_TRUE(stored.isOpen());
    EXPECT_EQ(stored.statusOf(QStringLiteral("Buy milk")), 0);
    EXPECT_EQ(stored.statusOf(QStringLiteral("Call Anna")), 0);
    EXPECT_EQ(stored.statusOf(QStringLiteral("X")), std::nullopt);
    EXPECT_EQ(stored.statusOf(QStringLiteral("Throwaway")), std::nullopt);
}
