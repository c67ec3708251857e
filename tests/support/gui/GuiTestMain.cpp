// main() of the widget test executables: the private home, zone and locale of every test, a
// QApplication on the offscreen platform, and the application font pinned to DejaVu Sans so that
// measured text is the same on every machine.
#include "TestEnvironment.h"

#include <QApplication>
#include <QFont>
#include <QFontInfo>

#include "core/SerialQueue.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    QTemporaryDir home(testHomeTemplate());
    if (!home.isValid())
        return 2;
    setUpTestEnvironment(home);
    // Headless unless the caller chose a platform (a test that needs X starts Xvfb itself).
    setenv("QT_QPA_PLATFORM", "offscreen", 0);

    QApplication app(argc, argv);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    QApplication::setFont(font);
    if (QFontInfo(font).family() != QLatin1String("DejaVu Sans")) {
        std::fprintf(stderr, "DejaVu Sans is not installed (fonts-dejavu-core)\n");
        return 2;
    }
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // Notices the code under test queued as a test ended (a socket's close, a stopped
    // connection) hold their receivers: let them run, or the process ends with them unreleased.
    platform::SerialQueue::waitUntilAllIdle(std::chrono::seconds(10));
    return result;
}
