// The Syncing pane of the preferences, headless: changing how this computer syncs (over a
// temporary database, with a recording stand-in for the local service and the sync state), the
// auto-sync switch, the list of devices (paired records, or the cloud account's devices on the
// fake cloud service) and the device row's layout.
#include "ApplicationFixture.h"
#include "EventLoop.h"
#include "FakeCloudServer.h"
#include "LogCapture.h"

#include "app/BVMacPreferencesWindowController.h"
#include "app/BVMacSyncedDeviceCell.h"
#include "core/ServicePublisher.h"
#include "model/BVObjectManager.h"
#include "model/BVPreferences.h"
#include "model/BVSchemaManager.h"
#include "model/BVTask.h"
#include "platform/ImageIdentity.h"
#include "platform/ImageView.h"
#include "restservice/EXRESTService.h"
#include "restservice/EXRESTServiceManager.h"
#include "storage/EXBroker.h"
#include "storage/EXPersistenceManager.h"
#include "storage/EXPersistentObjectDescriptor.h"
#include "storage/EXStatement.h"
#include "storage/EXSyncedDevice.h"
#include "syncclient/BVClientSyncManager.h"
#include "syncserver/BVServerSyncManager.h"
#include "toolkit/BVMacImageView.h"
#include "toolkit/BVMacTableView.h"
#include "toolkit/BVMacTextField.h"
#include "values/EXLocalizable.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <condition_variable>
#include <mutex>

namespace {

using Controller = BVMacPreferencesWindowController;

// Publishes nothing: the local service is announced nowhere from a test.
class SilentPublisher : public platform::ServicePublisher {
public:
    // The callbacks are dropped without being called, so a service that publishes itself hears
    // neither success nor failure.
    void publish(const Service&, Callbacks) override { }
    void setTXTRecord(const TXTRecord&) override { }
    void stop() override { }
    QString publishedName() const override { return QString(); }
};

// Runs the application with its preferences window open on the Syncing pane. The helpers write
// device records straight to the database, drive the list the way a person would and read back
// what it shows.
class SyncingPaneTest : public ApplicationFixture {
protected:
    void SetUp() override
    {
        // Installed before the base class starts the application, so that a service made during
        // start-up already gets the silent publisher.
        platform::ServicePublisher::setFactory(
            [] { return std::make_unique<SilentPublisher>(); });
        ApplicationFixture::SetUp();
        ASSERT_TRUE(awake());
        controller = std::make_unique<Controller>(delegate.get());
        controller->window()->resize(560, 440);
        controller->window()->show();
        controller->toolbarItemSelected(QStringLiteral("Syncing"));
    }
    void TearDown() override
    {
        // The controller was built with a plain pointer to the delegate, so it goes before the
        // base class takes the application down.
        controller.reset();
        EXRESTServiceManager::stopAllServices();
        // This flag is global, and a test here leaves it set; without the reset the next test's
        // mode change would be refused as if a sync were running.
        BVClientSyncManager::setSyncInProgress(false);
        ApplicationFixture::TearDown();
        // Comes last, so the silent publisher stays in force while the application shuts down.
        platform::ServicePublisher::setFactory(nullptr);
    }

    // A device paired with this computer's local service.
    static std::shared_ptr<EXSyncedDevice> addPaired(const QString& name, int32_t type,
                                                     const QDateTime& synced = QDateTime())
    {
        auto device = std::make_shared<EXSyncedDevice>();
        // Mode 1 marks the record as one of the paired devices that the pane lists outside cloud
        // mode.
        device->setMode(1);
        // The type picks the row's picture: the tests expect a phone for 1, a tablet for 2, a Mac
        // for 3 and none for an unknown kind such as 9.
        device->setType(type);
        device->setName(name);
        device->setSynced(synced);
        auto broker = BVSchemaManager::schemaBroker();
        // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_TRUE(broker->beginTransaction());
        EXPECT_TRUE(broker->persistObject(*device));
        EXPECT_TRUE(broker->commitTransaction());
        return device;
    }
    // Runs a query whose first integer is the answer. A statement that can't be prepared, or that
    // yields nothing, gives -1, which no expected count of 0 or 1 can be mistaken for.
    static int64_t count(const QString& sql)
    {
        auto statement = BVSchemaManager::schemaBroker()->createStatement();
        if (!statement->prepareSQL(sql))
            return -1;
        const auto values = statement->executeAndReadIntegers();
        return values && !values->empty() ? values->front() : -1;
    }
    static int64_t countDeviceRecords()
    {
        return count(QStringLiteral("SELECT COUNT(*) FROM ")
                     + EXSyncedDevice::syncedDeviceDescriptor().tableName());
    }
    static QString masterIdColumn()
    {
        // The storage layer prefixes its column names, so raw SQL has to build the name the same
        // way.
        return EXPersistentObjectDescriptor::addPrefix(QStringLiteral("master_id"));
    }
    // Loads the list as the window's coming to the front does, and waits for it.
    void reloadAndWait()
    {
        // Goes through the window's own handler instead of calling a loader, so the choice between
        // paired records and cloud devices is made by the code under test.
        controller->windowDidBecomeKey();
        waitForLoads();
    }
    void waitForLoads()
    {
        // Both counters are read afresh at each check, so a load begun during the wait is waited
        // for too. A load whose result is dropped has to count as ended as well, or this would run
        // into the time limit. A timeout returns from this helper alone; the test goes on.
        ASSERT_TRUE(runEventLoopUntil([this] {
            return controller->clientDeviceLoadsEnded() == controller->clientDeviceLoadsStarted();
        }, 20000));
    }
    BVMacSyncedDeviceCell* cellAt(int64_t row)
    {
        // Gives null when the table has no cell of this class for the row. A test that
        // dereferences the result directly needs the row to be there.
        return dynamic_cast<BVMacSyncedDeviceCell*>(
            controller->syncedMobileDevicesTableView()->builtCellForRowAtIndexPath(
                BVIndexPath(0, row)));
    }
    QStringList listedNames()
    {
        QStringList names;
        BVMacTableView* table = controller->syncedMobileDevicesTableView();
        // Rows without a device cell are left out, so they make the list shorter and a comparison
        // with the expected names fails.
        for (int64_t r = 0; r < table->numberOfRowsInSection(0); ++r)
            if (BVMacSyncedDeviceCell* cell = cellAt(r))
                names << cell->titleView()->stringValue();
        return names;
    }
    // Clicks rows as a person does: the first alone, the others added with the modifier.
    void selectRows(std::initializer_list<int64_t> rows)
    {
        // The first row replaces the old selection and the rest extend it: {0, 2} selects row 0
        // alone and then adds row 2, and a later {1} leaves just row 1 selected.
        BVMacTableView* table = controller->syncedMobileDevicesTableView();
        bool first = true;
        for (int64_t row : rows) {
            table->didSelectRowAtIndexPath(BVIndexPath(0, row),
                                           first ? BVMacTableViewCell::SelectOnly
                                                 : BVMacTableViewCell::SelectAdd);
            first = false;
        }
    }
    QMessageBox* openSheet() const
    {
        // A dismissed message box can remain a child of the window for a while, so hidden ones are
        // passed over.
        for (QMessageBox* box : controller->window()->findChildren<QMessageBox*>())
            if (box->isVisible())
                return box;
        return nullptr;
    }
    static void click(QMessageBox* sheet, const QString& text)
    {
        // Checks for null here, so callers can pass openSheet() straight in and get a failure
        // instead of a crash when no sheet opened.
        ASSERT_TRUE(sheet);
        for (QAbstractButton* button : sheet->buttons())
            if (button->text() == text) {
                // Leaves the loop right after the click, since the click runs the sheet's handlers
                // and these may close it.
                button->click();
                return;
            }
        FAIL() << qPrintable(text);
    }
    // Looks texts up by the key instead of spelling them out, so the expectations hold whatever
    // language the tests run in.
    static QString text(const char* key) { return EXLocalizable::localize(QLatin1String(key)); }

    std::unique_ptr<Controller> controller;
};

// A stand-in for the local service and the sync state that records what the pane asks of it.
struct RecordingService {
    bool running = false;
    // The answer the start hook gives. A refused start still counts in starts but leaves running
    // false.
    bool startSucceeds = true;
    bool syncing = false;
    int starts = 0;
    int stops = 0;

    // The functions hold this object's address, so it has to stay alive and in place for as long
    // as the pane may call them.
    Controller::SyncHooks hooks()
    {
        // Filled by position: sync under way, service running, start, stop. The first three all
        // return bool, so two of them swapped would still compile.
        return {
            [this] { return syncing; },
            [this] { return running; },
            [this] {
                ++starts;
                running = startSucceeds;
                return startSucceeds;
            },
            [this] {
                ++stops;
                running = false;
            },
        };
    }
};

// One choice in the mode pop-up: the state before it, then what must hold afterwards. The rows are
// filled by position and hold long runs of bools, so a field added or moved here means going
// through each row of the table.
struct ModeChange {
    const char* name;
    int storedMode;
    bool storedAutoSyncing;
    bool serviceRunning;
    bool startSucceeds;
    bool syncing;
    // Pop-up items count from 0 and modes from 1, so item 0 stands for mode 1 (local), item 1 for
    // mode 2 (cloud) and item 2 for mode 3.
    int chosenItem;
    bool confirmed;
    // What follows.
    int mode;
    bool autoSyncing;
    bool boxEnabled;
    // Stands for three things that are kept or dropped together: the paired device's record, the
    // task's master id and the running periodic sync.
    bool recordsKept;
    int starts;
    int stops;
    int popUpItem;
    // Compared with the sheet's object name, so it is the name set in code and not a text the user
    // sees.
    const char* sheetAfter; // the information sheet left open, or ""
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ModeChange. Failures then show the case's name instead of the struct's bytes.
void PrintTo(const ModeChange& c, std::ostream* os)
{
    *os << c.name;
}

class ModeChangeTest : public SyncingPaneTest, public ::testing::WithParamInterface<ModeChange> {
};

// Sets up the stored state, makes the choice, answers the sheet and then compares preferences,
// controls, database and service calls with the row. Everything a change would discard is put in
// place first, so both keeping and discarding can be seen.
TEST_P(ModeChangeTest, FollowsTheChoice)
{
    const ModeChange& c = GetParam();
    BVPreferences::setSyncingMode(c.storedMode);
    BVPreferences::setAutoSyncing(c.storedAutoSyncing);
    RecordingService service;
    service.running = c.serviceRunning;
    service.startSucceeds = c.startSucceeds;
    service.syncing = c.syncing;
    controller->setSyncHooks(service.hooks());
    controller->windowDidBecomeKey();
    // What a mode change forgets: a paired device and the master id of a synced task.
    addPaired(QStringLiteral("Kitchen Phone"), 1);
    auto task = BVObjectManager::newTask();
    task->setName(QStringLiteral("Water the plants"));
    ASSERT_TRUE(BVObjectManager::addTask(*task));
    const QString tasks = task->descriptor().tableName();
    // The statement has no WHERE and so marks the whole table. The count of 1 expected further
    // down therefore relies on the task added above being the sole one in the database.
    ASSERT_TRUE(BVSchemaManager::schemaBroker()->createStatement()->prepareAndExecute(
        QStringLiteral("UPDATE %1 SET %2 = 77").arg(tasks, masterIdColumn())));
    // Started by hand, whatever the stored auto-sync preference says, so that the end of the test
    // can tell whether the mode change stopped it.
    EXPersistenceManager::startPeriodicAutoSyncing();
    ASSERT_TRUE(EXPersistenceManager::periodicAutoSyncingStarted());

    controller->syncingModePopUp()->setCurrentIndex(c.chosenItem);
    // Setting the index from code doesn't count as a person's choice in Qt, so the handler is
    // called explicitly after it.
    controller->syncingModePopUpMenuItemSelected(c.chosenItem);
    QMessageBox* sheet = openSheet();
    ASSERT_TRUE(sheet);
    // While a sync runs, the sheet already open is the refusal. It is not answered, so it is still
    // there for the last check.
    if (!c.syncing) {
        EXPECT_EQ(sheet->objectName(), "syncingModeSheet");
        click(sheet, text(c.confirmed ? "OK" : "Cancel"));
    }
    // A case that expects no further sheet passes at the first check. After a failed start the
    // information sheet may open a little later, hence the wait; if it doesn't come, the
    // comparison of object names at the end fails.
    runEventLoopUntil([&] { return *c.sheetAfter == 0 || openSheet(); }, 2000);

    EXPECT_EQ(BVPreferences::syncingMode(), c.mode);
    EXPECT_EQ(BVPreferences::autoSyncing(), c.autoSyncing);
    EXPECT_EQ(controller->autoSyncingCheckbox()->isChecked(), c.autoSyncing);
    EXPECT_EQ(controller->autoSyncingCheckbox()->isEnabled(), c.boxEnabled);
    // The login belongs to the cloud account, so its label is enabled in mode 2 alone.
    EXPECT_EQ(controller->cloudLoginLabel()->isEnabled(), c.mode == 2);
    EXPECT_EQ(controller->syncingModePopUp()->currentIndex(), c.popUpItem);
    EXPECT_EQ(countDeviceRecords(), c.recordsKept ? 1 : 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = 77")
                        .arg(tasks, masterIdColumn())),
              c.recordsKept ? 1 : 0);
    // The periodic sync started above survives exactly when the records do, which covers a
    // cancelled, refused or failed change as well as choosing the stored mode again.
    EXPECT_EQ(EXPersistenceManager::periodicAutoSyncingStarted(), c.recordsKept);
    EXPECT_EQ(service.starts, c.starts);
    EXPECT_EQ(service.stops, c.stops);
    QMessageBox* left = openSheet();
    EXPECT_EQ(left ? left->objectName() : QString(), QLatin1String(c.sheetAfter));
}

// AwayFromCloud, for example: mode 2 is stored and item 2 is confirmed, so mode 3 is stored,
// auto-sync goes off with its box disabled, the records go and the service is stopped once. With
// AFailedStartKeepsTheStoredMode the start is tried once and fails; mode 2, the records and item 1
// all stay, and the information sheet opens. TheStoredModeAgain still asks for one stop but
// forgets nothing.
INSTANTIATE_TEST_SUITE_P(
    Preferences, ModeChangeTest,
    ::testing::Values(
        //        name                     stored auto  runs   startOk sync  item ok
        ModeChange {"TheStoredModeAgain", 2, false, false, true, false, 1, true,
                    2, false, true, true, 0, 1, 1, ""},
        ModeChange {"LocalWhileTheServiceRuns", 1, false, true, true, false, 0, true,
                    1, false, false, true, 0, 0, 0, ""},
        ModeChange {"ToCloud", 3, false, false, true, false, 1, true,
                    2, true, true, false, 0, 1, 1, ""},
        ModeChange {"AwayFromCloud", 2, true, false, true, false, 2, true,
                    3, false, false, false, 0, 1, 2, ""},
        ModeChange {"CancelPutsThePopUpBack", 2, true, false, true, false, 0, false,
                    2, true, true, true, 0, 0, 1, ""},
        ModeChange {"FromCloudToLocal", 2, true, false, true, false, 0, true,
                    1, false, false, false, 1, 0, 0, ""},
        ModeChange {"AFailedStartKeepsTheStoredMode", 2, true, false, false, false, 0, true,
                    2, true, true, true, 1, 0, 1, "syncingInformationSheet"},
        ModeChange {"RefusedDuringASync", 2, true, false, true, true, 2, true,
                    2, true, true, true, 0, 0, 1, "syncingInformationSheet"}),
    [](const auto& info) { return std::string(info.param.name); });

// Installs no hooks, so the pane's own start and stop functions act on the application's real
// service.
TEST_F(SyncingPaneTest, LaunchedInCloudModeThenLocalTheServiceIsMadeAndStarted)
{
    BVPreferences::setSyncingMode(2);
    controller->resetSyncingModePopUp();
    // In cloud mode the application has no service object yet, so starting it has to create one as
    // well.
    ASSERT_FALSE(delegate->brivantaService());

    controller->syncingModePopUp()->setCurrentIndex(0);
    controller->syncingModePopUpMenuItemSelected(0);
    click(openSheet(), text("OK"));

    ASSERT_TRUE(delegate->brivantaService());
    EXPECT_TRUE(delegate->brivantaService()->isListening());
    EXPECT_GT(delegate->brivantaService()->listeningPort(), 0);
    EXPECT_EQ(BVPreferences::syncingMode(), 1);

    // Back to the cloud: the service stops and is let go.
    runEventLoopUntil([&] { return !openSheet(); }, 2000);
    // Comes after the wait for the first sheet to go: openSheet returns the first visible box,
    // which must be the new question and not the one already answered.
    controller->syncingModePopUp()->setCurrentIndex(1);
    controller->syncingModePopUpMenuItemSelected(1);
    click(openSheet(), text("OK"));
    EXPECT_FALSE(delegate->brivantaService());
    EXPECT_EQ(BVPreferences::syncingMode(), 2);
}

// The sync state has to be asked twice, when the item is chosen and again when OK is pressed,
// because the sheet can stay open for as long as the person likes.
TEST_F(SyncingPaneTest, ARunBeginningWhileTheSheetIsOpenRefusesTheChange)
{
    BVPreferences::setSyncingMode(2);
    RecordingService service;
    controller->setSyncHooks(service.hooks());
    controller->resetSyncingModePopUp();
    controller->syncingModePopUp()->setCurrentIndex(2);
    controller->syncingModePopUpMenuItemSelected(2);
    QMessageBox* sheet = openSheet();
    ASSERT_TRUE(sheet);
    // Turns true only after the confirmation opened, so the check made at the time of the choice
    // has already passed.
    service.syncing = true;
    click(sheet, text("OK"));
    EXPECT_EQ(BVPreferences::syncingMode(), 2);
    EXPECT_EQ(controller->syncingModePopUp()->currentIndex(), 1);
    // The refusal comes before the service is touched; a stop followed by a refusal would leave
    // the stored mode without matching state.
    EXPECT_EQ(service.stops, 0);
}

// Without hooks the pane uses its own check of the sync state, which must notice a run flagged in
// the client's sync manager.
TEST_F(SyncingPaneTest, TheDefaultSyncStateCountsAClientRun)
{
    BVPreferences::setSyncingMode(2);
    controller->resetSyncingModePopUp();
    BVClientSyncManager::setSyncInProgress(true);
    controller->syncingModePopUp()->setCurrentIndex(2);
    controller->syncingModePopUpMenuItemSelected(2);
    QMessageBox* sheet = openSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->objectName(), "syncingInformationSheet");
    EXPECT_EQ(controller->syncingModePopUp()->currentIndex(), 1);
}

// periodic is what must hold after the click: the periodic sync runs only if it is switched on and
// there is a server to sync with.
struct AutoSyncSwitch {
    const char* name;
    bool serverConfigured;
    bool switchedOn;
    bool periodic;
};

void PrintTo(const AutoSyncSwitch& c, std::ostream* os)
{
    *os << c.name;
}

class AutoSyncSwitchTest : public SyncingPaneTest,
                           public ::testing::WithParamInterface<AutoSyncSwitch> {
};

TEST_P(AutoSyncSwitchTest, PeriodicSyncRunsOnlyWithAServer)
{
    const AutoSyncSwitch& c = GetParam();
    BVPreferences::setSyncingMode(2);
    // Stores the opposite of the wanted value, so that the single click below flips the box to
    // switchedOn.
    BVPreferences::setAutoSyncing(!c.switchedOn);
    if (c.serverConfigured) {
        auto device = BVClientSyncManager::createServerDevice(BVClientSyncManager::kCloudDeviceType);
        ASSERT_TRUE(BVClientSyncManager::updateServerDevice(device, "token", "Brivanta Cloud"));
    }
    // For the Off case the periodic sync is already running, so the click has to stop it and not
    // merely leave it unstarted.
    if (!c.switchedOn)
        EXPersistenceManager::startPeriodicAutoSyncing();
    controller->resetAutoSyncingCheckbox();
    ASSERT_TRUE(controller->autoSyncingCheckbox()->isEnabled());

    controller->autoSyncingCheckbox()->click();

    // The preference follows the box even without a server. OnWithoutAServer stores true while the
    // periodic sync stays off.
    EXPECT_EQ(BVPreferences::autoSyncing(), c.switchedOn);
    EXPECT_EQ(EXPersistenceManager::periodicAutoSyncingStarted(), c.periodic);
    EXPECT_EQ(EXPersistenceManager::autoSynchronizeRepository(), c.periodic);
    // The periodic sync is global state and would otherwise run on past this test.
    EXPersistenceManager::stopPeriodicAutoSyncing();
}

INSTANTIATE_TEST_SUITE_P(Preferences, AutoSyncSwitchTest,
                         ::testing::Values(AutoSyncSwitch {"OnWithAServer", true, true, true},
                                           AutoSyncSwitch {"OnWithoutAServer", false, true, false},
                                           AutoSyncSwitch {"Off", true, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SyncingPaneTest, LocalModeListsThePairedDevices)
{
    BVPreferences::setSyncingMode(1);
    RecordingService service;
    controller->setSyncHooks(service.hooks());
    // A fixed point in the past gives the first device a sync date; the other two are stored
    // without one.
    const QDateTime synced = QDateTime::currentDateTimeUtc().addDays(-1);
    addPaired(QStringLiteral("Kitchen Phone"), 1, synced);
    addPaired(QStringLiteral("Studio Tablet"), 2);
    addPaired(QStringLiteral("Old Watch"), 9);
    reloadAndWait();

    ASSERT_EQ(listedNames(),
              QStringList({"Kitchen Phone", "Studio Tablet", "Old Watch"}));
    EXPECT_FALSE(controller->clientDevicesFromCloud());
    EXPECT_TRUE(controller->cloudLoginField()->text().isEmpty());
    BVMacSyncedDeviceCell* phone = cellAt(0);
    EXPECT_TRUE(platform::isSameImage(phone->deviceIconView()->image(),
                                      BVMacSyncedDeviceCell::deviceImageIPhone()));
    EXPECT_TRUE(platform::isSameImage(phone->descriptionMarkerView()->image(),
                                      BVMacSyncedDeviceCell::markerImageGreen()));
    EXPECT_TRUE(phone->descriptionView()->stringValue().startsWith(text("LastSynced") + ": "));
    // The prefix alone would also match a device that was never synced, so the placeholder text is
    // ruled out separately.
    EXPECT_NE(phone->descriptionView()->stringValue(), text("LastSynced") + ": " + text("NA"));
    // Never synced: the orange marker and no date.
    BVMacSyncedDeviceCell* tablet = cellAt(1);
    EXPECT_TRUE(platform::isSameImage(tablet->deviceIconView()->image(),
                                      BVMacSyncedDeviceCell::deviceImageIPad()));
    EXPECT_TRUE(platform::isSameImage(tablet->descriptionMarkerView()->image(),
                                      BVMacSyncedDeviceCell::markerImageYellow()));
    EXPECT_EQ(tablet->descriptionView()->stringValue(), text("LastSynced") + ": " + text("NA"));
    EXPECT_TRUE(tablet->primaryIndicatorView()->image().isNull());
    // A kind it does not know has no picture.
    EXPECT_TRUE(cellAt(2)->deviceIconView()->image().isNull());
    // Outside cloud mode nothing can be made primary.
    selectRows({0});
    // Deleting works on paired records too; it is only the primary device that is a matter of the
    // cloud account.
    EXPECT_TRUE(controller->deleteDeviceButton()->isEnabled());
    EXPECT_FALSE(controller->setToPrimaryButton()->isEnabled());
}

// Rows 0 and 2 are chosen with a gap between them, so a delete that took a continuous range, or
// shifted its indexes after the first removal, would leave the wrong device.
TEST_F(SyncingPaneTest, DeletingTwoRowsAsksOnceAndDeletesBoth)
{
    BVPreferences::setSyncingMode(1);
    RecordingService service;
    controller->setSyncHooks(service.hooks());
    addPaired(QStringLiteral("Kitchen Phone"), 1);
    addPaired(QStringLiteral("Studio Tablet"), 2);
    addPaired(QStringLiteral("Desk"), 3);
    reloadAndWait();
    selectRows({0, 2});

    controller->deleteDeviceButtonPressed();
    QMessageBox* sheet = openSheet();
    ASSERT_TRUE(sheet);
    // Counts hidden boxes too, unlike openSheet, so the same count after the second press shows
    // that no further box was built.
    EXPECT_EQ(controller->window()->findChildren<QMessageBox*>().size(), 1);
    // A second press while it asks asks nothing more.
    controller->deleteDeviceButtonPressed();
    EXPECT_EQ(controller->window()->findChildren<QMessageBox*>().size(), 1);
    click(sheet, text("DeleteDevice"));
    // Deleting ends with the list being loaded again, so the names are read only after that load.
    waitForLoads();

    EXPECT_EQ(listedNames(), QStringList({"Studio Tablet"}));
    EXPECT_EQ(countDeviceRecords(), 1);
}

TEST_F(SyncingPaneTest, CancellingTheDeleteKeepsTheDevices)
{
    BVPreferences::setSyncingMode(3);
    addPaired(QStringLiteral("Kitchen Phone"), 1);
    reloadAndWait();
    selectRows({0});
    controller->deleteDeviceButtonPressed();
    // click fails when no sheet is open, so the record can't pass as kept merely because the
    // delete was never asked for.
    click(openSheet(), text("Cancel"));
    EXPECT_EQ(countDeviceRecords(), 1);
}

// Cloud mode over the fake cloud service, this computer signed on with the account's token.
class CloudDevicesTest : public SyncingPaneTest {
protected:
    // The fake service is up and its address is in the environment before the base class starts
    // the application and opens the pane, so nothing there can pick up another address.
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        ASSERT_TRUE(server.trustAuthority());
        token = server.cloud().addUser(kLogin, QStringLiteral("pw"),
                                       QStringLiteral("anna@example.org"));
        qputenv("BRIVANTA_CLOUD_URL", server.url().toUtf8());
        SyncingPaneTest::SetUp();
        BVPreferences::setSyncingMode(2);
    }
    void TearDown() override
    {
        // Must come first: a reply still held back keeps a server thread waiting, and a test that
        // failed halfway would otherwise leave it blocked while the loads and the server are being
        // shut down.
        releaseGate();
        SyncingPaneTest::TearDown();
        server.stop();
    }
    // Stores the token as given without checking it, which lets a test sign on with one the
    // service doesn't know.
    void signOn(const QString& withToken)
    {
        auto device = BVClientSyncManager::createServerDevice(BVClientSyncManager::kCloudDeviceType);
        ASSERT_TRUE(BVClientSyncManager::updateServerDevice(device, withToken, "Brivanta Cloud"));
    }
    QStringList methods()
    {
        QStringList names;
        for (const auto& request : server.cloud().requests())
            names << request.method;
        return names;
    }
    // Holds every reply of the method back until releaseGate.
    void holdReplies(const QString& method)
    {
        // The gate blocks the thread it is called on until the test releases it, so it has to be
        // called on a thread other than the test's own.
        server.cloud().setReplyGate([this, method](const QString& called) {
            if (called != method)
                return;
            std::unique_lock lock(gateMutex);
            held = true;
            gateChanged.notify_all();
            // Waits on a flag and not on the bare notification, so a reply that arrives after the
            // release passes straight through and a spurious wake-up doesn't let one out early.
            gateChanged.wait(lock, [this] { return released; });
        });
    }
    // Blocks the main thread without running its event loop. That works because the load reaches
    // the service without help from that loop.
    bool waitUntilHeld()
    {
        std::unique_lock lock(gateMutex);
        return gateChanged.wait_for(lock, std::chrono::seconds(20), [this] { return held; });
    }
    void releaseGate()
    {
        std::lock_guard lock(gateMutex);
        // Stays true for the rest of the test, so the gate can't be closed again; the next test
        // gets a fixture object of its own.
        released = true;
        gateChanged.notify_all();
    }

    const QString kLogin = QStringLiteral("anna");
    FakeCloudServer server;
    QString token;
    std::mutex gateMutex;
    std::condition_variable gateChanged;
    bool held = false;
    bool released = false;
};

TEST_F(CloudDevicesTest, ListsTheAccountsDevicesWithThePrimaryOneAndTheLogin)
{
    signOn(token);
    server.cloud().addDevice(kLogin, QStringLiteral("Anna's Phone"), 1, true,
                             QDateTime::currentDateTimeUtc());
    server.cloud().addDevice(kLogin, QStringLiteral("Office Desktop"), 3, false);
    reloadAndWait();

    ASSERT_EQ(listedNames(), QStringList({"Anna's Phone", "Office Desktop"}));
    EXPECT_TRUE(controller->clientDevicesFromCloud());
    // The pane was given only a token, so the login shown here has to come from the service.
    EXPECT_EQ(controller->cloudLoginField()->text(), kLogin);
    BVMacSyncedDeviceCell* phone = cellAt(0);
    EXPECT_TRUE(platform::isSameImage(phone->primaryIndicatorView()->image(),
                                      BVMacSyncedDeviceCell::indicatorPrimary()));
    EXPECT_TRUE(phone->descriptionView()->stringValue().endsWith(
        " (" + text("PrimaryDevice") + ")"));
    BVMacSyncedDeviceCell* desktop = cellAt(1);
    EXPECT_TRUE(platform::isSameImage(desktop->deviceIconView()->image(),
                                      BVMacSyncedDeviceCell::deviceImageMac()));
    EXPECT_TRUE(desktop->primaryIndicatorView()->image().isNull());
    selectRows({1});
    EXPECT_TRUE(controller->setToPrimaryButton()->isEnabled());
}

// With two rows selected the press must send no request. Then row 1 alone is made primary, and the
// reloaded list shows the mark moved from row 0 to row 1.
TEST_F(CloudDevicesTest, SetAsPrimaryActsOnExactlyOneRow)
{
    signOn(token);
    server.cloud().addDevice(kLogin, QStringLiteral("Anna's Phone"), 1, true);
    server.cloud().addDevice(kLogin, QStringLiteral("Office Desktop"), 3, false);
    reloadAndWait();

    selectRows({0, 1});
    controller->setToPrimaryButtonPressed();
    EXPECT_FALSE(methods().contains("bv.devices.update"));

    selectRows({1});
    controller->setToPrimaryButtonPressed();
    waitForLoads();
    EXPECT_TRUE(methods().contains("bv.devices.update"));
    EXPECT_TRUE(cellAt(0)->primaryIndicatorView()->image().isNull());
    EXPECT_FALSE(cellAt(1)->primaryIndicatorView()->image().isNull());
}

TEST_F(CloudDevicesTest, DeletingRemovesTheDevicesFromTheAccount)
{
    signOn(token);
    server.cloud().addDevice(kLogin, QStringLiteral("Anna's Phone"), 1, true);
    server.cloud().addDevice(kLogin, QStringLiteral("Office Desktop"), 3, false);
    server.cloud().addDevice(kLogin, QStringLiteral("Old Tablet"), 2, false);
    reloadAndWait();
    selectRows({1, 2});
    controller->deleteDeviceButtonPressed();
    click(openSheet(), text("DeleteDevice"));
    waitForLoads();
    EXPECT_EQ(listedNames(), QStringList({"Anna's Phone"}));
    // The account is asked once for each device, so two selected rows make two requests.
    EXPECT_EQ(methods().count("bv.devices.destroy"), 2);
}

// A token the service doesn't know fails the check, but that failure only leaves the login empty;
// the list is still asked for.
TEST_F(CloudDevicesTest, AFailedTokenCheckIsLoggedAndTheListStillLoads)
{
    signOn(QStringLiteral("not-the-token"));
    LogCapture log;
    reloadAndWait();
    EXPECT_TRUE(log.contains(
        QStringLiteral("ERROR: Could not verify token for listing cloud login and devices")));
    EXPECT_TRUE(methods().contains("bv.devices.list"));
    // The list is optional: no value means that nothing has been loaded, whereas an empty list is
    // a finished load without devices.
    ASSERT_TRUE(controller->clientDevices());
    EXPECT_TRUE(controller->clientDevices()->empty());
    EXPECT_TRUE(controller->cloudLoginField()->text().isEmpty());
}

TEST_F(CloudDevicesTest, WithoutAnAccountNothingIsAskedOfTheService)
{
    reloadAndWait();
    ASSERT_TRUE(controller->clientDevices());
    EXPECT_TRUE(controller->clientDevices()->empty());
    EXPECT_TRUE(controller->cloudLoginField()->text().isEmpty());
    // With no server device stored there is no token to ask with, so the load ends with an empty
    // list and not one request.
    EXPECT_TRUE(methods().isEmpty());
}

// Two loads overlap here. The cloud load is held at the service while the mode changes and a local
// load finishes; when the older answer finally arrives it must not replace the newer list.
TEST_F(CloudDevicesTest, ASlowCloudListArrivingAfterTheModeChangedIsNotShown)
{
    signOn(token);
    server.cloud().addDevice(kLogin, QStringLiteral("Anna's Phone"), 1, true);
    holdReplies(QStringLiteral("bv.devices.list"));
    controller->windowDidBecomeKey();
    ASSERT_TRUE(waitUntilHeld());

    // Meanwhile the person switches to this computer serving the local network.
    RecordingService service;
    controller->setSyncHooks(service.hooks());
    controller->syncingModePopUp()->setCurrentIndex(0);
    controller->syncingModePopUpMenuItemSelected(0);
    click(openSheet(), text("OK"));
    ASSERT_EQ(BVPreferences::syncingMode(), 1);
    addPaired(QStringLiteral("Kitchen Phone"), 1);
    controller->windowDidBecomeKey();
    // waitForLoads can't be used at this point, because the cloud load is still held and wouldn't
    // end. It is enough to wait until there is a list.
    ASSERT_TRUE(runEventLoopUntil([this] { return controller->clientDevices().has_value(); }));
    EXPECT_EQ(listedNames(), QStringList({"Kitchen Phone"}));

    // The cloud's answer comes last, and is dropped.
    releaseGate();
    waitForLoads();
    // The late answer must change neither the rows nor the note of where they came from, since
    // deleting depends on that note.
    EXPECT_FALSE(controller->clientDevicesFromCloud());
    EXPECT_EQ(listedNames(), QStringList({"Kitchen Phone"}));
    EXPECT_TRUE(controller->cloudLoginField()->text().isEmpty());

    // Deleting that row deletes the paired record, nothing in the cloud account.
    selectRows({0});
    controller->deleteDeviceButtonPressed();
    click(openSheet(), text("DeleteDevice"));
    waitForLoads();
    // The delete follows the source of the rows shown. The device is still signed on to the
    // account, so a wrong source would show up as a destroy request.
    EXPECT_FALSE(methods().contains("bv.devices.destroy"));
    EXPECT_TRUE(listedNames().isEmpty());
}

// titleY is the one position that depends on the content: 7 with a marker or a description, 14
// when the title stands alone.
struct CellLayout {
    const char* name;
    bool marker;
    const char* description;
    double titleY;
};

void PrintTo(const CellLayout& c, std::ostream* os)
{
    *os << c.name;
}

// Builds a bare cell, so it needs neither the application fixture nor a database.
class SyncedDeviceCellLayoutTest : public ::testing::TestWithParam<CellLayout> {
};

TEST_P(SyncedDeviceCellLayoutTest, PlacesItsViews)
{
    const CellLayout& c = GetParam();
    BVMacSyncedDeviceCell cell(BVIndexPath(0, 0));
    cell.setFrame(QRectF(0, 0, 300, 44));
    cell.setTitle(QStringLiteral("Kitchen Phone"));
    cell.setDescription(QString::fromUtf8(c.description));
    cell.setMarkerIcon(c.marker ? BVMacSyncedDeviceCell::markerImageGreen() : platform::Image());
    cell.setPrimaryIndicatorIcon(BVMacSyncedDeviceCell::indicatorPrimary());
    // No table lays this cell out, so the layout is run by hand, after the contents it depends on
    // have been set.
    cell.applyLayout();
    const double width = cell.rectForContentView().width();

    EXPECT_EQ(cell.deviceIconView()->frame(), QRectF(8, 5, 32, 32));
    // Title and description share their right edge: 40 + (width - 66) and 54 + (width - 80) both
    // give width - 26. With a width of 300 the title runs from 40 to 274 and the description from
    // 54 to 274.
    EXPECT_EQ(cell.titleView()->frame(), QRectF(40, c.titleY, width - 66, 20));
    EXPECT_EQ(cell.descriptionView()->frame(), QRectF(54, 22, width - 80, 14));
    // The marker's frame is expected here in all four cases, so a cell without a marker keeps the
    // description at x 54 instead of moving it left.
    EXPECT_EQ(cell.descriptionMarkerView()->frame(), QRectF(40, 21, 16, 16));
    // Measured from the right: 32 in from the edge and 24 wide leaves a margin of 8, the same as
    // the device icon has on the left.
    EXPECT_EQ(cell.primaryIndicatorView()->frame(), QRectF(width - 32, 10, 24, 24));
}

// Covers the four combinations of marker and description, which shows that either one alone is
// enough to move the title up from 14 to 7.
INSTANTIATE_TEST_SUITE_P(
    Preferences, SyncedDeviceCellLayoutTest,
    ::testing::Values(CellLayout {"MarkerAndDescription", true, "Last synced: never", 7},
                      CellLayout {"MarkerOnly", true, "", 7},
                      CellLayout {"DescriptionOnly", false, "Last synced: never", 7},
                      CellLayout {"Neither", false, "", 14}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
