// A person's morning in Brivanta itself, over a database of theirs: Today shows what is due and
// the first next task of each project; a task done is completed with two clicks on its status
// button and leaves once the moment to take it back has passed; a new task is typed in place
// among the next tasks; All then shows what Focus leaves out. Right after the start, a row
// answers the pointer.
#include "SeededTasks.h"

#include "e2e/ApplicationProbe.h"
#include "e2e/HostProgram.h"
#include "e2e/VirtualDisplay.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace ApplicationProbe;

TEST(TodayJourney, CompleteATaskTypeANextOneAndLookAtEverything)
{
    {
        SeededTasks seed;
        ASSERT_TRUE(seed.isOpen());
        const int64_t home = seed.project(QStringLiteral("Home"));
        const int64_t work = seed.project(QStringLiteral("Work"));
        ASSERT_TRUE(home && work);
        ASSERT_TRUE(seed.task(QStringLiteral("Pay the rent"), 2, home, -1));
        ASSERT_TRUE(seed.task(QStringLiteral("Water the plants"), 2, home, 0));
        ASSERT_TRUE(seed.task(QStringLiteral("See the dentist"), 2, home, 1));
        ASSERT_TRUE(seed.task(QStringLiteral("Renew the passport"), 2, home, 40));
        ASSERT_TRUE(seed.task(QStringLiteral("Fix the bike"), 2, home));
        ASSERT_TRUE(seed.task(QStringLiteral("Draft the report"), 2, work));
        ASSERT_TRUE(seed.task(QStringLiteral("Send the report"), 2, work));
    }
    VirtualDisplay display;
    ASSERT_TRUE(display.isRunning()) << qPrintable(display.error());
    HostProgram app(display, QStringLiteral(BRIVANTA_APP), {}, environment(), true);
    const auto report = [&] { return lastReport(app.lines()).join('\n'); };

    // Today opens in Focus: what is due in the next days and each project's first next task.
    ASSERT_TRUE(waitForReportLines(app, {"tool FOCUS/Today"})) << qPrintable(report());
    ASSERT_TRUE(waitForRows(
        app,
        {"Pay the rent", "Water the plants", "See the dentist", "Fix the bike", "Draft the report"},
        {"Renew the passport", "Send the report"}))
        << qPrintable(report());
    ASSERT_TRUE(focusWindow(display, QStringLiteral("^Brivanta$")));

    // Two clicks on the status button complete the watering; the row goes a moment later.
    const QPoint status = waitForPoint(app, QStringLiteral("status Water the plants"));
    ASSERT_NE(status, QPoint(-1, -1)) << qPrintable(report());
    ASSERT_TRUE(clickTimes(display, status, 2)) << qPrintable(display.error());
    ASSERT_TRUE(waitForRows(app, {"Pay the rent", "Fix the bike"}, {"Water the plants"}))
        << qPrintable(report());

    // Ctrl+N opens a row among the next tasks; the new task is typed in place.
    ASSERT_TRUE(display.key({"ctrl+n"}));
    ASSERT_TRUE(display.type(QStringLiteral("Call the plumber")));
    ASSERT_TRUE(display.key({"Return"}));
    ASSERT_TRUE(waitForRows(app, {"Call the plumber", "Fix the bike", "Draft the report"}))
        << qPrintable(report());

    // All shows every due task and every next task.
    const QPoint all = waitForPoint(app, QStringLiteral("button All"));
    ASSERT_NE(all, QPoint(-1, -1)) << qPrintable(report());
    ASSERT_TRUE(display.clickAt(all));
    EXPECT_TRUE(waitForRows(
        app, {"Renew the passport", "Send the report", "Call the plumber", "Draft the report"},
        {"Water the plants"}))
        << qPrintable(report());
    EXPECT_TRUE(display.screenshot(
        QDir(QStringLiteral(BRIVANTA_TEST_OUTPUT_DIR)).filePath("today-journey.png")))
        << qPrintable(display.error());

    ASSERT_TRUE(quitsWithCtrlQ(display, app));
    // What the person did is kept.
    SeededTasks stored;
    ASSERT_TRUE(stored.isOpen());
    EXPECT_EQ(stored.statusOf(QStringLiteral("Water the plants")), 4);
    EXPECT_EQ(stored.statusOf(QStringLiteral("Call the plumber")), 2);
}

namespace {

// The part `area` of the screen as it shows now; a null image when no screenshot was taken.
QImage shownPart(const VirtualDisplay& display, const QTemporaryDir& folder, const QRect& area)
{
    const QString path = folder.filePath(QStringLiteral("screen.png"));
    if (!display.screenshot(path))
        return QImage();
    return QImage(path).copy(area).convertToFormat(QImage::Format_RGB32);
}

// Takes screenshots for up to `timeoutMs` until `area` shows what `wanted` answers true for.
bool waitForPart(const VirtualDisplay& display, const QTemporaryDir& folder, const QRect& area,
                 const std::function<bool(const QImage&)>& wanted, int timeoutMs = 20000)
{
    QDeadlineTimer deadline(timeoutMs);
    do {
        const QImage part = shownPart(display, folder, area);
        if (!part.isNull() && wanted(part))
            return true;
    } while (!deadline.hasExpired());
    return false;
}

} // namespace

TEST(TodayJourney, ARowAnswersThePointerRightAfterTheStart)
{
    {
        SeededTasks seed;
        ASSERT_TRUE(seed.isOpen());
        const int64_t home = seed.project(QStringLiteral("Home"));
        ASSERT_TRUE(home);
        ASSERT_TRUE(seed.task(QStringLiteral("Water the plants"), 2, home, 0));
        ASSERT_TRUE(seed.task(QStringLiteral("See the dentist"), 2, home, 1));
    }
    VirtualDisplay display;
    ASSERT_TRUE(display.isRunning()) << qPrintable(display.error());
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    HostProgram app(display, QStringLiteral(BRIVANTA_APP), {}, environment(), true);
    const auto report = [&] { return lastReport(app.lines()).join('\n'); };
    ASSERT_TRUE(waitForRows(app, {"Water the plants", "See the dentist"})) << qPrintable(report());

    // The window is the one in front without anyone clicking it: the project's name under the
    // pointer takes its highlight, and gives it back when the pointer leaves.
    const QStringList field
        = reportedAfter(app.lines(), QStringLiteral("project-field Water the plants ")).split(u' ');
    ASSERT_EQ(field.size(), 4) << qPrintable(report());
    const QRect area(field[0].toInt(), field[1].toInt(), field[2].toInt(), field[3].toInt());
    ASSERT_FALSE(area.isEmpty()) << qPrintable(report());
    // From outside the window, whatever the pointer was over at the start: the picture once it
    // holds still.
    ASSERT_TRUE(display.moveTo(QPoint(2, 2))) << qPrintable(display.error());
    QImage plain = shownPart(display, folder, area);
    ASSERT_TRUE(waitForPart(display, folder, area, [&](const QImage& part) {
        const bool still = part == plain;
        plain = part;
        return still;
    })) << qPrintable(display.error());
    ASSERT_TRUE(display.moveTo(area.center())) << qPrintable(display.error());
    EXPECT_TRUE(waitForPart(display, folder, area, [&](const QImage& part) {
        return part != plain;
    })) << "no highlight under the pointer";
    ASSERT_TRUE(display.moveTo(QPoint(2, 2))) << qPrintable(display.error());
    EXPECT_TRUE(waitForPart(display, folder, area, [&](const QImage& part) {
        return part == plain;
    })) << "the highlight stayed after the pointer left";
}
