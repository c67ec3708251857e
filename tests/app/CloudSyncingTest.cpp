// What the user meets of client sync from the Sync button: the progress sheet of a run and its
// error texts, the set-up wizard's four steps against the fake cloud service, and a Sync press
// while a sync is under way.
#include "ApplicationFixture.h"
#include "EventLoop.h"
#include "FakeCloudServer.h"
#include "LogCapture.h"
#include "RecordingDetail.h"
#include "RecordingProgress.h"

#include "app/BVCloudAuthorizingController.h"
#include "app/BVCloudCreateUserController.h"
#include "app/BVCloudInitialSyncingController.h"
#include "app/BVCloudLoginUserController.h"
#include "app/BVCloudSyncingController.h"
#include "model/BVObjectManager.h"
#include "model/BVSchemaManager.h"
#include "model/BVProject.h"
#include "model/BVTask.h"
#include "overview/BVBaseTasksOverviewController.h"
#include "platform/Alert.h"
#include "storage/EXBroker.h"
#include "storage/EXSyncedDevice.h"
#include "syncclient/BVClientSyncBackgroundHandler.h"
#include "syncclient/BVClientSyncManager.h"
#include "values/EXLocalizable.h"

#include <QApplication>

namespace {

using Manager = BVClientSyncManager;

// Looks a key up in the application's own string table, so the expectations follow the shown
// wording and only the keys are fixed here.
QString text(const char* key)
{
    return EXLocalizable::localize(QString::fromLatin1(key));
}

// The tool's screen: sheets are recorded; a form gets the recording form view, a progress
// controller the recording progress sheet, as the real screen hands them its views.
class WizardOverview : public RecordingOverview {
public:
    using RecordingOverview::showDetailWithController;
    // The base class records the call first, which is where entries such as "showDetail 480x214"
    // come from. The form's list is then emptied, so form.calls holds only what happened since the
    // current step was shown; tests comparing the whole list rely on that.
    void showDetailWithController(const std::shared_ptr<BVDetailController>& controller,
                                  QSizeF size) override
    {
        RecordingOverview::showDetailWithController(controller, size);
        form.calls.clear();
        // The controller gets the address of a member, so this screen must outlive the
        // controller's use of the form.
        controller->setDetail(&form);
    }
    // Plays the real screen's part in order: the sheet is marked as showing and handed to the
    // controller before the load and appear callbacks run, because the controller can only drive a
    // sheet it already has.
    void showProgressWithController(const std::shared_ptr<BVProgressController>& c) override
    {
        RecordingOverview::showProgressWithController(c);
        sheet.showing = true;
        c->setProgress(&sheet);
        c->progressDidLoad();
        c->progressWillAppear();
    }
    RecordingDetail form;
    RecordingProgress sheet;
};

// Counts the application's reloads of the screen; the application's own delegate comes back after.
class ScreenReloads : public BVApplicationDelegate {
public:
    // The initializer reads the current delegate before the body replaces it; the other way round,
    // the destructor would put back this object itself.
    ScreenReloads() : previous_(instance()) { setInstance(this); }
    ~ScreenReloads() override { setInstance(previous_); }
    void cacheMenuItemForInsertedChecklist(const BVProject&) override {}
    void cacheMenuItemForUpdatedChecklist(const BVProject&) override {}
    void cacheMenuItemForDeletedChecklist(const BVProject&) override {}
    // The one callback that is recorded. The checklist menu callbacks above are accepted and
    // dropped, so a test can compare the whole list with a single entry.
    void reloadActiveOverview() override { calls << QStringLiteral("reloadActiveOverview"); }
    QStringList calls;

private:
    // Borrowed, not owned: the earlier delegate has to stay alive until this object goes out of
    // scope.
    BVApplicationDelegate* previous_;
};

// Runs the application against a fake cloud service with one known account, and puts the recording
// screen in the inbox tool. The tests press Sync through the wizard, then compare what the screen,
// form and sheet recorded with the stored server device and the fake service's state.
class CloudSyncingTest : public ApplicationFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        ASSERT_TRUE(server.trustAuthority());
        // The address is known only once the server has started, and it has to be in the
        // environment before the application is set up and woken below. The variable outlives the
        // test in this process; the next SetUp overwrites it.
        qputenv("BRIVANTA_CLOUD_URL", server.url().toUtf8());
        server.cloud().addUser(kLogin, kPassword, QStringLiteral("anna@example.org"));
        ApplicationFixture::SetUp();
        ASSERT_TRUE(awake()) << qPrintable(error);
        const auto tool = BVToolManager::toolWithIdentifier(BVBrivantaTools::inboxIdentifier());
        // The tool takes ownership through the unique_ptr below; the raw pointer is kept only to
        // read the recordings.
        screen = new WizardOverview;
        tool->setOverview(std::unique_ptr<BVOverview>(screen));
        // The new overview starts without a controller, so the tool's existing one is connected to
        // it by hand.
        screen->setController(tool->overviewController());
        BVToolManager::setActiveToolIdentifier(BVBrivantaTools::inboxIdentifier());
        // Sync needs the concrete tasks controller. A tool with another kind of controller gives
        // null here and stops the test before its body runs.
        tasks = dynamic_cast<BVBaseTasksOverviewController*>(tool->overviewController().get());
        ASSERT_NE(tasks, nullptr);
        wizard = BVCloudSyncingController::create();
    }
    void TearDown() override
    {
        // A run may still be working when a test ends. The event loop is kept turning while
        // waiting, up to 60 seconds, so that work which reports back through it can finish before
        // the application is taken down.
        runEventLoopUntil([] { return !Manager::backgroundHandler().backgroundTasksRunning(); },
                          60000);
        // Released while the application and the screen it was shown on still exist.
        wizard.reset();
        ApplicationFixture::TearDown();
    }

    // The wizard opened by Sync, each step filled in and continued as the user does.
    void sync() { wizard->syncWithCloudFromOverviewController(tasks); }
    // Sends the values to fields 0, 1, 2 and so on, in the order given: {"anna", "pw"} puts "anna"
    // in field 0 and "pw" in field 1. For the create-user step the order is user name, password,
    // repeated password, e-mail address.
    void type(BVCloudSyncingStepController& step, std::initializer_list<QString> values)
    {
        int64_t field = 0;
        for (const QString& value : values)
            step.valueChangedForField(field++, 0, value);
    }
    // The steps with a radio list keep it in field 0 and take the choice as a number, not as text.
    void choose(BVCloudSyncingStepController& step, qint64 choice)
    {
        step.valueChangedForField(0, 0, choice);
    }
    // The number of requests the service has received so far; taken before and after an action, it
    // shows whether the action went out to the network.
    size_t requests() { return server.cloud().requests().size(); }

    const QString kLogin = QStringLiteral("anna");
    const QString kPassword = QStringLiteral("secret");
    FakeCloudServer server;
    // Both pointers are borrowed: the tool owns the screen, and the tasks controller belongs to
    // the tool's overview controller.
    WizardOverview* screen = nullptr;
    BVBaseTasksOverviewController* tasks = nullptr;
    std::shared_ptr<BVCloudSyncingController> wizard;
};

} // namespace

// Each case opens the sheet, sets the status and ends the run. Failure with status 2, for example,
// leaves the sheet open with the general message and the ConnectionFailedDescription text. Status
// 0 closes it without a text, 12 and -1 fall back to the general description, and success closes
// it even though status 5 is still set.
TEST_F(CloudSyncingTest, TheSheetShowsTheTextOfEachErrorStatus)
{
    ScreenReloads shell;
    struct Case {
        bool success;
        int64_t status;
        const char* key; // null: the sheet closes without a text
    };
    const Case cases[] = {
        {false, 1, "ErrorDuringSyncingPersistence"},
        {false, 2, "ConnectionFailedDescription"},
        {false, 3, "ErrorDuringSyncingClientOutdated"},
        {false, 4, "ErrorDuringSyncingServerOutdated"},
        {false, 5, "ErrorDuringSyncingSignOnCloud"},
        {false, 6, "ErrorDuringSyncingInProgress"},
        {false, 7, "ErrorDuringSyncingDeviceNameNotSet"},
        {false, 8, "ErrorDuringSyncingDeviceDoesNotExist"},
        {false, 9, "ErrorDuringSyncingCategories"},
        {false, 10, "ErrorDuringSyncingProjects"},
        {false, 11, "ErrorDuringSyncingTasks"},
        {false, 0, nullptr},
        {false, 12, "ErrorDuringSyncingGeneral"},
        {false, -1, "ErrorDuringSyncingGeneral"},
        {true, 5, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        screen->showProgressWithController(wizard);
        // Showing the sheet records calls of its own; they are dropped so that the first entry
        // below comes from stopProgress.
        screen->sheet.calls.clear();
        shell.calls.clear();
        // The status belongs to the manager, not to the wizard, so it carries over from one case
        // to the next unless set each time.
        Manager::setErrorStatus(c.status);
        wizard->stopProgress(c.success);
        const QStringList& calls = screen->sheet.calls;
        EXPECT_EQ(calls.first(), "stopActivityAnimation");
        if (!c.key) {
            // After the animation stops, closing is the only further call: no message or
            // description is set on the way.
            EXPECT_EQ(calls.mid(1), QStringList({"close"}));
        } else {
            EXPECT_FALSE(calls.contains("close"));
            EXPECT_TRUE(calls.contains(QStringLiteral("setMessage \"%1\"")
                                           .arg(text("ErrorDuringSyncing"))));
            EXPECT_TRUE(calls.contains(QStringLiteral("setDescription \"%1\"").arg(text(c.key))));
            // Every key has its English text.
            EXPECT_NE(text(c.key), QString::fromLatin1(c.key));
        }
        // Exactly one reload per run, whether it succeeded, failed with a text or closed silently.
        EXPECT_EQ(shell.calls, QStringList({"reloadActiveOverview"}));
    }
}

TEST_F(CloudSyncingTest, AfterEveryRunTheCachesAreClearedSoTheScreenShowsWhatTheRunWrote)
{
    // This first read also fills the cache whose staleness the test depends on.
    const int64_t before = BVObjectManager::projectsAndNextTasks().count();
    // The run writes through its own broker, behind the caches.
    auto garden = std::make_shared<BVProject>();
    garden->setName(QStringLiteral("Garden"));
    garden->setType(1);
    garden->setStatus(1);
    auto broker = BVSchemaManager::schemaBroker();
    ASSERT_TRUE(broker->beginTransaction());
    ASSERT_TRUE(garden->makePersistentAfterProjectWithId(*broker, 0));
    ASSERT_TRUE(broker->commitTransaction());
    // The project is committed, yet the count has not moved, so the cache is in use. Without this
    // check the final expectation could hold even if stopProgress cleared nothing.
    ASSERT_EQ(BVObjectManager::projectsAndNextTasks().count(), before);

    screen->showProgressWithController(wizard);
    wizard->stopProgress(true);
    EXPECT_EQ(BVObjectManager::projectsAndNextTasks().count(), before + 1);
}

TEST_F(CloudSyncingTest, WithoutAServerDeviceSyncOpensTheWizardOnANewCloudDevice)
{
    // Starts from no stored device, so the one found after the press was created by it.
    ASSERT_FALSE(Manager::loadServerDevice());
    sync();
    const auto device = Manager::loadServerDevice();
    ASSERT_TRUE(device);
    EXPECT_EQ(device->type(), Manager::kCloudDeviceType);
    EXPECT_TRUE(device->name().isEmpty());
    // takeCalls hands over the recorded calls and empties the list, so each later comparison sees
    // only what came after.
    EXPECT_EQ(screen->takeCalls(), QStringList({"showDetail 480x214"}));
    EXPECT_EQ(wizard->activeStepController(), wizard->cloudAuthorizingController());

    // Cancelled, then Sync again: the wizard opens again, on the same device.
    wizard->cloudAuthorizingController()->didInvokeCancelAction();
    EXPECT_EQ(screen->form.calls, QStringList({"close"}));
    sync();
    EXPECT_EQ(screen->takeCalls(), QStringList({"showDetail 480x214"}));
    // The same oid means the second press reused the unfinished device instead of adding another.
    EXPECT_EQ(Manager::loadServerDevice()->oid(), device->oid());

    // A new account: the create-user step is taller.
    choose(*wizard->cloudAuthorizingController(), BVCloudAuthorizingController::kNewAccount);
    wizard->cloudAuthorizingController()->didInvokeOkAction();
    EXPECT_EQ(screen->takeCalls(), QStringList({"showDetail 480x240"}));
    EXPECT_EQ(wizard->activeStepController(), wizard->cloudCreateUserController());
}

// Covers two separate guards: the manager's in-progress flag, and a run that was started by an
// earlier press and has not ended yet.
TEST_F(CloudSyncingTest, SyncWhileASyncIsUnderWayDoesNothing)
{
    // A run in progress.
    Manager::setSyncInProgress(true);
    sync();
    Manager::setSyncInProgress(false);
    EXPECT_TRUE(screen->takeCalls().isEmpty());
    // The press is dropped before a device is created, not merely before the wizard is shown.
    EXPECT_FALSE(Manager::loadServerDevice());

    // A run queued but not yet reporting its end, against a named device.
    auto device = Manager::createServerDevice(Manager::kCloudDeviceType);
    ASSERT_TRUE(Manager::updateServerDevice(
        device, server.cloud().addUser("bo", "pw", "bo@example.org"), "Brivanta Cloud"));
    sync();
    EXPECT_EQ(screen->takeCalls(), QStringList({"showProgress"}));
    // Pressed again before the event loop has turned, so the first run cannot have reported its
    // end in between.
    sync();
    EXPECT_TRUE(screen->takeCalls().isEmpty());
    // The one run ends (however: this device is unknown to the account).
    ASSERT_TRUE(runEventLoopUntil(
        [&] { return screen->sheet.calls.contains("stopActivityAnimation"); }, 60000));
    // The sheet can stop its animation before the background task has fully returned, so the task
    // is waited for separately.
    Manager::backgroundHandler().waitForBackgroundTasks();
    // Counted over the whole life of the sheet: a second run started by the second press would
    // make it 2.
    EXPECT_EQ(screen->sheet.calls.count("startActivityAnimation"), 1);
}

TEST_F(CloudSyncingTest, EmptyFieldsShowTheirSheetAndCallNoService)
{
    // Opens the wizard first, so that the steps have a device and a screen to work with.
    sync();
    struct Case {
        std::shared_ptr<BVCloudSyncingStepController> step;
        QStringList values;
        const char* title;
    };
    const auto login = wizard->cloudLoginUserController();
    const auto create = wizard->cloudCreateUserController();
    const Case cases[] = {
        {login, {"", ""}, "CloudLoginErrorNotSpecified"},
        {login, {"anna", ""}, "CloudLoginErrorNotSpecified"},
        {login, {"", "secret"}, "CloudLoginErrorNotSpecified"},
        {create, {"", "pw", "pw", "c@example.org"}, "CreateUserErrorFieldsEmpty"},
        {create, {"carl", "", "pw", "c@example.org"}, "CreateUserErrorFieldsEmpty"},
        {create, {"carl", "pw", "", "c@example.org"}, "CreateUserErrorFieldsEmpty"},
        {create, {"carl", "pw", "pw", ""}, "CreateUserErrorFieldsEmpty"},
    };
    // Taken after the wizard has opened, so only requests caused by the cases count.
    const size_t before = requests();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.values.join(',').toStdString());
        // Makes the step under test the active one and gives it the recording form; otherwise its
        // error sheet would not reach form.calls.
        wizard->switchActiveStepController(c.step);
        int64_t field = 0;
        for (const QString& value : c.values)
            c.step->valueChangedForField(field++, 0, value);
        screen->form.calls.clear();
        c.step->didInvokeOkAction();
        // Title and explanation share a key stem: "CloudLoginErrorNotSpecified" is followed by
        // "CloudLoginErrorNotSpecifiedDescription". Comparing the whole list also shows that the
        // step was not closed.
        EXPECT_EQ(screen->form.calls,
                  QStringList({QStringLiteral("sheet %1|%2|OK")
                                   .arg(text(c.title),
                                        text((QByteArray(c.title) + "Description").constData()))}));
        EXPECT_EQ(wizard->activeStepController(), c.step);
    }
    EXPECT_EQ(requests(), before);
}

TEST_F(CloudSyncingTest, AWrongPasswordShowsItsSheetAndLeavesTheDeviceAsItWas)
{
    sync();
    // No choice was made, so the preselected one, 0, applies and leads to the login step.
    wizard->cloudAuthorizingController()->didInvokeOkAction();
    const auto login = wizard->cloudLoginUserController();
    ASSERT_EQ(wizard->activeStepController(), login);
    type(*login, {kLogin, QStringLiteral("wrong")});
    // The service's answer is handled before this call returns, which is why the checks follow
    // without turning the event loop.
    login->didInvokeOkAction();
    EXPECT_EQ(screen->form.calls,
              QStringList({QStringLiteral("sheet %1|%2|OK")
                               .arg(text("CloudLoginErrorWrongCredentials"),
                                    text("CloudLoginErrorWrongCredentialsDescription"))}));
    EXPECT_EQ(wizard->activeStepController(), login);
    const auto device = Manager::loadServerDevice();
    EXPECT_TRUE(device->name().isEmpty());
    EXPECT_TRUE(device->trustedToken().isEmpty());
    EXPECT_NE(device->syncingMode(), 3);

    // Corrected: the token, the name and mode 3 are stored and the last step opens.
    screen->takeCalls();
    type(*login, {kLogin, kPassword});
    login->didInvokeOkAction();
    // Loaded again from storage, since the point is what was saved and not what an object in
    // memory holds.
    const auto signedOn = Manager::loadServerDevice();
    EXPECT_FALSE(signedOn->trustedToken().isEmpty());
    EXPECT_EQ(signedOn->name(), "Brivanta Cloud");
    EXPECT_EQ(signedOn->syncingMode(), 3);
    EXPECT_EQ(screen->takeCalls(), QStringList({"showDetail 480x214"}));
    EXPECT_EQ(wizard->activeStepController(), wizard->cloudInitialSyncingController());
}

TEST_F(CloudSyncingTest, TheServicesRefusalsOfANewAccountShowTheirTexts)
{
    // This account occupies both a user name and an e-mail address, so each can collide on its own
    // in the cases below.
    server.cloud().addUser("bo", "pw", "bo@example.org");
    sync();
    const auto create = wizard->cloudCreateUserController();
    struct Case {
        QStringList values;
        const char* title;
    };
    const Case cases[] = {
        {{"carl", "pw", "other", "carl@example.org"}, "CreateUserErrorPasswordsDoNotMatch"},
        {{"bo", "pw", "pw", "carl@example.org"}, "CreateUserErrorUsernameTaken"},
        {{"carl", "pw", "pw", "bo@example.org"}, "CreateUserErrorEmailTaken"},
        {{"carl", "pw", "pw", "no address"}, "CreateUserErrorFieldsInvalid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // Showing the step again empties form.calls, so each case is compared with its own sheet
        // alone.
        wizard->switchActiveStepController(create);
        int64_t field = 0;
        for (const QString& value : c.values)
            create->valueChangedForField(field++, 0, value);
        create->didInvokeOkAction();
        EXPECT_EQ(screen->form.calls,
                  QStringList({QStringLiteral("sheet %1|%2|OK")
                                   .arg(text(c.title),
                                        text((QByteArray(c.title) + "Description").constData()))}));
        // A refusal must not leave the device half signed on.
        EXPECT_TRUE(Manager::loadServerDevice()->trustedToken().isEmpty());
    }
    // Uses the name from the refused cases. Had one of them created "carl" after all, this attempt
    // would be turned down as taken.
    type(*create, {"carl", "pw", "pw", "carl@example.org"});
    create->didInvokeOkAction();
    const auto device = Manager::loadServerDevice();
    EXPECT_EQ(device->name(), "Brivanta Cloud");
    EXPECT_EQ(device->syncingMode(), 3);
    EXPECT_EQ(wizard->activeStepController(), wizard->cloudInitialSyncingController());
}

TEST_F(CloudSyncingTest, ConfirmingUploadEmptiesTheCloudAndCancellingKeepsTheChoiceOpen)
{
    ScreenReloads shell;
    // Exists only in the cloud, so its disappearance shows that the upload replaced the cloud's
    // data and did not merge with it.
    server.cloud().addObject(kLogin, 0, {{"name", "Cloud only"}});
    sync();
    wizard->cloudAuthorizingController()->didInvokeOkAction();
    type(*wizard->cloudLoginUserController(), {kLogin, kPassword});
    wizard->cloudLoginUserController()->didInvokeOkAction();
    const auto last = wizard->cloudInitialSyncingController();
    ASSERT_EQ(wizard->activeStepController(), last);
    choose(*last, BVCloudInitialSyncingController::kUpload);

    // The alert asks first; its Cancel leaves everything as it was.
    last->didInvokeOkAction();
    EXPECT_EQ(last->confirmSheetIdentifier(), BVCloudInitialSyncingController::kUpload);
    auto* alert = QApplication::activeModalWidget()
        ? qobject_cast<platform::Alert*>(QApplication::activeModalWidget())
        : nullptr;
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), text("UploadWarning"));
    alert->alternateAlertButton()->click();
    // Waits until the alert is gone; otherwise the lookup after the second OK could find this one
    // again.
    runEventLoopUntil([] { return !QApplication::activeModalWidget(); });
    EXPECT_EQ(Manager::loadServerDevice()->syncingMode(), 3);
    EXPECT_EQ(wizard->activeStepController(), last);
    EXPECT_FALSE(screen->form.calls.contains("close"));

    // Continue: mode 2, the step closes, the sheet shows and the run replaces the cloud's data.
    LogCapture log;
    last->didInvokeOkAction();
    alert = qobject_cast<platform::Alert*>(QApplication::activeModalWidget());
    ASSERT_NE(alert, nullptr);
    alert->defaultAlertButton()->click();
    // Reads calls directly because the condition is polled repeatedly; takeCalls would empty the
    // list on each look.
    ASSERT_TRUE(runEventLoopUntil([&] { return screen->calls.contains("showProgress"); }));
    EXPECT_TRUE(log.contains("INFO: Initial syncing mode 'Upload' selected"));
    EXPECT_TRUE(screen->form.calls.contains("close"));
    // A run that fails with an error text keeps its sheet open, so waiting for "close" also
    // catches that failure; on a timeout the recorded calls are printed, including the error text.
    ASSERT_TRUE(runEventLoopUntil([&] { return screen->sheet.calls.contains("close"); }, 60000))
        << screen->sheet.calls.join('\n').toStdString();
    Manager::backgroundHandler().waitForBackgroundTasks();
    const auto ids = server.cloud().orderedIds(kLogin, 0);
    for (const int64_t id : ids)
        EXPECT_NE(server.cloud().field(kLogin, 0, id, "name"), "Cloud only");
    // The first run done, the device syncs normally from now on.
    EXPECT_EQ(Manager::loadServerDevice()->syncingMode(), 0);
    EXPECT_TRUE(shell.calls.contains("reloadActiveOverview"));
}

// The steps are reused for as long as the wizard lives, so what was typed earlier, passwords
// included, must be gone when a step is shown again.
TEST_F(CloudSyncingTest, EveryStepShowsEmptyAgain)
{
    sync();
    const auto authorizing = wizard->cloudAuthorizingController();
    const auto login = wizard->cloudLoginUserController();
    const auto create = wizard->cloudCreateUserController();
    const auto last = wizard->cloudInitialSyncingController();
    // The values go straight to each step, whether or not it is the active one. Choice 1 is used
    // because 0 is what an emptied radio list reports.
    choose(*authorizing, 1);
    type(*login, {"anna", "pw"});
    type(*create, {"carl", "pw", "pw", "c@example.org"});
    choose(*last, 1);
    for (const std::shared_ptr<BVCloudSyncingStepController>& step :
         {std::shared_ptr<BVCloudSyncingStepController>(authorizing),
          std::shared_ptr<BVCloudSyncingStepController>(login),
          std::shared_ptr<BVCloudSyncingStepController>(create),
          std::shared_ptr<BVCloudSyncingStepController>(last)}) {
        SCOPED_TRACE(step->title().toStdString());
        wizard->switchActiveStepController(step);
        // Asks the step for its number of fields, so a field added later is checked too.
        for (int64_t field = 0; field < step->countFields(0); ++field) {
            const QVariant value = step->valueForField(field, 0);
            if (step->editorTypeForField(field, 0) == BVEditorRadioList)
                EXPECT_EQ(value.toLongLong(), 0);
            else
                EXPECT_TRUE(value.toString().isEmpty());
        }
    }
}
