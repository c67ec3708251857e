// main() of every test executable: gives the process its own temporary home and XDG folders, a
// fixed time zone and locale, and a QCoreApplication, before any test or library reads them.
#include "TestEnvironment.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    QTemporaryDir home(testHomeTemplate());
    if (!home.isValid())
        return 2;
    setUpTestEnvironment(home);

    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
