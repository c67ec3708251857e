// A person who keeps tasks on their phone with Brivanta Cloud sets up this desktop for the first
// time: Sync in the toolbar opens the set-up wizard, they choose their existing account, log in,
// choose to download the cloud's data and confirm, watch the sync, and find the phone's project
// with its three tasks in the Projects tool. A second person mistypes the password: the error
// sheet says so and the wizard stays open for the correction. The cloud is the fake cloud
// program, reached over TLS with its own certificate authority.
#include "e2e/ApplicationProbe.h"
#include "e2e/CloudProgram.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>

#include <gtest/gtest.h>

using namespace ApplicationProbe;

namespace {

QString output(const char* name)
{
    return QDir(QStringLiteral(BRIVANTA_TEST_OUTPUT_DIR)).filePath(QLatin1String(name));
}

const QString kLogin = QStringLiteral("anna");
const QString kPassword = QStringLiteral("secret");

// The account's data as the person's phone put it there: a project of three tasks, sent by the
// phone program (hosts/CloudPhone.cpp) through the cloud client.
::testing::AssertionResult seedFromThePhone(const CloudProgram& cloud)
{
    QProcess phone;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("BRIVANTA_CLOUD_URL"), cloud.url());
    environment.insert(QStringLiteral("BRIVANTA_EXTRA_CA_FILE"), cloud.caFile());
    // A TLS connection still pooled when a process exits keeps its OpenSSL state (the socket's
    // close is queued and never runs); the phone is not what these journeys look at.
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0:abort_on_error=0"));
    phone.setProcessEnvironment(environment);
    phone.setProcessChannelMode(QProcess::MergedChannels);
    phone.start(QStringLiteral(BRIVANTA_CLOUD_PHONE), {kLogin, kPassword});
    if (!phone.waitForFinished(60000) || phone.exitStatus() != QProcess::NormalExit
        || phone.exitCode() != 0)
        return ::testing::AssertionFailure() << phone.readAll().toStdString();
    return ::testing::AssertionSuccess();
}

// Brivanta, on a display of its own, talking to the fake cloud.
struct Desktop {
    explicit Desktop(const CloudProgram& cloud)
    {
        QSettings preferences(QSettings::NativeFormat, QSettings::UserScope,
                              QStringLiteral("Brivanta"), QStringLiteral("Brivanta"));
        // Syncing with the cloud is the preferences' default; said here for the reader.
        preferences.setValue(QStringLiteral("syncingMode"), 2);
        preferences.sync();
        QProcessEnvironment extra = environment();
        extra.insert(QStringLiteral("BRIVANTA_CLOUD_URL"), cloud.url());
        extra.insert(QStringLiteral("BRIVANTA_EXTRA_CA_FILE"), cloud.caFile());
        // See seedFromThePhone: Brivanta's own connection to the cloud is pooled at exit too.
        extra.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0:abort_on_error=0"));
        app = std::make_unique<HostProgram>(display, QStringLiteral(BRIVANTA_APP), QStringList(),
                                            extra, true);
    }
    QString report() const { return lastReport(app->lines()).join('\n'); }
    bool click(const QString& name)
    {
        const QPoint point = waitForPoint(*app, name);
        return point != QPoint(-1, -1) && display.clickAt(point);
    }
    // Waits for the wizard's sheet with that title and gives it the keyboard.
    bool waitForStep(const QString& title)
    {
        if (!waitForReportLines(*app, {QStringLiteral("sheet-title ") + title}))
            return false;
        const QString id = reportedAfter(app->lines(), QStringLiteral("window-id detailSheet "));
        return !id.isEmpty() && display.xdotool({"windowfocus", "--sync", id});
    }
    // Clicks into the form's field and types.
    bool fill(const QString& label, const QString& text)
    {
        return click(QStringLiteral("field ") + label) && display.type(text);
    }
    // Waits for an alert whose message is `message`.
    bool waitForAlert(const QString& message)
    {
        return waitForReport(*app, [&](const QStringList& report) {
            for (const QString& line : report)
                if (line.startsWith(QStringLiteral("alert ") + message + QLatin1Char('|')))
                    return true;
            return false;
        });
    }
    // Sync in the toolbar, once it can be pressed.
    bool pressSync()
    {
        return waitForReportLines(*app, {"tool FOCUS/Today", "toolbar Sync enabled"})
            && click(QStringLiteral("toolbar Sync"));
    }
    bool quit()
    {
        int exitCode = -2;
        return focusWindow(display, QStringLiteral("^Brivanta$")) && display.key({"ctrl+q"})
            && app->waitForExit(20000, &exitCode) && exitCode == 0;
    }

    VirtualDisplay display;
    std::unique_ptr<HostProgram> app;
};

} // namespace

TEST(CloudWizardJourney, ANewDesktopDownloadsTheAccountAndShowsItsProject)
{
    CloudProgram cloud(QStringLiteral(BRIVANTA_FAKE_CLOUD));
    ASSERT_FALSE(cloud.url().isEmpty());
    ASSERT_TRUE(cloud.isRunning());
    ASSERT_EQ(cloud.command(QStringLiteral("user %1 %2 anna@example.org").arg(kLogin, kPassword)),
              "ok");
    ASSERT_TRUE(seedFromThePhone(cloud));
    Desktop desktop(cloud);
    ASSERT_TRUE(desktop.display.isRunning()) << qPrintable(desktop.display.error());
    auto& app = *desktop.app;
    auto& display = desktop.display;

    // Sync: nothing is set up yet, so the wizard asks about the account.
    ASSERT_TRUE(desktop.pressSync()) << qPrintable(desktop.report());
    ASSERT_TRUE(desktop.waitForStep("Brivanta Cloud")) << qPrintable(desktop.report());
    EXPECT_TRUE(display.screenshot(output("cloud-wizard-account.png")));
    ASSERT_TRUE(desktop.click("choice I have a Brivanta Cloud account"));
    ASSERT_TRUE(waitForReportLines(app, {"choice-selected 0"}));
    ASSERT_TRUE(desktop.click("sheet-button OK")) << qPrintable(desktop.report());

    // The login.
    ASSERT_TRUE(desktop.waitForStep("Cloud account")) << qPrintable(desktop.report());
    ASSERT_TRUE(desktop.fill("User name", kLogin));
    ASSERT_TRUE(desktop.fill("Password", kPassword));
    EXPECT_TRUE(display.screenshot(output("cloud-wizard-login.png")));
    ASSERT_TRUE(display.key({"Return"}));

    // The direction of the first sync: download, confirmed.
    ASSERT_TRUE(desktop.waitForStep("First Synchronisation")) << qPrintable(desktop.report());
    ASSERT_TRUE(desktop.click("choice Download: keep the cloud's data"));
    ASSERT_TRUE(waitForReportLines(app, {"choice-selected 0"}));
    EXPECT_TRUE(display.screenshot(output("cloud-wizard-direction.png")));
    ASSERT_TRUE(desktop.click("sheet-button OK"));
    ASSERT_TRUE(desktop.waitForAlert("All tasks, projects and categories on this computer will be "
                                     "replaced by those of your cloud account."))
        << qPrintable(desktop.report());
    EXPECT_TRUE(display.screenshot(output("cloud-wizard-confirm.png")));
    ASSERT_TRUE(desktop.click("alert-button Continue"));

    // The sync runs in its sheet, which goes when it is done.
    ASSERT_TRUE(app.waitUntil([](const QStringList& lines) {
        return lines.filter(QRegularExpression("^probe progress ")).size() > 0;
    })) << qPrintable(desktop.report());
    EXPECT_TRUE(display.screenshot(output("cloud-wizard-progress.png")));
    ASSERT_TRUE(app.waitUntil(
        [](const QStringList& lines) {
            const QStringList report = lastReport(lines);
            return !report.isEmpty() && reportedAfter(lines, "progress ").isNull()
                && report.contains("sync-item still") && report.filter("detailSheet").isEmpty();
        },
        60000))
        << qPrintable(desktop.report());

    // The phone's project with its three tasks is in the Projects tool.
    ASSERT_TRUE(focusWindow(display, QStringLiteral("^Brivanta$")));
    ASSERT_TRUE(display.key({"ctrl+4"}));
    ASSERT_TRUE(app.waitUntil([](const QStringList& lines) {
        return lastReport(lines).contains(QStringLiteral("tool FOCUS/ByProject"))
            && !reportedAfter(lines, QStringLiteral("navigation Garden ")).isNull();
    })) << qPrintable(desktop.report());
    const QStringList at
        = reportedAfter(app.lines(), QStringLiteral("navigation Garden ")).split(QLatin1Char(' '));
    ASSERT_EQ(at.size(), 2);
    ASSERT_TRUE(display.clickAt(QPoint(at[0].toInt(), at[1].toInt())));
    EXPECT_TRUE(waitForReportLines(app, {"title Garden"})) << qPrintable(desktop.report());
    EXPECT_TRUE(waitForRows(app, {"Buy seeds", "Dig the beds", "Water the roses"}))
        << qPrintable(desktop.report());
    EXPECT_TRUE(display.screenshot(output("cloud-wizard-projects.png")));
    EXPECT_TRUE(desktop.quit()) << qPrintable(app.lines().join('\n'));
}

TEST(CloudWizardJourney, AWrongPasswordShowsTheErrorAndTheWizardStaysForTheCorrection)
{
    CloudProgram cloud(QStringLiteral(BRIVANTA_FAKE_CLOUD));
    ASSERT_FALSE(cloud.url().isEmpty());
    ASSERT_TRUE(cloud.isRunning());
    ASSERT_EQ(cloud.command(QStringLiteral("user %1 %2 anna@example.org").arg(kLogin, kPassword)),
              "ok");
    Desktop desktop(cloud);
    ASSERT_TRUE(desktop.display.isRunning()) << qPrintable(desktop.display.error());
    auto& app = *desktop.app;
    auto& display = desktop.display;

    ASSERT_TRUE(desktop.pressSync()) << qPrintable(desktop.report());
    ASSERT_TRUE(desktop.waitForStep("Brivanta Cloud")) << qPrintable(desktop.report());
    ASSERT_TRUE(desktop.click("sheet-button OK"));
    ASSERT_TRUE(desktop.waitForStep("Cloud account")) << qPrintable(desktop.report());
    ASSERT_TRUE(desktop.fill("User name", kLogin));
    ASSERT_TRUE(desktop.fill("Password", QStringLiteral("secert")));
    ASSERT_TRUE(display.key({"Return"}));

    // The service refuses: the sheet says so, over the login form.
    ASSERT_TRUE(desktop.waitForAlert("Login Failed")) << qPrintable(desktop.report());
    EXPECT_TRUE(display.screenshot(output("cloud-wizard-wrong-password.png")));
    ASSERT_TRUE(desktop.click("alert-button OK"));
    ASSERT_TRUE(waitForReport(app, [](const QStringList& report) {
        return report.filter(QRegularExpression("^alert ")).isEmpty()
            && report.contains("sheet-title Cloud account");
    })) << qPrintable(desktop.report());

    // The password corrected, the wizard goes on to the next step.
    ASSERT_TRUE(desktop.waitForStep("Cloud account"));
    const QPoint password = waitForPoint(app, "field Password");
    ASSERT_TRUE(clickTimes(display, password, 3));
    ASSERT_TRUE(display.key({"ctrl+a"}));
    ASSERT_TRUE(display.type(kPassword));
    ASSERT_TRUE(display.key({"Return"}));
    ASSERT_TRUE(desktop.waitForStep("First Synchronisation")) << qPrintable(desktop.report());
    EXPECT_TRUE(display.screenshot(output("cloud-wizard-corrected.png")));

    // Cancel ends the wizard; nothing has synced.
    ASSERT_TRUE(desktop.click("sheet-button Cancel"));
    ASSERT_TRUE(waitForReport(app, [](const QStringList& report) {
        return !report.isEmpty() && report.filter("detailSheet").isEmpty();
    })) << qPrintable(desktop.report());
    EXPECT_TRUE(desktop.quit()) << qPrintable(app.lines().join('\n'));
}
