// A person syncs with the cloud automatically, but the service cannot be reached today: Brivanta
// tries once as it starts, and the toolbar's Sync item then shows its error image instead of its
// turning arrows; quitting does not wait.
#include "SeededTasks.h"

#include "e2e/ApplicationProbe.h"
#include "e2e/HostProgram.h"
#include "e2e/VirtualDisplay.h"

#include "storage/EXBroker.h"
#include "storage/EXSyncedDevice.h"

#include <QDir>
#include <QSettings>

#include <gtest/gtest.h>

using namespace ApplicationProbe;

TEST(SyncItemJourney, AFailedSyncAtTheStartLeavesTheErrorImageOnTheSyncItem)
{
    {
        QSettings preferences(QSettings::NativeFormat, QSettings::UserScope,
                              QStringLiteral("Brivanta"), QStringLiteral("Brivanta"));
        preferences.setValue(QStringLiteral("syncingMode"), 2);
        preferences.setValue(QStringLiteral("autoSyncing"), true);
    }
    {
        // The cloud account this desktop syncs with, as the set-up wizard leaves it.
        SeededTasks seed;
        ASSERT_TRUE(seed.isOpen());
        ASSERT_TRUE(seed.task(QStringLiteral("Pay the rent"), 2, 0, 0));
        auto device = std::make_shared<EXSyncedDevice>();
        device->setMode(2);
        device->setType(6);
        device->setName(QStringLiteral("Kitchen desktop"));
        auto broker = BVSchemaManager::schemaBroker();
        ASSERT_TRUE(broker->beginTransaction());
        ASSERT_TRUE(broker->persistObject(*device));
        ASSERT_TRUE(broker->commitTransaction());
    }
    VirtualDisplay display;
    ASSERT_TRUE(display.isRunning()) << qPrintable(display.error());
    QProcessEnvironment extra = environment();
    // A port where nothing listens: the service cannot be reached.
    extra.insert(QStringLiteral("BRIVANTA_CLOUD_URL"),
                 QStringLiteral("https://127.0.0.1:1"));
    HostProgram app(display, QStringLiteral(BRIVANTA_APP), {}, extra, true);
    const auto report = [&] { return lastReport(app.lines()).join('\n'); };

    ASSERT_TRUE(waitForReportLines(app, {"tool FOCUS/Today"})) << qPrintable(report());
    EXPECT_TRUE(waitForReportLines(app, {"sync-item error"})) << qPrintable(report());
    EXPECT_TRUE(display.screenshot(
        QDir(QStringLiteral(BRIVANTA_TEST_OUTPUT_DIR)).filePath("sync-item-error.png")))
        << qPrintable(display.error());

    ASSERT_TRUE(focusWindow(display, QStringLiteral("^Brivanta$")));
    ASSERT_TRUE(quitsWithCtrlQ(display, app, 20000));
}
