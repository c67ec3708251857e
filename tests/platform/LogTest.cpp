/*
 * Logs through the platform's log functions while a LogCapture is installed as the sink, and reads
 * back the captured lines. Captures nest by scope: the innermost receives the lines, and its
 * destruction puts the one before it back.
 */
#include "LogCapture.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(Log, SinkReceivesWholeFormattedLinesFromManyThreads)
{
    LogCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 50; ++i)
                platform::logf("INFO: thread %d line %d '%s'", t, i, "é");
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(capture.lines().size(), 200);
    EXPECT_TRUE(capture.contains(QStringLiteral("INFO: thread 3 line 49 'é'")));
}

TEST(Log, RemovingTheCaptureRestoresThePreviousSink)
{
    LogCapture outer;
    {
        LogCapture inner;
        platform::log(QStringLiteral("WARNING: inner"));
        EXPECT_TRUE(inner.contains(QStringLiteral("WARNING: inner")));
    }
    platform::log(QStringLiteral("ERROR: outer"));
    // Comparing the whole list also proves that the inner line never reached the outer capture.
    EXPECT_EQ(outer.lines(), QStringList{QStringLiteral("ERROR: outer")});
}
