// Client runs between two real databases: this process as the client and the test peer program
// (its own process and database) serving the Wi-Fi sync service on loopback. After each step
// both sides are dumped and compared: every object on both, with equal values and references.
#include "EventLoop.h"
#include "FakeCloudServer.h"
#include "LogCapture.h"
#include "LoopbackHTTPServer.h"
#include "SyncWorld.h"
#include "TestPeer.h"

#include "model/BVSchemaManager.h"
#include "storage/EXPersistenceManager.h"
#include "storage/EXSyncedDevice.h"
#include "sync/BVBrivantaClient.h"
#include "sync/BVClientSyncManager.h"
#include "sync/BVCloudClient.h"
#include "sync/EXProgressHandler.h"
#include "sync/EXRESTConnection.h"
#include "values/EXDevice.h"
#include "values/NXEnvironment.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

using Manager = BVClientSyncManager;

// A peer client whose calls a test can watch, answer differently or interrupt.
class WatchedClient : public BVBrivantaClient {
public:
    using BVBrivantaClient::BVBrivantaClient;

    // Called with the operation's name before it goes out; may throw nothing.
    std::function<void(const QString&)> before;
    // Batch sizes of the inserted tasks sent.
    std::vector<size_t> insertedTaskBatches;
    // Counted on its own because the override below does not go through note(): task sequence
    // calls appear neither in `calls` nor in the `before` hook.
    int sequenceCalls = 0;
    int beginFailures = 0; // begins to refuse before asking the server
    bool dropInsertedCategoryIds = false; // the answer to inserted categories comes back empty
    bool shuffleUpdatedCategories = false; // reversed, the first one left out
    bool failDeletedProjects = false;
    bool failProjectSequence = false;

    // The attempt is noted even when it is refused here. A refusal uses up one of beginFailures
    // and leaves *primary unwritten, so with beginFailures = 1 the first attempt fails and the
    // second reaches the server.
    bool beginSyncingIsPrimaryDevice(bool* primary) override
    {
        note("beginSyncing");
        if (beginFailures > 0) {
            --beginFailures;
            return false;
        }
        return BVBrivantaClient::beginSyncingIsPrimaryDevice(primary);
    }
    void cancelSyncing() override
    {
        note("cancelSyncing");
        BVBrivantaClient::cancelSyncing();
    }
    // The ids are cleared after the server has answered, so the objects have gone out while the
    // client learns no master ids for them. A nullopt from the real call is passed on as it is, to
    // keep a true failure distinct from an empty answer.
    std::optional<IdList> syncClientInsertedCategories(const Categories& objects) override
    {
        note("syncClientInsertedCategories");
        auto ids = BVBrivantaClient::syncClientInsertedCategories(objects);
        if (ids && dropInsertedCategoryIds)
            ids->clear();
        return ids;
    }
    std::optional<Categories> syncServerUpdatedCategoriesWithIds(const IdList& ids) override
    {
        note("syncServerUpdatedCategories");
        auto objects = BVBrivantaClient::syncServerUpdatedCategoriesWithIds(ids);
        // The empty check guards pop_back(), which is undefined on an empty vector. An answer of
        // A, B becomes B, A and then B: the object that came first is the one missing.
        if (objects && shuffleUpdatedCategories && !objects->empty()) {
            std::reverse(objects->begin(), objects->end());
            objects->pop_back();
        }
        return objects;
    }
    std::optional<IdList> listServerInsertedCategoryIds() override
    {
        note("listServerInsertedCategoryIds");
        return BVBrivantaClient::listServerInsertedCategoryIds();
    }
    std::optional<IdList> listServerDeletedProjectIds() override
    {
        note("listServerDeletedProjectIds");
        // nullopt stands for a failed call; an empty list would instead say that the server
        // deleted nothing. The hook in note() has already run by then, so tests can use this call
        // as a marker between phases.
        if (failDeletedProjects)
            return std::nullopt;
        return BVBrivantaClient::listServerDeletedProjectIds();
    }
    bool syncClientSequenceForProjectIds(const EXResultSet& rows) override
    {
        note("syncClientSequenceForProjectIds");
        // With the flag set, && stops before the real call, so the server does not see this
        // request and has no part in the failure.
        return !failProjectSequence && BVBrivantaClient::syncClientSequenceForProjectIds(rows);
    }
    std::optional<IdList> syncClientInsertedTasks(const Tasks& tasks) override
    {
        note("syncClientInsertedTasks");
        // Pushed after note(), so while `before` runs for this call the vector still holds just
        // the earlier batches: size 0 during the first call, 1 during the second. The test that
        // kills the server relies on this order.
        insertedTaskBatches.push_back(tasks.size());
        return BVBrivantaClient::syncClientInsertedTasks(tasks);
    }
    bool syncClientSequenceForTaskIds(const EXResultSet& rows) override
    {
        ++sequenceCalls;
        return BVBrivantaClient::syncClientSequenceForTaskIds(rows);
    }

    // Names in the order the calls were made, as given to note(). Some are shorter than the
    // method's own name, such as "beginSyncing" and "syncServerUpdatedCategories", and tests must
    // compare with those strings.
    QStringList calls;

private:
    // The hook runs synchronously ahead of the request, so whatever it does, such as an edit on
    // the peer or killing it, is finished before the operation goes out.
    void note(const QString& name)
    {
        calls << name;
        if (before)
            before(name);
    }
};

// Keeps starts and stops in order but just the latest progress value. Nothing clears the list
// between runs, so a test that compares it whole must do so after its first run.
class RecordingHandler : public EXProgressHandler {
public:
    void progressDidStart() override { calls << QStringLiteral("start"); }
    void progressDidChange(float value) override { last = value; }
    void progressDidChange(float value, const QString&, const QString&) override { last = value; }
    void progressDidStop(bool success) override
    {
        calls << QStringLiteral("stop %1").arg(success ? "YES" : "NO");
    }
    QStringList calls;
    float last = 0;
};

} // namespace

// Each test has two databases: the one opened in this process and the one the peer process keeps
// in peerHome. The managers here hold static state, which is why both SetUp and TearDown reset
// them.
class ClientSyncTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Everything static is reset before the schema is opened, so that no broker, cached object
        // or sync status of an earlier test reaches this one. The manager gets its broker before
        // any test can pair or run.
        NXEnvironment::setDesktop(true);
        EXPersistenceManager::resetForTesting();
        BVObjectManager::resetForTesting();
        BVSchemaManager::resetForTesting();
        Manager::resetForTesting();
        int32_t folder = BVSchemaManager::standardBaseFolder();
        ASSERT_TRUE(BVSchemaManager::openSchema(BVSchemaManager::schemaPathUsingBaseFolder(folder),
                                                folder));
        broker = BVSchemaManager::schemaBroker();
        Manager::setDeviceBroker(broker);
        ASSERT_TRUE(peer.start(QStringLiteral(BRIVANTA_SYNC_TEST_PEER), peerHome.path()));
    }
    void TearDown() override
    {
        // The peer goes first, while the local side is still whole. The fixture's own broker
        // reference is released before the schema closes, so it does not outlive the database it
        // belongs to.
        peer.stop();
        Manager::resetForTesting();
        broker.reset();
        BVSchemaManager::closeSchema();
        BVSchemaManager::resetForTesting();
    }

    std::unique_ptr<WatchedClient> newClient()
    {
        // The port is read anew for each client. The peer listens on port 0 and so gets a free
        // port at each start; a client made before a restart would still point at the old one.
        return std::make_unique<WatchedClient>(
            std::make_shared<EXRESTConnection>(QStringLiteral("127.0.0.1"), peer.port()));
    }

    // Pairs this computer with the peer and stores the server device.
    void pair()
    {
        auto client = newClient();
        // A failed ASSERT in a helper ends the helper, not the calling test, so a broken pairing
        // shows up again as failures further down. The same holds for local() and remote().
        ASSERT_EQ(client->negotiateProtocolVersion(3), 3);
        const int64_t id = client->beginBindingForClientNamed(EXDevice::deviceName(), 3, false);
        ASSERT_GT(id, 0);
        // The peer prints its code while it handles beginBinding, so the code can be taken only
        // after that call, and it must be committed together with the id the call returned.
        const int64_t code = peer.takeCode();
        ASSERT_GT(code, 0);
        const QString token = client->commitBindingForClient(id, code);
        ASSERT_FALSE(token.isEmpty());
        // The local record is made after the server has granted a token, so a refused pairing
        // leaves no server device behind that a later run would pick up.
        device = Manager::createServerDevice(Manager::kPeerDeviceType);
        ASSERT_TRUE(device);
        device->setAuthorizationCode(code);
        ASSERT_TRUE(Manager::updateServerDevice(device, token, QStringLiteral("Peer")));
    }

    bool sync(WatchedClient* client = nullptr)
    {
        // Declared outside the if so that a client made here lives until the run returns; `client`
        // is a plain pointer into it.
        std::unique_ptr<WatchedClient> own;
        if (!client) {
            own = newClient();
            client = own.get();
        }
        return Manager::syncRepositoryWithClient(client, &handler);
    }

    void local(const QString& command) { ASSERT_EQ(syncworld::execute(*broker, command), ""); }
    // The peer prints an ERROR line before END when a command fails and nothing when it succeeds,
    // so an empty reply means the edit was made. The command has finished when this returns, which
    // lets tests rely on the order of local and remote edits.
    void remote(const QString& command) { ASSERT_EQ(peer.command(command), QStringList()); }
    QStringList localDump()
    {
        // Without this the dump could show objects still held in memory instead of what the run
        // wrote to the database.
        BVObjectManager::clearAllCaches();
        return syncworld::dump(*broker);
    }
    // Both sides hold the same objects, each once.
    void expectSame()
    {
        // Not const, because removeDuplicates() below changes the list and returns how many lines
        // it took out. It must come after the comparison, or a doubled object would already be
        // gone from the text compared.
        QStringList mine = localDump();
        const QStringList theirs = peer.dump();
        EXPECT_EQ(mine.join('\n').toStdString(), theirs.join('\n').toStdString());
        EXPECT_EQ(mine.removeDuplicates(), 0);
    }

    // Declared before the peer: members are destroyed in reverse order, so the folder outlasts the
    // process using it. It also survives a restart of the peer within a test, which then finds its
    // old database again.
    QTemporaryDir peerHome;
    TestPeer peer;
    std::shared_ptr<EXBroker> broker;
    std::shared_ptr<EXSyncedDevice> device;
    RecordingHandler handler;
};

TEST_F(ClientSyncTest, TwoDatabasesStayTheSameThroughEditsDeletionsAndMoves)
{
    pair();
    local("category\tHome");
    local("project\tHouse\tHome");
    local("task\tPaint\tHouse\tHome");
    local("task\tClean\tHouse\tHome");
    remote("category\tWork");
    remote("project\tOffice\tWork");
    remote("task\tReport\tOffice\tWork");
    ASSERT_TRUE(sync()) << Manager::errorStatus();
    expectSame();
    // The default categories of both sides were matched, not doubled.
    EXPECT_EQ(localDump().filter(QRegularExpression("^category\t")).size(),
              peer.dump().filter(QRegularExpression("^category\t")).size());
    EXPECT_EQ(handler.calls, QStringList({"start", "stop YES"}));
    EXPECT_FLOAT_EQ(handler.last, 1.0f);

    // Edits on both sides; the same task on both: the later change wins.
    local("note\ttask\tPaint\tfrom the client");
    // Sent after the local note on the same task, so this is the later change and its text must
    // win on both sides.
    remote("note\ttask\tPaint\tfrom the server");
    local("rename\ttask\tClean\tScrub");
    remote("rename\ttask\tReport\tSummary");
    remote("note\tproject\tHouse\tbricks");
    ASSERT_TRUE(sync()) << Manager::errorStatus();
    expectSame();
    EXPECT_TRUE(localDump().contains("task\tPaint\tHouse\tHome\tfrom the server\t2"))
        << localDump().join('\n').toStdString();

    // Deletions both ways, not echoed by the next run.
    local("delete\ttask\tScrub");
    remote("delete\ttask\tSummary");
    ASSERT_TRUE(sync());
    expectSame();
    ASSERT_TRUE(sync());
    expectSame();
    EXPECT_TRUE(localDump().filter("Scrub").isEmpty());
    EXPECT_TRUE(localDump().filter("Summary").isEmpty());

    // Moves and order.
    local("task\tA\tHouse\tHome");
    local("task\tB\tHouse\tHome");
    ASSERT_TRUE(sync());
    local("move\ttask\tB\t");
    remote("move\tcategory\tWork\t");
    ASSERT_TRUE(sync());
    expectSame();
    // The order line must begin with Work, which shows that the move made on the peer reached this
    // side. Comparing the dumps alone would also pass if both sides had lost the move.
    EXPECT_TRUE(localDump().filter(QRegularExpression("^order categories\tWork,")).size() == 1)
        << localDump().join('\n').toStdString();
}

TEST_F(ClientSyncTest, ManyNewTasksGoInBatchesAndAMidRunEditComesNextTime)
{
    pair();
    local("category\tHome");
    local("project\tHouse\tHome");
    remote("category\tWork");
    remote("project\tOffice\tWork");
    remote("task\tLate\tOffice\tWork");
    // This first run puts Late on both sides, so the note made later is an update of a known task
    // and not a new object.
    ASSERT_TRUE(sync());
    local("tasks\t250\tBulk\tHouse\tHome");
    auto client = newClient();
    bool edited = false;
    client->before = [&](const QString& call) {
        // Between the category and the project phase the server's user edits a task.
        if (call == "listServerDeletedProjectIds" && !edited) {
            // The flag keeps the edit to one time, however often the hook is called.
            edited = true;
            remote("note\ttask\tLate\tedited during the run");
        }
    };
    ASSERT_TRUE(sync(client.get())) << Manager::errorStatus();
    // The 250 new tasks go out as 100 + 100 + 50, in that order. Late is not among them, as it
    // came from the server and already has its master id.
    EXPECT_EQ(client->insertedTaskBatches, std::vector<size_t>({100, 100, 50}));
    EXPECT_EQ(client->sequenceCalls, 3);
    // The edit was made before the task phase but after the run had begun, and this run must leave
    // it alone. The run that follows has to pick it up, or the change would be lost between the
    // two.
    EXPECT_TRUE(localDump().filter("edited during the run").isEmpty());
    ASSERT_TRUE(sync());
    expectSame();
    EXPECT_EQ(localDump().filter("edited during the run").size(), 1);
}

TEST_F(ClientSyncTest, AServerKilledMidRunFailsTheRunAndTheNextCompletes)
{
    pair();
    local("category\tHome");
    local("project\tHouse\tHome");
    local("tasks\t150\tBulk\tHouse\tHome");
    auto client = newClient();
    // The batch size is recorded after the hook, so a size of 1 means that the first batch has
    // been answered and the second is about to go. Of the 150 tasks 100 are then committed and 50
    // stay unsynced, which is the count checked below.
    client->before = [&](const QString& call) {
        if (call == "syncClientInsertedTasks" && client->insertedTaskBatches.size() == 1)
            peer.kill();
    };
    EXPECT_FALSE(sync(client.get()));
    EXPECT_EQ(Manager::errorStatus(), Manager::StatusConnection);
    // The committed batch keeps its master ids.
    EXPECT_EQ(BVTask::taskDescriptor()
                  .listUnsyncedIdsCreatedAfter(*broker, QDateTime(QDate(1, 1, 1), QTime(0, 0)),
                                               QDateTime::currentDateTimeUtc().addDays(1))
                  ->size(),
              50u);

    // Started on the same folder, so the peer comes back with the first batch already in its
    // database. The next run must add the other 50 without doubling those 100.
    ASSERT_TRUE(peer.start(QStringLiteral(BRIVANTA_SYNC_TEST_PEER), peerHome.path()));
    ASSERT_TRUE(sync()) << Manager::errorStatus();
    expectSame();
}

TEST_F(ClientSyncTest, AnswersThatLeaveObjectsOutFailThePhase)
{
    pair();
    ASSERT_TRUE(sync());
    local("category\tHome");
    local("category\tGarden");
    remote("category\tWork");
    // Inserted categories answered without ids: the run fails and the next one sends them.
    auto client = newClient();
    client->dropInsertedCategoryIds = true;
    EXPECT_FALSE(sync(client.get()));
    EXPECT_EQ(Manager::errorStatus(), Manager::StatusConnection);
    // A plain client sends the two categories again. The duplicate check in expectSame() shows
    // that the repeated sending left each of them there once.
    ASSERT_TRUE(sync());
    expectSame();

    // Both sides edit two categories; the server's answer comes reversed and one short: each
    // category keeps its own values.
    local("rename\tcategory\tHome\tHome2");
    local("rename\tcategory\tGarden\tGarden2");
    // The old names are right here: the peer has not yet seen the local renames. Both sides thus
    // change the same two categories, with the peer's changes being the later ones.
    remote("rename\tcategory\tHome\tHome3");
    remote("rename\tcategory\tGarden\tGarden3");
    client = newClient();
    client->shuffleUpdatedCategories = true;
    // Unlike the missing ids above, an update left out of the answer does not fail the run.
    ASSERT_TRUE(sync(client.get())) << Manager::errorStatus();
    const QStringList names = localDump().filter(QRegularExpression("^category\t(Home|Garden)"));
    EXPECT_EQ(names.size(), 2) << names.join('\n').toStdString();
    for (const QString& line : names)
        EXPECT_TRUE(line.startsWith("category\tHome") || line.startsWith("category\tGarden"));
    // The peer's own data was not shuffled, just the answer on its way in. A category that had
    // taken its values by position instead of by id would differ from the peer here.
    expectSame();
}

TEST_F(ClientSyncTest, RunCases)
{
    struct Case {
        const char* what;
        std::function<void(WatchedClient&)> prepare;
        bool succeeds;
        int64_t status;
        QStringList absent; // calls the run must not make
    };
    // The cases run in this order on one pairing and one database, so each starts from what the
    // one before left, including projects a failed run did not deliver. The first two show that a
    // run tries to begin twice: one refusal is made good by the second attempt, two end the run
    // before the first category listing.
    const Case cases[] = {
        {"a begin failing once", [](WatchedClient& c) { c.beginFailures = 1; }, true, 0, {}},
        {"a begin failing twice",
         [](WatchedClient& c) { c.beginFailures = 2; },
         false,
         6,
         {"listServerInsertedCategoryIds"}},
        {"a cancel during categories acts before projects",
         [](WatchedClient& c) {
             // The cancel comes while the category phase is running. The run does not break off at
             // that call but before the project phase, so the listing of deleted projects must be
             // absent, and the status stays 0 because a cancel is not an error.
             c.before = [](const QString& call) {
                 if (call == "listServerInsertedCategoryIds")
                     Manager::userDidCancelSyncing();
             };
         },
         false,
         0,
         {"listServerDeletedProjectIds"}},
        {"a project failure with status 2 keeps it",
         [](WatchedClient& c) { c.failDeletedProjects = true; },
         false,
         2,
         {}},
        {"a project failure without status gives 10",
         [](WatchedClient& c) { c.failProjectSequence = true; },
         false,
         10,
         {}},
    };
    pair();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new project with a name of its own gives each run something to send in the project
        // phase, which the last two cases make fail.
        local(QStringLiteral("project\tP %1\t${CategoryToDos}").arg(c.what));
        auto client = newClient();
        c.prepare(*client);
        EXPECT_EQ(sync(client.get()), c.succeeds);
        EXPECT_EQ(Manager::errorStatus(), c.status);
        for (const QString& call : c.absent)
            EXPECT_FALSE(client->calls.contains(call)) << call.toStdString();
        // Each case ends the server's run it began, or the one left hanging.
        EXPECT_TRUE(client->calls.contains("cancelSyncing"));
    }
    // A successful run leaves synced later than every change it compared.
    ASSERT_TRUE(sync());
    // Loaded anew, so that the check sees the time the run stored. It must be valid, as it is the
    // lower bound of the two queries below; their upper bound lies a day ahead so that nothing
    // just written falls outside.
    const auto stored = Manager::loadServerDevice();
    ASSERT_TRUE(stored && stored->synced().isValid());
    // An id listed here would count as changed since the last run although both sides already
    // agree on it.
    EXPECT_TRUE(BVTask::taskDescriptor()
                    .listMasterIdsUpdatedAfter(*broker, stored->synced(),
                                               QDateTime::currentDateTimeUtc().addDays(1))
                    ->empty());
    EXPECT_TRUE(BVProject::projectDescriptor()
                    .listMasterIdsUpdatedAfter(*broker, stored->synced(),
                                               QDateTime::currentDateTimeUtc().addDays(1))
                    ->empty());
    expectSame();
}

TEST_F(ClientSyncTest, RunsThatMustNotStart)
{
    // No server device: status 0, the handler hears start then stop.
    EXPECT_FALSE(sync());
    EXPECT_EQ(Manager::errorStatus(), 0);
    // The handler gets its stop even when the run ends before it has begun anything, so a progress
    // display that was started is also closed.
    EXPECT_EQ(handler.calls, QStringList({"start", "stop NO"}));

    pair();
    local("category\tZebra");
    // Another syncing broker exists: status 6, and nothing reaches the server.
    {
        // Holds the syncing broker that the run would need for itself. The run must find this out
        // before its first call, so not even beginSyncing is recorded.
        auto held = EXPersistenceManager::createSyncingBroker();
        ASSERT_TRUE(held);
        auto client = newClient();
        EXPECT_FALSE(sync(client.get()));
        EXPECT_EQ(Manager::errorStatus(), Manager::StatusInProgress);
        EXPECT_TRUE(client->calls.isEmpty());
        // Closed before the next check, so that the refusal there comes from the in-progress flag
        // and not from this broker.
        held->close();
    }
    // A run while one is in progress is refused.
    Manager::setSyncInProgress(true);
    auto client = newClient();
    EXPECT_FALSE(sync(client.get()));
    EXPECT_TRUE(client->calls.isEmpty());
    Manager::setSyncInProgress(false);
    // Zebra was ready to be sent in both refused runs, so its absence on the peer shows that
    // neither of them got through.
    EXPECT_TRUE(peer.dump().filter("Zebra").isEmpty());
}

TEST(ClientSyncProtocolTest, AnotherProtocolVersionStopsBeforeSignOn)
{
    struct Case {
        int version;
        int64_t status;
        const char* line;
    };
    // The client speaks version 3. A server answering 2 is older, which gives status 4; one
    // answering 4 is newer, which makes the client the outdated side and gives status 3.
    const Case cases[] = {{2, 4, "ERROR: Server protocol version is outdated."},
                          {4, 3, "ERROR: Client protocol version is outdated."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        // Atomic, so that the handler may count on a thread other than the one that reads the
        // value below.
        std::atomic<int> signOns {0};
        auto server = LoopbackHTTPServer::start([&](const LoopbackHTTPServer::Request& r) {
            if (r.head.contains("signOnTrusted"))
                ++signOns;
            // The same answer goes to whatever is asked, so a client that went on to sign on would
            // not be stopped by the server and would show up in the count.
            return LoopbackHTTPServer::Reply {LoopbackHTTPServer::reply(
                "200 OK", "",
                "<negotiateProtocolVersionResponse><serverVersion>" + QByteArray::number(c.version)
                    + "</serverVersion></negotiateProtocolVersionResponse>")};
        });
        ASSERT_TRUE(server);
        NXEnvironment::setDesktop(true);
        EXPersistenceManager::resetForTesting();
        BVSchemaManager::resetForTesting();
        int32_t folder = BVSchemaManager::standardBaseFolder();
        ASSERT_TRUE(BVSchemaManager::openSchema(BVSchemaManager::schemaPathUsingBaseFolder(folder),
                                                folder));
        Manager::setDeviceBroker(BVSchemaManager::schemaBroker());
        // The database is not removed between the two rounds, so the second may find the device
        // the first one made. Without a device the run would end with status 0 before negotiating.
        if (!Manager::loadServerDevice())
            ASSERT_TRUE(Manager::createServerDevice(Manager::kPeerDeviceType));
        // Must exist before the run starts, since the line it looks for is logged during the run.
        LogCapture log;
        BVBrivantaClient client(std::make_shared<EXRESTConnection>("127.0.0.1", server->port()));
        EXPECT_FALSE(Manager::syncRepositoryWithClient(&client, nullptr));
        EXPECT_EQ(Manager::errorStatus(), c.status);
        EXPECT_TRUE(log.contains(c.line));
        EXPECT_EQ(signOns.load(), 0);
        Manager::resetForTesting();
        BVSchemaManager::closeSchema();
    }
}

TEST_F(ClientSyncTest, DownloadUploadAndPromptModes)
{
    pair();
    local("category\tZebra");
    remote("category\tWork");
    // Download: the local data goes (no default categories made), the server's comes.
    ASSERT_TRUE(Manager::updateServerDevice(device, 1));
    ASSERT_TRUE(sync()) << Manager::errorStatus();
    expectSame();
    EXPECT_TRUE(localDump().filter("Zebra").isEmpty());
    EXPECT_EQ(localDump().filter("category\tWork").size(), 1);
    // A finished download sets the mode back to 0. Left at 1, the next run would throw the local
    // data away again.
    EXPECT_EQ(Manager::loadServerDevice()->syncingMode(), 0);

    // Upload, after the set-up was changed: the server's data goes, the local data is sent.
    local("category\tYak");
    remote("category\tElk");
    // Removes the pairing and the master ids together. The local objects then count as not yet
    // sent, and pair() must make a new server device before the mode can be set.
    ASSERT_TRUE(Manager::deleteSyncedDevicesAndResetMasterIds());
    EXPECT_FALSE(Manager::loadServerDevice());
    pair();
    ASSERT_TRUE(Manager::updateServerDevice(device, 2));
    ASSERT_TRUE(sync()) << Manager::errorStatus();
    EXPECT_EQ(peer.dump().filter("category\tYak").size(), 1);
    EXPECT_TRUE(peer.dump().filter("Elk").isEmpty());
    EXPECT_EQ(Manager::loadServerDevice()->syncingMode(), 0);

    // Prompt: the user has not chosen yet; nothing begins and nothing is marked synced.
    local("category\tGnu");
    // Loaded again because the device kept from pair() is older than the upload run, which stored
    // a new synced time. That time is what must remain unchanged below.
    device = Manager::loadServerDevice();
    const QDateTime synced = device->synced();
    ASSERT_TRUE(Manager::updateServerDevice(device, 3));
    auto client = newClient();
    EXPECT_FALSE(sync(client.get()));
    // Just this call is checked, not an empty list of calls: the client may reach the server to
    // negotiate and sign on, but must not open a run there.
    EXPECT_FALSE(client->calls.contains("beginSyncing"));
    EXPECT_EQ(Manager::loadServerDevice()->synced(), synced);
    EXPECT_TRUE(peer.dump().filter("Gnu").isEmpty());
}

TEST(ClientSyncCloudTest, AnUploadThenADefaultRunWithoutChangesListsNothing)
{
    FakeCloudServer server;
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(server.trustAuthority());
    const QString token = server.cloud().addUser(QStringLiteral("anna"), QStringLiteral("pw"),
                                                 QStringLiteral("anna@example.org"));
    // Set before the first client is created, so that createForService() reaches the fake server.
    qputenv("BRIVANTA_CLOUD_URL", server.url().toUtf8());
    NXEnvironment::setDesktop(true);
    EXPersistenceManager::resetForTesting();
    BVSchemaManager::resetForTesting();
    int32_t folder = BVSchemaManager::standardBaseFolder();
    ASSERT_TRUE(
        BVSchemaManager::openSchema(BVSchemaManager::schemaPathUsingBaseFolder(folder), folder));
    auto broker = BVSchemaManager::schemaBroker();
    Manager::setDeviceBroker(broker);
    ASSERT_EQ(syncworld::execute(*broker, "category\tZebra"), "");
    auto device = Manager::createServerDevice(Manager::kCloudDeviceType);
    ASSERT_TRUE(Manager::updateServerDevice(device, token, QStringLiteral("Brivanta Cloud")));
    // Mode 2 is the upload, so the local category is what the service must receive.
    ASSERT_TRUE(Manager::updateServerDevice(device, 2));

    auto client = BVCloudClient::createForService();
    ASSERT_TRUE(client);
    ASSERT_TRUE(Manager::syncRepositoryWithClient(client.get(), nullptr)) << Manager::errorStatus();
    bool inserted = false;
    for (const auto& request : server.cloud().requests())
        inserted = inserted || request.method == QStringLiteral("bv.categories.insert");
    EXPECT_TRUE(inserted);
    // Back at 0, the second run is a default one without further set-up, which the rest of the
    // test depends on.
    EXPECT_EQ(Manager::loadServerDevice()->syncingMode(), 0);

    // Nothing changed on the service: its counts of 0 make no list call.
    const size_t before = server.cloud().requests().size();
    client = BVCloudClient::createForService();
    ASSERT_TRUE(Manager::syncRepositoryWithClient(client.get(), nullptr)) << Manager::errorStatus();
    const auto requests = server.cloud().requests();
    for (size_t i = before; i < requests.size(); ++i) {
        const QString& method = requests[i].method;
        // Device calls are left out, as a run may list devices even when no object changed. Of the
        // rest, a name containing ".list" counts as a listing, while one like
        // "bv.categories.insert" does not.
        const bool entityList = !method.startsWith(QStringLiteral("bv.devices"))
            && method.contains(QStringLiteral(".list"));
        EXPECT_FALSE(entityList) << method.toStdString();
    }
    Manager::resetForTesting();
    broker.reset();
    BVSchemaManager::closeSchema();
}
