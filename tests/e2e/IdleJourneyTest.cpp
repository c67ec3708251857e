// A person leaves Brivanta open all day: on whichever tool it shows, with ten tasks of theirs, it
// must sit still: no repaint asking for the next one, no CPU burnt while nothing happens. The
// probe watches five seconds after each tool has settled (repaint passes, paint events, CPU time
// read from /proc/self/stat), also after a task was added, edited and completed.
#include "SeededTasks.h"

#include "e2e/ApplicationProbe.h"
#include "e2e/HostProgram.h"
#include "e2e/VirtualDisplay.h"

#include <QDir>
#include <QProcess>
#include <QSettings>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

using namespace ApplicationProbe;

namespace {

constexpr int kWatchMs = 5000;
// A focused field's caret blinks: twice a second the window looks for work and repaints the
// field. Beyond that a handful, for a repaint queued when the watch began. A repaint loop runs
// at the screen's rate, hundreds of passes in the watch.
constexpr int64_t kMostRepaintPasses = 2 * kWatchMs / 1000 + 5;
constexpr int64_t kMostPaintEventsPerPass = 15;
// A loop burns most of a core; sitting still costs well under a tenth of one even with the
// sanitizers of the test build.
constexpr double kMostCpuShare = 0.1;

struct Idle {
    int64_t passes = 0;
    int64_t paints = 0;
    double cpuMs = 0;
    double wallMs = 0;
    int64_t requestsWhileDrawing = 0;
};

std::ostream& operator<<(std::ostream& out, const Idle& idle)
{
    return out << idle.passes << " repaint passes, " << idle.paints << " paint events, "
               << idle.cpuMs << " ms CPU in " << idle.wallMs << " ms, "
               << idle.requestsWhileDrawing << " display requests while drawing";
}

// The ten tasks: due today and soon, next tasks of two projects, the Inbox, Someday, flagged,
// assigned, done and in the trash, so that every tool has rows to show.
void seedTenTasks()
{
    SeededTasks seed;
    ASSERT_TRUE(seed.isOpen());
    const int64_t home = seed.project(QStringLiteral("Home"));
    const int64_t work = seed.project(QStringLiteral("Work"));
    ASSERT_TRUE(home && work);
    ASSERT_TRUE(seed.task(QStringLiteral("Pay the rent"), 2, home, 0));
    ASSERT_TRUE(seed.task(QStringLiteral("See the dentist"), 2, home, 1));
    ASSERT_TRUE(seed.task(QStringLiteral("Fix the bike"), 2, home));
    ASSERT_TRUE(seed.task(QStringLiteral("Draft the report"), 2, work, std::nullopt, true));
    ASSERT_TRUE(seed.task(QStringLiteral("Send the report"), 2, work));
    ASSERT_TRUE(seed.task(QStringLiteral("Buy stamps"), 0, home));
    ASSERT_TRUE(seed.task(QStringLiteral("Book the flights"), 0, work));
    ASSERT_TRUE(seed.task(QStringLiteral("Learn Italian"), 1, home));
    ASSERT_TRUE(seed.task(QStringLiteral("Old draft"), 6, work));
    ASSERT_TRUE(seed.task(QStringLiteral("Renew the passport"), 2, home, 40, true));
}

class IdleJourney : public ::testing::Test {
protected:
    void SetUp() override
    {
        seedTenTasks();
        // The review tools are hidden until a person shows them in the preferences.
        QSettings preferences(QSettings::NativeFormat, QSettings::UserScope,
                              QStringLiteral("Brivanta"), QStringLiteral("Brivanta"));
        for (const char* tool : {"Assigned", "Priorities", "Flagged"})
            preferences.setValue(QStringLiteral("userInterfaceShow") + QLatin1String(tool), true);
        preferences.sync();
        ASSERT_TRUE(display.isRunning()) << qPrintable(display.error());
        app.emplace(display, QStringLiteral(BRIVANTA_APP), QStringList(), environment(), true);
        ASSERT_TRUE(waitForReportLines(*app, {"tool FOCUS/Today"})) << qPrintable(report());
        ASSERT_TRUE(focusWindow(display, QStringLiteral("^Brivanta$")));
    }
    void TearDown() override
    {
        if (!app || !app->isRunning())
            return;
        display.key({"ctrl+q"});
        int exitCode = -2;
        EXPECT_TRUE(app->waitForExit(10000, &exitCode)) << qPrintable(report());
        EXPECT_EQ(exitCode, 0);
    }

    QString report() const { return app ? lastReport(app->lines()).join('\n') : QString(); }

    // Switches to `tool` the way a person does: a click on its sidebar entry `source`, or the
    // Find command for the search.
    void show(const QString& tool, const QString& source)
    {
        if (source.isEmpty()) {
            ASSERT_TRUE(display.key({"ctrl+shift+f"}));
        } else {
            const QPoint point = waitForPoint(*app, QStringLiteral("source ") + source);
            ASSERT_NE(point, QPoint(-1, -1)) << qPrintable(report());
            ASSERT_TRUE(display.clickAt(point));
        }
        ASSERT_TRUE(waitForReportLines(*app, {QStringLiteral("tool ") + tool}))
            << qPrintable(report());
    }

    // Has the probe watch the application for five seconds; nullopt when it did not answer.
    std::optional<Idle> watch()
    {
        const QString marker = QStringLiteral("probe idle ");
        const auto answers = [&](const QStringList& lines) {
            return std::count_if(lines.begin(), lines.end(),
                                 [&](const QString& line) { return line.startsWith(marker); });
        };
        const qsizetype before = answers(app->lines());
        // A later start hands the request over to the running application and ends.
        QProcess later;
        later.setProcessEnvironment(app->environment());
        later.setProcessChannelMode(QProcess::ForwardedChannels);
        later.start(QStringLiteral(BRIVANTA_APP),
                    {QStringLiteral("--probe-idle=%1").arg(kWatchMs)});
        if (!later.waitForFinished(60000) || later.exitCode() != 0)
            return std::nullopt;
        if (!app->waitUntil([&](const QStringList& lines) { return answers(lines) > before; },
                            kWatchMs + 30000))
            return std::nullopt;
        QString answer;
        for (const QString& line : app->lines())
            if (line.startsWith(marker))
                answer = line.mid(marker.size());
        const QStringList fields = answer.split(QLatin1Char(' '));
        if (fields.size() != 5)
            return std::nullopt;
        return Idle {fields.at(0).toLongLong(), fields.at(1).toLongLong(), fields.at(2).toDouble(),
                     fields.at(3).toDouble(), fields.at(4).toLongLong()};
    }

    // The application sat still over the watch: no more repaints than a blinking caret asks
    // for, no paint asking for the next, and a small share of the wall time in CPU.
    void expectIdle(const QString& where)
    {
        const std::optional<Idle> idle = watch();
        ASSERT_TRUE(idle) << qPrintable(where) << "\n" << qPrintable(app->lines().join('\n'));
        SCOPED_TRACE(qPrintable(where));
        EXPECT_GE(idle->wallMs, kWatchMs) << *idle;
        EXPECT_LE(idle->passes, kMostRepaintPasses) << *idle;
        EXPECT_LE(idle->paints, kMostPaintEventsPerPass * std::max<int64_t>(idle->passes, 1))
            << *idle;
        EXPECT_EQ(idle->requestsWhileDrawing, 0) << *idle;
        EXPECT_LT(idle->cpuMs, kMostCpuShare * idle->wallMs) << *idle;
    }

    void expectIdleOn(const std::vector<std::pair<QString, QString>>& tools)
    {
        for (const auto& [tool, source] : tools) {
            show(tool, source);
            if (HasFatalFailure())
                return;
            expectIdle(tool);
        }
    }

    VirtualDisplay display;
    std::optional<HostProgram> app;
};

} // namespace

// Today is where Brivanta opens; it and the Focus tools stay still.
TEST_F(IdleJourney, TodayAndTheFocusToolsSitStill)
{
    expectIdle(QStringLiteral("FOCUS/Today at start"));
    expectIdleOn({{"FOCUS/Inbox", "Inbox"},
                  {"FOCUS/ByProject", "Projects"},
                  {"FOCUS/ByCategory", "Categories"},
                  {"FOCUS/Today", "Today"}});
}

TEST_F(IdleJourney, TheBoardsAndTheCalendarSitStill)
{
    expectIdleOn({{"FOCUS/Scratch", "Scratchboard"},
                  {"FOCUS/Organize", "Organize"},
                  {"FOCUS/Calendar", "Calendar"}});
}

TEST_F(IdleJourney, TheReviewToolsSitStill)
{
    expectIdleOn({{"MANAGE/Priorities", "Priorities"},
                  {"MANAGE/Assigned", "Assigned"},
                  {"MANAGE/Flagged", "Flagged"}});
}

TEST_F(IdleJourney, SomedayTheArchiveAndASearchSitStill)
{
    expectIdleOn({{"MORE/Someday", "Someday"}, {"MORE/Archive", "Archive"}, {"SearchTasks", ""}});
}

// After a task was added, edited and completed on Today, nothing is left running.
TEST_F(IdleJourney, AddingEditingAndCompletingLeaveNothingRunning)
{
    ASSERT_TRUE(display.key({"ctrl+n"}));
    ASSERT_TRUE(display.type(QStringLiteral("Call the plumber")));
    ASSERT_TRUE(display.key({"Return"}));
    ASSERT_TRUE(waitForRows(*app, {"Call the plumber"})) << qPrintable(report());
    expectIdle(QStringLiteral("after adding"));

    // Return on a selected row edits its title in place.
    const QPoint row = waitForPoint(*app, QStringLiteral("row Fix the bike"));
    ASSERT_NE(row, QPoint(-1, -1)) << qPrintable(report());
    ASSERT_TRUE(display.clickAt(row));
    ASSERT_TRUE(waitForReportLines(*app, {"selected Fix the bike"})) << qPrintable(report());
    ASSERT_TRUE(display.key({"Return"}));
    ASSERT_TRUE(display.key({"ctrl+a"}));
    ASSERT_TRUE(display.type(QStringLiteral("Fix the bike brakes")));
    ASSERT_TRUE(display.key({"Return"}));
    ASSERT_TRUE(waitForRows(*app, {"Fix the bike brakes"}, {"Fix the bike"}))
        << qPrintable(report());
    expectIdle(QStringLiteral("after editing"));

    const QPoint status = waitForPoint(*app, QStringLiteral("status Pay the rent"));
    ASSERT_NE(status, QPoint(-1, -1)) << qPrintable(report());
    ASSERT_TRUE(clickTimes(display, status, 2));
    ASSERT_TRUE(waitForRows(*app, {"Fix the bike brakes"}, {"Pay the rent"}))
        << qPrintable(report());
    expectIdle(QStringLiteral("after completing"));
    EXPECT_TRUE(display.screenshot(
        QDir(QStringLiteral(BRIVANTA_TEST_OUTPUT_DIR)).filePath("idle-journey.png")))
        << qPrintable(display.error());
}
