// The end-to-end harness itself: X servers of their own side by side, the pointer driven where
// the test says, screenshots of the whole screen, and waits that end with the program or the
// deadline instead of hanging.
#include "e2e/HostProgram.h"
#include "e2e/VirtualDisplay.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <sys/stat.h>

TEST(E2eHarness, DisplaysRunSideBySideAndStopWithTheTest)
{
    QString socket;
    struct stat running {};
    {
        VirtualDisplay first(QSize(640, 480));
        VirtualDisplay second;
        ASSERT_TRUE(first.isRunning()) << qPrintable(first.error());
        ASSERT_TRUE(second.isRunning()) << qPrintable(second.error());
        EXPECT_NE(first.name(), second.name());
        socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(first.name().mid(1));
        ASSERT_EQ(::stat(QFile::encodeName(socket).constData(), &running), 0);

        // The pointer goes where the test says, on that display only.
        ASSERT_TRUE(first.clickAt(QPoint(100, 200))) << qPrintable(first.error());
        QByteArray where;
        ASSERT_TRUE(first.xdotool({"getmouselocation", "--shell"}, &where));
        EXPECT_TRUE(where.contains("X=100\nY=200\n")) << where.constData();
        ASSERT_TRUE(second.xdotool({"getmouselocation", "--shell"}, &where));
        EXPECT_FALSE(where.contains("X=100\nY=200\n")) << where.constData();

        const QString path = first.keepScreenshot("harness");
        ASSERT_FALSE(path.isEmpty()) << qPrintable(first.error());
        EXPECT_EQ(QImage(path).size(), QSize(640, 480));
        QFile::remove(path);

        // A failing command is reported, not taken for success.
        EXPECT_FALSE(first.xdotool({"no-such-command"}));
        EXPECT_FALSE(first.error().isEmpty());
    }
    // Its socket went with it. A test running beside this one may since have started a display
    // that took the freed number: that is a socket made later, not this one left behind.
    struct stat after {};
    const bool gone = ::stat(QFile::encodeName(socket).constData(), &after) != 0
        || after.st_ino != running.st_ino || after.st_ctim.tv_sec != running.st_ctim.tv_sec
        || after.st_ctim.tv_nsec != running.st_ctim.tv_nsec;
    EXPECT_TRUE(gone) << qPrintable(socket);
}

TEST(E2eHarness, WaitsEndWithTheProgramOrTheDeadline)
{
    VirtualDisplay display;
    ASSERT_TRUE(display.isRunning()) << qPrintable(display.error());

    // A program that prints and ends: its lines are read, probes apart, and the wait for a line
    // that never comes ends with it.
    HostProgram printer(display, "sh", {"-c", "echo one; echo 'at the button 12 34'; echo two"});
    EXPECT_TRUE(printer.waitForLine("two"));
    EXPECT_EQ(printer.lines(), (QStringList {"one", "two"}));
    EXPECT_EQ(printer.pointOf("the button"), QPoint(12, 34));
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(printer.waitForLine("three", 60000));
    EXPECT_LT(timer.elapsed(), 30000);

    // A program that stays silent: the wait ends at its deadline.
    HostProgram silent(display, "cat");
    ASSERT_TRUE(silent.isRunning());
    timer.restart();
    EXPECT_FALSE(silent.waitForLine("anything", 300));
    EXPECT_GE(timer.elapsed(), 300);
    EXPECT_EQ(silent.waitForPoint("nothing", 100), QPoint(-1, -1));
}
