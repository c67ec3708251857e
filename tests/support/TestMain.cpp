// main() of every test executable: gives the process its own temporary home and XDG folders, a
// fixed time zone and locale, and a QCoreApplication, before any test or library reads them.
#include "TestEnvironment.h"

#include <QCoreApplication>

#include "core/SerialQueue.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    QTemporaryDir home(testHomeTemplate());
    if (!home.isValid())
        return 2;
    setUpTestEnvironment(home);

    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // Notices the code under test queued as a test ended (a socket's close, a stopped
    // connection) hold their receivers: let them run, or the process ends with them unreleased.
    platform::SerialQueue::waitUntilAllIdle(std::chrono::seconds(10));
    return result;
}
