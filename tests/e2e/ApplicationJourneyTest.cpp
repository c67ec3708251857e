// A person starts Brivanta itself: it shows Today, keeps its window where it was put, hands a
// second start over to the running one, quits with Ctrl+Q; and a database it cannot use is
// reported in a window that changes nothing. Each journey runs the real binary on an X server
// and message bus of its own, in the test's own home; the program's probe (standard error)
// tells what it shows.
#include "e2e/ApplicationProbe.h"
#include "e2e/HostProgram.h"
#include "e2e/VirtualDisplay.h"
#include "e2e/WindowManagerStandIn.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

using namespace ApplicationProbe;

namespace {

// A report line of the main window at (x, y) whatever its size.
bool mainWindowAt(const QStringList& lines, int x, int y)
{
    // The space after the second number closes it: for (40, 60) the prefix is "window main 40 60
    // ", which a window at (40, 600) does not match. What follows in the line is left open.
    const QString prefix = QStringLiteral("window main %1 %2 ").arg(x).arg(y);
    const QStringList report = lastReport(lines);
    return std::any_of(report.begin(), report.end(),
                       [&](const QString& line) { return line.startsWith(prefix); });
}

QString output(const char* name)
{
    return QDir(QStringLiteral(BRIVANTA_TEST_OUTPUT_DIR)).filePath(QLatin1String(name));
}

QString databasePath()
{
    // The test works this path out in its own process, so it names the app's database only while
    // both resolve the same data folder. The database journey below writes here before the app
    // starts and reads here after it ends.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/Brivanta/brivanta.sql");
}

// Polls `condition` until it holds or `timeoutMs` pass.
template<typename Condition>
bool eventually(Condition condition, int timeoutMs = 20000)
{
    QElapsedTimer clock;
    clock.start();
    // The condition is tried before the clock is read, so one that already holds returns at once,
    // even with a timeout of 0. The clock is read only between tries, so a slow condition can run
    // past the timeout.
    while (!condition()) {
        if (clock.hasExpired(timeoutMs))
            return false;
        // With the default timeout of 20000 ms this pause allows at most about 1000 tries.
        QThread::msleep(20);
    }
    return true;
}

} // namespace

TEST(ApplicationJourney, StartMoveHandOverQuitAndComeBackWhereItWas)
{
    VirtualDisplay display;
    ASSERT_TRUE(display.isRunning()) << qPrintable(display.error());
    {
        HostProgram app(display, QStringLiteral(BRIVANTA_APP), {}, environment(), true);
        ASSERT_TRUE(waitForReportLines(app, {"tool FOCUS/Today"})) << qPrintable(app.lines().join('\n'));
        // The tool report alone does not say that anything has been drawn, so the screenshot waits
        // for the paint line.
        ASSERT_TRUE(app.waitUntil([](const QStringList& lines) {
            return std::any_of(lines.begin(), lines.end(), [](const QString& line) {
                return line.startsWith(QLatin1String("probe first-paint "));
            });
        }));
        EXPECT_TRUE(display.screenshot(output("application-start.png")))
            << qPrintable(display.error());

        // The person moves the window.
        ASSERT_TRUE(display.xdotool({"search", "--sync", "--onlyvisible", "--name", "^Brivanta$",
                                     "windowmove", "--sync", "40", "60"}))
            << qPrintable(display.error());
        // The app itself has to report the move before it is told to quit. Otherwise the check
        // after the restart could fail over a move the app had not yet taken in.
        ASSERT_TRUE(app.waitUntil([](const QStringList& l) { return mainWindowAt(l, 40, 60); }))
            << qPrintable(lastReport(app.lines()).join('\n'));

        // Starting Brivanta again hands over to the running one and ends at once.
        QProcess second;
        // The second start gets the running program's own environment, so that both share one
        // display and message bus; on another bus it could not find the running one to hand over
        // to.
        second.setProcessEnvironment(app.environment());
        second.start(QStringLiteral(BRIVANTA_APP), {});
        ASSERT_TRUE(second.waitForFinished(20000));
        // waitForFinished also returns true after a crash, and the exit code means something only
        // after a normal exit, so both are checked.
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0);
        EXPECT_TRUE(app.isRunning());

        // Ctrl+Q quits, promptly and cleanly.
        ASSERT_TRUE(focusWindow(display, QStringLiteral("^Brivanta$")))
            << qPrintable(display.error());
        // The first program has to be gone before the block ends; if it still ran, the start below
        // would be one more hand-over instead of a fresh start.
        ASSERT_TRUE(quitsWithCtrlQ(display, app, 5000));
    }
    // Started again, the window is where it was left.
    HostProgram again(display, QStringLiteral(BRIVANTA_APP), {}, environment(), true);
    ASSERT_TRUE(waitForReportLines(again, {"tool FOCUS/Today"})) << qPrintable(again.lines().join('\n'));
    // Nothing moves the window in this second run, so (40, 60) has to come from what the first run
    // kept.
    EXPECT_TRUE(again.waitUntil([](const QStringList& l) { return mainWindowAt(l, 40, 60); }))
        << qPrintable(lastReport(again.lines()).join('\n'));
    ASSERT_TRUE(focusWindow(display, QStringLiteral("^Brivanta$")));
    ASSERT_TRUE(quitsWithCtrlQ(display, again, 5000));
}

TEST(ApplicationJourney, ADatabaseItCannotUseIsShownInAWindowAndLeftAsItWas)
{
    struct Case {
        const char* name;
        bool folder;
    };
    for (const Case& c : {Case {"random bytes", false}, Case {"a folder", true}}) {
        SCOPED_TRACE(c.name);
        const QString path = databasePath();
        // The second case finds the file the first one left, and an earlier run may have left a
        // folder. Each of these two calls clears one kind and leaves the other alone, so their
        // results are not checked.
        QDir(path).removeRecursively();
        QFile::remove(path);
        // Opening a file for writing does not create its parent folders.
        QDir().mkpath(QFileInfo(path).path());
        QByteArray bytes;
        if (c.folder) {
            ASSERT_TRUE(QDir().mkpath(path));
        } else {
            // The bytes look random but are the same in every run, starting 13, 151, 38, so a
            // failure can be repeated and the content compared afterwards.
            for (int i = 0; i < 4096; ++i)
                bytes.append(char((i * 7919 + 13) % 251));
            // The file object is closed at the end of this branch, which puts the bytes on disk
            // before the app starts.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        VirtualDisplay display;
        ASSERT_TRUE(display.isRunning()) << qPrintable(display.error());
        HostProgram app(display, QStringLiteral(BRIVANTA_APP), {}, environment(), true);
        ASSERT_TRUE(app.waitUntil([](const QStringList& lines) {
            const QStringList report = lastReport(lines);
            return std::any_of(report.begin(), report.end(), [](const QString& line) {
                return line.startsWith(QLatin1String("window databaseError "));
            });
        })) << qPrintable(app.lines().join('\n'));
        EXPECT_TRUE(display.screenshot(output(c.folder ? "application-database-folder.png"
                                                       : "application-database-bytes.png")))
            << qPrintable(display.error());
        // The person reads it and dismisses it; Brivanta ends without starting.
        ASSERT_TRUE(focusWindow(display, QStringLiteral("Brivanta cannot start")))
            << qPrintable(display.error());
        ASSERT_TRUE(display.key({"Return"}));
        // Starting from 0 makes the check below fail unless a non-zero code is really handed back.
        int exitCode = 0;
        ASSERT_TRUE(app.waitForExit(10000, &exitCode)) << qPrintable(app.lines().join('\n'));
        EXPECT_NE(exitCode, 0);
        if (c.folder) {
            EXPECT_TRUE(QFileInfo(path).isDir());
            EXPECT_TRUE(QDir(path).isEmpty());
        } else {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), bytes);
        }
        // These are the side files SQLite puts next to a database. They would lie beside the path,
        // not in it, so the empty-folder check above would not notice them.
        for (const char* suffix : {"-journal", "-wal", "-shm"})
            EXPECT_FALSE(QFile::exists(path + QLatin1String(suffix))) << suffix;
    }
}

TEST(ApplicationJourney, ATaskTypedIntoTheInboxIsThereAfterARestart)
{
    VirtualDisplay display;
    ASSERT_TRUE(display.isRunning()) << qPrintable(display.error());
    {
        HostProgram app(display, QStringLiteral(BRIVANTA_APP), {}, environment(), true);
        ASSERT_TRUE(waitForReportLines(app, {"tool FOCUS/Today"})) << qPrintable(app.lines().join('\n'));
        ASSERT_TRUE(focusWindow(display, QStringLiteral("^Brivanta$")));
        // Ctrl+1 shows the Inbox; Ctrl+N opens its insert row with the keyboard in the title.
        ASSERT_TRUE(display.key({"ctrl+1"}));
        // Without this wait Ctrl+N could arrive while Today is still shown.
        ASSERT_TRUE(waitForReportLines(app, {"tool FOCUS/Inbox"})) << qPrintable(app.lines().join('\n'));
        ASSERT_TRUE(display.key({"ctrl+n"}));
        ASSERT_TRUE(display.type(QStringLiteral("Buy milk")));
        ASSERT_TRUE(display.key({"Return"}));
        ASSERT_TRUE(app.waitUntil([](const QStringList& lines) {
            const QStringList report = lastReport(lines);
            return std::any_of(report.begin(), report.end(), [](const QString& line) {
                // mid(5) drops "rows " and the rest is split into titles: "rows Call Ann|Buy milk"
                // gives "Call Ann" and "Buy milk". A whole title has to match, so "Buy milk today"
                // would not count, while other rows may stand beside it.
                return line.startsWith(QLatin1String("rows "))
                    && line.mid(5).split(QLatin1Char('|')).contains(QLatin1String("Buy milk"));
            });
        })) << qPrintable(lastReport(app.lines()).join('\n'));
        EXPECT_TRUE(display.screenshot(output("application-inbox.png")))
            << qPrintable(display.error());
        ASSERT_TRUE(quitsWithCtrlQ(display, app, 5000));
    }
    HostProgram again(display, QStringLiteral(BRIVANTA_APP), {}, environment(), true);
    ASSERT_TRUE(waitForReportLines(again, {"tool FOCUS/Today"})) << qPrintable(again.lines().join('\n'));
    ASSERT_TRUE(focusWindow(display, QStringLiteral("^Brivanta$")));
    // The restarted program opens on Today, so the Inbox has to be chosen again before its rows
    // can be checked.
    ASSERT_TRUE(display.key({"ctrl+1"}));
    EXPECT_TRUE(waitForReportLines(again, {"tool FOCUS/Inbox", "rows Buy milk"}))
        << qPrintable(lastReport(again.lines()).join('\n'));
    ASSERT_TRUE(quitsWithCtrlQ(display, again, 5000));
}

TEST(ApplicationJourney, AMinimisedWindowComesBackWhenBrivantaIsStartedAgain)
{
    VirtualDisplay display;
    ASSERT_TRUE(display.isRunning()) << qPrintable(display.error());
    HostProgram app(display, QStringLiteral(BRIVANTA_APP), {}, environment(), true);
    ASSERT_TRUE(waitForReportLines(app, {"tool FOCUS/Today"})) << qPrintable(app.lines().join('\n'));
    QByteArray found;
    ASSERT_TRUE(display.xdotool({"search", "--sync", "--onlyvisible", "--name", "^Brivanta$"},
                                &found))
        << qPrintable(display.error());
    // xdotool prints one decimal window id per line and the first is taken. Empty or unreadable
    // output turns into 0, which is no window's id and stops the test at the next line.
    const uint32_t window = found.split('\n').first().trimmed().toUInt();
    ASSERT_NE(window, 0u);
    // The window has to be seen on the screen first; otherwise the "not viewable" wait below could
    // pass on a window that had not appeared yet.
    ASSERT_TRUE(eventually([&] { return WindowManagerStandIn::isViewable(display.name(), window); }));

    // The person minimises the window: it leaves the screen.
    ASSERT_TRUE(WindowManagerStandIn::iconify(display.name(), window));
    ASSERT_TRUE(eventually([&] { return !WindowManagerStandIn::isViewable(display.name(), window); }));

    // Starting Brivanta again brings the running one's window back instead of a second window.
    QProcess second;
    second.setProcessEnvironment(app.environment());
    second.start(QStringLiteral(BRIVANTA_APP), {});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 0);
    // The id found at the beginning is asked about again, so a newly opened second window would
    // not satisfy this.
    EXPECT_TRUE(eventually([&] { return WindowManagerStandIn::isViewable(display.name(), window); }))
        << qPrintable(lastReport(app.lines()).join('\n'));
    EXPECT_TRUE(display.screenshot(output("application-restored-from-minimised.png")))
        << qPrintable(display.error());

    ASSERT_TRUE(focusWindow(display, QStringLiteral("^Brivanta$")));
    ASSERT_TRUE(quitsWithCtrlQ(display, app, 5000));
}
