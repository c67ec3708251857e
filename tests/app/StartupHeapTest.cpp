// The start heap's room: the pages above what a start fills are not in memory once the room is
// taken. A page there would have the kernel's background collapser gather its 2 MB stretch into a
// large page while holding the process's map lock, in the middle of a start.
#include <QProcess>

#include <gtest/gtest.h>

TEST(StartupHeap, LeavesThePagesAboveWhatTheStartFillsOutOfMemory)
{
    QProcess probe;
    probe.start(QStringLiteral(BRIVANTA_HEAP_PROBE), {});
    ASSERT_TRUE(probe.waitForFinished(10000));
    ASSERT_EQ(probe.exitCode(), 0);
    const QString answer = QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
    if (answer == QStringLiteral("no room"))
        GTEST_SKIP() << "the heap could not be found";
    EXPECT_EQ(answer, QStringLiteral("resident 0"));
}
