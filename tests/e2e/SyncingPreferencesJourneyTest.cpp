// A person who syncs with Brivanta Cloud opens Preferences, Syncing, and sees the account's login
// and its devices, the primary phone marked; then decides this computer should serve the phones
// on the home network instead, and confirms: a phone on the network now reaches Brivanta on its
// port, and the list is empty, since nothing has paired yet.
#include "RawHttpClient.h"
#include "SeededTasks.h"
#include "e2e/ApplicationProbe.h"
#include "e2e/CloudProgram.h"
#include "e2e/HostProgram.h"
#include "e2e/VirtualDisplay.h"

#include "rest/EXRESTNode.h"
#include "rest/EXRESTResponse.h"
#include "storage/EXBroker.h"
#include "storage/EXSyncedDevice.h"

#include <QDir>
#include <QProcess>
#include <QSettings>

#include <gtest/gtest.h>

using namespace ApplicationProbe;

namespace {

QString output(const char* name)
{
    return QDir(QStringLiteral(BRIVANTA_TEST_OUTPUT_DIR)).filePath(QLatin1String(name));
}

// What the phone hears from the service: the element's text; null when none came.
QString element(const QByteArray& reply, const QString& name)
{
    const auto root = EXRESTResponse(reply).parseData();
    const EXRESTNode* node = EXRESTNode::validSubNode(root.get(), name);
    return node ? node->content() : QString();
}

} // namespace

TEST(SyncingPreferencesJourney, TheAccountsDevicesThenThisComputerServesTheNetwork)
{
    CloudProgram cloud(QStringLiteral(BRIVANTA_FAKE_CLOUD));
    ASSERT_TRUE(cloud.isRunning());
    ASSERT_EQ(cloud.command(QStringLiteral("user anna secret anna@example.org")), "ok");
    ASSERT_EQ(cloud.command(QStringLiteral("device anna 1 1 1 Anna's Phone")), "ok");
    ASSERT_EQ(cloud.command(QStringLiteral("device anna 3 0 0 Office Desktop")), "ok");
    const QString answer = cloud.command(QStringLiteral("token anna"));
    ASSERT_TRUE(answer.startsWith(QLatin1String("ok "))) << qPrintable(answer);
    const QString token = answer.mid(3);
    {
        QSettings preferences(QSettings::NativeFormat, QSettings::UserScope,
                              QStringLiteral("Brivanta"), QStringLiteral("Brivanta"));
        preferences.setValue(QStringLiteral("syncingMode"), 2);
        // Synced by hand: nothing runs on its own while the person looks.
        preferences.setValue(QStringLiteral("autoSyncing"), false);
    }
    {
        // The account this desktop signed on to, as the set-up wizard leaves it.
        SeededTasks seed;
        ASSERT_TRUE(seed.isOpen());
        auto device = std::make_shared<EXSyncedDevice>();
        device->setMode(2);
        device->setType(6);
        device->setName(QStringLiteral("Home desktop"));
        device->setTrustedToken(token);
        auto broker = BVSchemaManager::schemaBroker();
        ASSERT_TRUE(broker->beginTransaction());
        ASSERT_TRUE(broker->persistObject(*device));
        ASSERT_TRUE(broker->commitTransaction());
    }
    VirtualDisplay display;
    ASSERT_TRUE(display.isRunning()) << qPrintable(display.error());
    QProcessEnvironment extra = environment();
    extra.insert(QStringLiteral("BRIVANTA_CLOUD_URL"), cloud.url());
    extra.insert(QStringLiteral("BRIVANTA_EXTRA_CA_FILE"), cloud.caFile());
    HostProgram app(display, QStringLiteral(BRIVANTA_APP), {}, extra, true);
    const auto report = [&] { return lastReport(app.lines()).join('\n'); };
    ASSERT_TRUE(waitForReportLines(app, {"tool FOCUS/Today"})) << qPrintable(report());
    ASSERT_TRUE(focusWindow(display, QStringLiteral("^Brivanta$")));

    // Preferences, Syncing: the login and the account's two devices, the phone primary.
    ASSERT_TRUE(display.key({"ctrl+comma"}));
    const QPoint syncing = waitForPoint(app, QStringLiteral("preferences Syncing"));
    ASSERT_NE(syncing, QPoint(-1, -1)) << qPrintable(report());
    ASSERT_TRUE(display.clickAt(syncing));
    ASSERT_TRUE(waitForReportLines(app, {"popup syncingModePopUp 1", "login anna",
                                         "devices Anna's Phone|Office Desktop"}))
        << qPrintable(report());
    const QString phone = reportedAfter(app.lines(), QStringLiteral("device Anna's Phone|"));
    EXPECT_TRUE(phone.endsWith(QLatin1String(" (primary)|primary"))) << qPrintable(phone);
    EXPECT_TRUE(waitForReportLines(app, {"device Office Desktop|Last synced: never|-"}))
        << qPrintable(report());
    EXPECT_TRUE(display.screenshot(output("preferences-syncing-cloud.png")))
        << qPrintable(display.error());

    // This computer serves the network instead: the first choice, then OK in the sheet.
    ASSERT_TRUE(display.clickAt(waitForPoint(app, QStringLiteral("popup syncingModePopUp"))));
    ASSERT_TRUE(display.key({"Home"}));
    ASSERT_TRUE(display.key({"Return"}));
    const QPoint ok = waitForPoint(app, QStringLiteral("confirm-button OK"));
    ASSERT_NE(ok, QPoint(-1, -1)) << qPrintable(report());
    EXPECT_TRUE(display.screenshot(output("preferences-syncing-confirm.png")))
        << qPrintable(display.error());
    ASSERT_TRUE(display.clickAt(ok));
    ASSERT_TRUE(waitForReport(app, [](const QStringList& last) {
        return last.contains(QStringLiteral("popup syncingModePopUp 0"))
            // Empty: the probe's lines end with the name.
            && last.contains(QStringLiteral("devices"))
            && last.contains(QStringLiteral("login"))
            && std::any_of(last.begin(), last.end(), [](const QString& line) {
                   return line.startsWith(QLatin1String("sync-port "));
               });
    })) << qPrintable(report());
    EXPECT_TRUE(display.screenshot(output("preferences-syncing-local.png")))
        << qPrintable(display.error());

    // A phone on the network reaches the service on the port it listens on.
    const uint16_t port = reportedAfter(app.lines(), QStringLiteral("sync-port ")).toUShort();
    ASSERT_GT(port, 0);
    RawHttpClient connection(port);
    ASSERT_TRUE(connection.isConnected());
    ASSERT_TRUE(connection.sendRequest(QStringLiteral("GET"),
                                       QStringLiteral("/sync.negotiateProtocolVersion?clientVersion=3"),
                                       {}, {}));
    const auto reply = connection.readReply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(element(reply->body, QStringLiteral("serverVersion")), "3");

    ASSERT_TRUE(display.key({"ctrl+w"}));
    ASSERT_TRUE(focusWindow(display, QStringLiteral("^Brivanta$")));
    ASSERT_TRUE(display.key({"ctrl+q"}));
    int exitCode = -2;
    ASSERT_TRUE(app.waitForExit(20000, &exitCode)) << qPrintable(app.lines().join('\n'));
    EXPECT_EQ(exitCode, 0) << qPrintable(app.lines().mid(app.lines().size() - 60).join('\n'));
}
