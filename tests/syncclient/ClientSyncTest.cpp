// Client runs between two real databases: this process as the client and the test peer program
// (its own process and database) serving the Wi-Fi sync service on loopback. After each step
// both sides are dumped and compared: every object on both, with equal values and references.
#include "EventLoop.h"
#include "FakeCloudServer.h"
#include "FakeServiceDiscovery.h"
#include "LogCapture.h"
#include "LoopbackHTTPServer.h"
#include "RowInterrupter.h"
#include "SyncWorld.h"
#include "TestPeer.h"

#include "model/BVSchemaManager.h"
#include "storage/EXPersistenceManager.h"
#include "storage/EXStatement.h"
#include "storage/EXSyncedDevice.h"
#include "storage/NXSessionFactory.h"
#include "syncclient/BVBrivantaClient.h"
#include "syncclient/BVClientSyncApplicationDelegate.h"
#include "syncclient/BVClientSyncBackgroundHandler.h"
#include "syncclient/BVClientSyncManager.h"
#include "syncclient/BVNewTaskOrder.h"
#include "syncclient/BVCloudClient.h"
#include "syncclient/EXProgressHandler.h"
#include "syncclient/EXRESTConnection.h"
#include "syncclient/EXRESTServiceBroker.h"
#include "values/EXDevice.h"
#include "values/NXEnvironment.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QThread>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace {

// A list that shares no buffer with `calls`, which a worker thread appends to: the list's
// check that its buffer is unshared is a plain read the thread checker cannot order.
QStringList ownCopy(const QStringList& calls)
{
    return QStringList(calls.cbegin(), calls.cend());
}

using Manager = BVClientSyncManager;

// A peer client whose calls a test can watch, answer differently or interrupt.
class WatchedClient : public BVBrivantaClient {
public:
    using BVBrivantaClient::BVBrivantaClient;

    // Called with the operation's name before it goes out; may throw nothing.
    std::function<void(const QString&)> before;
    // Batch sizes of the inserted tasks sent.
    std::vector<size_t> insertedTaskBatches;
    int sequenceCalls = 0;
    // Batch sizes of the server's new tasks asked for; the one numbered here (from 1) fails.
    std::vector<size_t> fetchedTaskBatches;
    size_t failFetchedTaskBatch = 0;
    // Called with the number (from 1) of each batch of the server's new tasks before it is asked
    // for, and of each batch of new tasks sent before it goes out.
    std::function<void(size_t)> beforeFetchedTaskBatch;
    // Whether the reply sent ahead is in when a batch is stored: as the connection says, or as
    // set here (false: a slow peer, whose reply is never there yet).
    std::optional<bool> replyAheadIn;
    bool waitForReplyAhead(std::chrono::milliseconds limit) override
    {
        return replyAheadIn ? *replyAheadIn : BVBrivantaClient::waitForReplyAhead(limit);
    }
    std::function<void(size_t)> beforeInsertedTaskBatch;
    // Called with the number of batches of new tasks sent so far when the next one is sent ahead
    // of its call, before it goes out.
    std::function<void(size_t)> beforeTaskBatchSentAhead;
    void sendClientInsertedTasksAhead(const Tasks& tasks) override
    {
        if (beforeTaskBatchSentAhead)
            beforeTaskBatchSentAhead(insertedTaskBatches.size());
        BVBrivantaClient::sendClientInsertedTasksAhead(tasks);
    }
    // A batch that an order call's reply would send goes out here instead, from the run's own
    // thread, when a test acts right before a batch goes out.
    using BVBrivantaClient::sendClientSequenceForTaskIdsAhead;
    void sendClientSequenceForTaskIdsAhead(const EXResultSet& rows, const Tasks& next) override
    {
        if (beforeTaskBatchSentAhead)
            BVBrivantaClient::sendClientSequenceForTaskIdsAhead(rows);
        else
            BVBrivantaClient::sendClientSequenceForTaskIdsAhead(rows, next);
    }
    // The order call a batch's insert reply sends by itself: not when that reply is to fail or
    // be lost here (a reply that never arrives sends nothing), and without the next batch when
    // a test acts right before a batch goes out.
    bool sendClientSequenceForTaskIdsOnReply(const Tasks& inserted, const BVNewTaskOrder& order,
                                             const Tasks* next) override
    {
        const size_t batch = insertedTaskBatches.size() + 1;
        if (batch == failInsertedTaskBatch || loseReplyOf == QLatin1String("syncClientInsertedTasks"))
            return false;
        return BVBrivantaClient::sendClientSequenceForTaskIdsOnReply(
            inserted, order, beforeTaskBatchSentAhead ? nullptr : next);
    }
    size_t failInsertedTaskBatch = 0; // this batch of new tasks (from 1) is not sent and fails
    bool listInsertedTaskIdsTwice = false; // the first 200 new task ids listed once more
    int beginFailures = 0; // begins to refuse before asking the server
    bool dropInsertedCategoryIds = false; // the answer to inserted categories comes back empty
    // The reply to this insert call ("syncClientInsertedTasks", ...) is lost once: the server
    // did the work, the run hears nothing. `afterAnswer` runs then (a test kills the server).
    QString loseReplyOf;
    std::function<void()> afterAnswer;
    bool shuffleUpdatedCategories = false; // reversed, the first one left out
    bool failDeletedProjects = false;
    bool failProjectSequence = false;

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
    std::optional<IdList> syncClientInsertedCategories(const Categories& objects) override
    {
        note("syncClientInsertedCategories");
        auto ids = BVBrivantaClient::syncClientInsertedCategories(objects);
        if (ids && dropInsertedCategoryIds)
            ids->clear();
        return lose("syncClientInsertedCategories", std::move(ids));
    }
    std::optional<IdList> syncClientInsertedProjects(const Projects& objects) override
    {
        note("syncClientInsertedProjects");
        return lose("syncClientInsertedProjects",
                    BVBrivantaClient::syncClientInsertedProjects(objects));
    }
    std::optional<Categories> syncServerUpdatedCategoriesWithIds(const IdList& ids) override
    {
        note("syncServerUpdatedCategories");
        auto objects = BVBrivantaClient::syncServerUpdatedCategoriesWithIds(ids);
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
        if (failDeletedProjects)
            return std::nullopt;
        return BVBrivantaClient::listServerDeletedProjectIds();
    }
    bool syncClientSequenceForProjectIds(const EXResultSet& rows) override
    {
        note("syncClientSequenceForProjectIds");
        return !failProjectSequence && BVBrivantaClient::syncClientSequenceForProjectIds(rows);
    }
    // The local ids of each batch of new tasks sent, and the order rows sent for each batch.
    std::vector<std::vector<int64_t>> insertedTaskOids;
    std::vector<EXResultSet> taskSequences;
    std::optional<IdList> syncClientInsertedTasks(const Tasks& tasks) override
    {
        note("syncClientInsertedTasks");
        insertedTaskBatches.push_back(tasks.size());
        insertedTaskOids.emplace_back();
        for (const auto& task : tasks)
            insertedTaskOids.back().push_back(task->oid());
        if (beforeInsertedTaskBatch)
            beforeInsertedTaskBatch(insertedTaskBatches.size());
        if (insertedTaskBatches.size() == failInsertedTaskBatch)
            return std::nullopt;
        return lose("syncClientInsertedTasks", BVBrivantaClient::syncClientInsertedTasks(tasks));
    }
    std::optional<IdList> listServerInsertedTaskIds() override
    {
        auto ids = BVBrivantaClient::listServerInsertedTaskIds();
        if (ids && listInsertedTaskIdsTwice) {
            const IdList once(ids->begin(), ids->begin() + std::min<qsizetype>(200, ids->size()));
            ids->insert(ids->end(), once.begin(), once.end());
        }
        return ids;
    }
    std::optional<Tasks> syncServerInsertedTasksWithIds(const IdList& ids,
                                                        IdList& previousIds) override
    {
        fetchedTaskBatches.push_back(ids.size());
        if (beforeFetchedTaskBatch)
            beforeFetchedTaskBatch(fetchedTaskBatches.size());
        if (fetchedTaskBatches.size() == failFetchedTaskBatch)
            return std::nullopt;
        return BVBrivantaClient::syncServerInsertedTasksWithIds(ids, previousIds);
    }
    bool syncClientSequenceForTaskIds(const EXResultSet& rows) override
    {
        ++sequenceCalls;
        taskSequences.push_back(rows);
        return BVBrivantaClient::syncClientSequenceForTaskIds(rows);
    }

    QStringList calls;

private:
    std::optional<IdList> lose(const QString& call, std::optional<IdList> ids)
    {
        if (call != loseReplyOf)
            return ids;
        loseReplyOf.clear();
        if (afterAnswer)
            afterAnswer();
        return std::nullopt;
    }
    void note(const QString& name)
    {
        calls << name;
        if (before)
            before(name);
    }
};

class RecordingHandler : public EXProgressHandler {
public:
    void progressDidStart() override { add(QStringLiteral("start")); }
    void progressDidChange(float value) override { last = value; }
    void progressDidChange(float value, const QString&, const QString&) override { last = value; }
    void progressDidStop(bool success) override
    {
        add(QStringLiteral("stop %1").arg(success ? "YES" : "NO"));
    }
    // The calls so far, also while a worker thread runs.
    QStringList seen() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return ownCopy(calls);
    }
    QStringList calls;
    std::atomic<float> last {0};

private:
    void add(const QString& call)
    {
        std::lock_guard<std::mutex> lock(mutex);
        calls << call;
    }
    mutable std::mutex mutex;
};

// How many lines of a dump start with `prefix`.
int countLines(const QStringList& dump, const QString& prefix)
{
    int count = 0;
    for (const QString& line : dump)
        count += line.startsWith(prefix) ? 1 : 0;
    return count;
}

// A person adding the category "Mine" on a thread of their own while a run goes on.
class UserEdit {
public:
    explicit UserEdit(EXBroker& broker, QString category = QStringLiteral("Mine"))
        : broker_(broker), category_(std::move(category))
    {
    }
    ~UserEdit() { join(); }
    // The category the edit adds.
    const QString& category() const { return category_; }
    void start()
    {
        thread_ = std::thread([this] {
            done_ = syncworld::execute(broker_, "category\t" + category_).isEmpty();
        });
    }
    // Whether the edit went through within `milliseconds`.
    bool waitFor(int milliseconds) const
    {
        const QDeadlineTimer deadline(milliseconds);
        while (!done_ && !deadline.hasExpired())
            QThread::msleep(10);
        return done_;
    }
    void join()
    {
        if (thread_.joinable())
            thread_.join();
    }

private:
    EXBroker& broker_;
    const QString category_;
    std::thread thread_;
    std::atomic<bool> done_ {false};
};

} // namespace

// This process's database, the client's, open from SetUp to TearDown.
class ClientDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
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
    }
    void TearDown() override
    {
        Manager::resetForTesting();
        broker.reset();
        BVSchemaManager::closeSchema();
        BVSchemaManager::resetForTesting();
    }

    void local(const QString& command) { ASSERT_EQ(syncworld::execute(*broker, command), ""); }
    QStringList localDump()
    {
        BVObjectManager::clearAllCaches();
        return syncworld::dump(*broker);
    }

    std::shared_ptr<EXBroker> broker;
    std::shared_ptr<EXSyncedDevice> device;
};

class ClientSyncTest : public ClientDatabaseTest {
protected:
    void SetUp() override
    {
        ClientDatabaseTest::SetUp();
        ASSERT_TRUE(peer.start(QStringLiteral(BRIVANTA_SYNC_TEST_PEER), peerHome.path()));
    }
    void TearDown() override
    {
        peer.stop();
        ClientDatabaseTest::TearDown();
    }

    std::unique_ptr<WatchedClient> newClient()
    {
        return std::make_unique<WatchedClient>(
            std::make_shared<EXRESTConnection>(QStringLiteral("127.0.0.1"), peer.port()));
    }

    // Pairs this computer with the peer and stores the server device.
    void pair()
    {
        auto client = newClient();
        ASSERT_EQ(client->negotiateProtocolVersion(3), 3);
        const int64_t id = client->beginBindingForClientNamed(EXDevice::deviceName(), 3, false);
        ASSERT_GT(id, 0);
        const int64_t code = peer.takeCode();
        ASSERT_GT(code, 0);
        const QString token = client->commitBindingForClient(id, code);
        ASSERT_FALSE(token.isEmpty());
        device = Manager::createServerDevice(Manager::kPeerDeviceType);
        ASSERT_TRUE(device);
        device->setAuthorizationCode(code);
        ASSERT_TRUE(Manager::updateServerDevice(device, token, QStringLiteral("Peer")));
    }

    bool sync(WatchedClient* client = nullptr)
    {
        std::unique_ptr<WatchedClient> own;
        if (!client) {
            own = newClient();
            client = own.get();
        }
        return Manager::syncRepositoryWithClient(client, &handler);
    }

    void remote(const QString& command) { ASSERT_EQ(peer.command(command), QStringList()); }

    // The client's database files as a kill -9 at this moment leaves them on disk: what the last
    // commit made durable, and whatever part of later writes reached the log (SQLite ignores log
    // frames after the last complete commit when it opens the file again).
    void keepCrashImage(const QString& folder)
    {
        const QString database = NXSessionFactory::instance()->databasePath();
        for (const char* suffix : {"", "-wal"}) {
            const QString image = folder + "/image" + suffix;
            QFile::remove(image);
            if (QFile::exists(database + suffix)) {
                ASSERT_TRUE(QFile::copy(database + suffix, image));
            }
        }
    }
    // Opens the client's database again from the image, as the application does after the kill.
    void restartFromCrashImage(const QString& folder)
    {
        const QString database = NXSessionFactory::instance()->databasePath();
        ClientDatabaseTest::TearDown();
        for (const char* suffix : {"", "-wal", "-shm"}) {
            QFile::remove(database + suffix);
            if (QFile::exists(folder + "/image" + suffix)) {
                ASSERT_TRUE(QFile::copy(folder + "/image" + suffix, database + suffix));
            }
        }
        ClientDatabaseTest::SetUp();
    }

    // A paired client whose next run brings 1,250 new tasks, in 13 batches: the server's, which
    // it fetches, or its own, which it sends (and stores the ids of). Each call adds its own.
    std::unique_ptr<WatchedClient> clientOfManyNewTasks(bool clientTasks)
    {
        if (++newTaskRounds_ == 1) {
            pair();
            local("category\tWork");
            local("project\tOffice\tWork");
            EXPECT_TRUE(sync()) << Manager::errorStatus();
        }
        const QString command
            = QStringLiteral("tasks\t1250\tU%1-\tOffice\tWork").arg(newTaskRounds_);
        clientTasks ? local(command) : remote(command);
        return newClient();
    }
    int newTaskRounds_ = 0;
    // Runs `client`, then checks that both the run and the user's edit went through.
    void expectRunAndEditThrough(WatchedClient* client, UserEdit& edit)
    {
        const bool synced = sync(client);
        edit.join();
        ASSERT_TRUE(synced) << Manager::errorStatus();
        ASSERT_TRUE(sync()) << Manager::errorStatus();
        expectSame();
        EXPECT_EQ(countLines(peer.dump(), "category\t" + edit.category() + "\t"), 1);
    }

    // Both sides hold the same objects, each once.
    void expectSame()
    {
        QStringList mine = localDump();
        const QStringList theirs = peer.dump();
        EXPECT_EQ(mine.join('\n').toStdString(), theirs.join('\n').toStdString());
        EXPECT_EQ(mine.removeDuplicates(), 0) << mine.join('\n').toStdString();
    }

    QTemporaryDir peerHome;
    TestPeer peer;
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
    EXPECT_FLOAT_EQ(handler.last.load(), 1.0f);

    // Edits on both sides; the same task on both: the later change wins. The two processes'
    // times compare only up to the clock offset the server estimates from the run's begin
    // request, so the client's edit is made clearly older than the server's.
    local("note\ttask\tPaint\tfrom the client");
    local("age\ttask\tPaint\t3600");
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
    EXPECT_TRUE(localDump().filter(QRegularExpression("^order categories\tWork,")).size() == 1)
        << localDump().join('\n').toStdString();
}

TEST_F(ClientSyncTest, ALostInsertReplyOrAServerKilledAfterAnsweringDoublesNothing)
{
    pair();
    ASSERT_TRUE(sync());
    struct Case {
        const char* call;
        bool killServer;
    };
    const Case cases[] = {
        {"syncClientInsertedCategories", false}, {"syncClientInsertedProjects", false},
        {"syncClientInsertedTasks", false},      {"syncClientInsertedCategories", true},
        {"syncClientInsertedProjects", true},    {"syncClientInsertedTasks", true},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.call) + (c.killServer ? " killed" : ""));
        const QString tag = QString::number(++round);
        local("category\tC" + tag);
        local("project\tP" + tag + "\tC" + tag);
        local("tasks\t120\tT" + tag + "-\tP" + tag + "\tC" + tag);
        auto client = newClient();
        client->loseReplyOf = QString::fromLatin1(c.call);
        if (c.killServer)
            client->afterAnswer = [&] { peer.kill(); };
        EXPECT_FALSE(sync(client.get()));
        if (c.killServer) {
            ASSERT_TRUE(peer.start(QStringLiteral(BRIVANTA_SYNC_TEST_PEER), peerHome.path()));
        }
        ASSERT_TRUE(sync()) << Manager::errorStatus();
        ASSERT_TRUE(sync()) << Manager::errorStatus();
        expectSame();
        const QStringList theirs = peer.dump();
        EXPECT_EQ(countLines(theirs, "category\tC" + tag + "\t"), 1);
        EXPECT_EQ(countLines(theirs, "project\tP" + tag + "\t"), 1);
        EXPECT_EQ(countLines(theirs, "task\tT" + tag + "-"), 120);
    }
}

TEST_F(ClientSyncTest, ALocalObjectThatCannotBeReadFailsTheRunRatherThanLosingADeletion)
{
    pair();
    local("category\tHome");
    local("project\tHouse\tHome");
    local("project\tGarden\tHome");
    ASSERT_TRUE(sync());
    remote("delete\tproject\tHouse");
    // Once the run's broker committed its first phase, its look-up of a project by master id
    // fails to read: the deleted project is there, but the run cannot see it.
    std::unique_ptr<RowInterrupter> interrupt;
    EXPersistenceManager::setAfterCommitHookForTesting([&](const EXBroker& committed) {
        if (committed.syncing() && !interrupt)
            interrupt = std::make_unique<RowInterrupter>(
                committed.session(), "FROM bv_project WHERE bv_master_id = ?", 0);
    });
    const bool synced = sync();
    EXPersistenceManager::setAfterCommitHookForTesting(nullptr);
    ASSERT_TRUE(interrupt && interrupt->fired());
    interrupt.reset();
    EXPECT_FALSE(synced) << "a read failure is not taken for a project that is gone";
    EXPECT_EQ(Manager::errorStatus(), Manager::StatusPersistence);

    ASSERT_TRUE(sync()) << Manager::errorStatus();
    expectSame();
    EXPECT_TRUE(localDump().filter(QRegularExpression("^project\tHouse\t")).isEmpty())
        << "the next run still deletes it";
}

TEST_F(ClientSyncTest, NoTaskIsLeftInAProjectOrCategoryTheOtherSideDeleted)
{
    pair();
    local("category\tHome");
    local("project\tHouse\tHome");
    local("project\tGarden\tHome");
    local("category\tWork");
    ASSERT_TRUE(sync());
    // The server deletes House while the client adds to it, and the other way round for
    // Garden; the server deletes the category Work while the client files new work in it.
    remote("delete\tproject\tHouse");
    local("task\tPaint\tHouse\tHome");
    local("delete\tproject\tGarden");
    remote("task\tMow\tGarden\tHome");
    remote("delete\tcategory\tWork");
    local("project\tOffice\tWork");
    local("task\tReport\tOffice\tWork");
    ASSERT_TRUE(sync()) << Manager::errorStatus();
    ASSERT_TRUE(sync()) << Manager::errorStatus();
    expectSame();
    // Nothing refers to an object that is gone (the required project has no category of its
    // own on either side).
    const QStringList mine = localDump();
    const QRegularExpression dangling(
        "^(task|project\t(?!\\$\\{Miscellaneous\\}))[^\n]*\t\\?\t");
    EXPECT_TRUE(mine.filter(dangling).isEmpty())
        << mine.join('\n').toStdString();
    EXPECT_EQ(mine.filter(QRegularExpression("^task\t(Paint|Mow|Report)\t")).size(), 3)
        << mine.join('\n').toStdString();
}

TEST_F(ClientSyncTest, DatesKeepTheirValueRunAfterRun)
{
    pair();
    remote("category\tWork");
    remote("project\tOffice\tWork");
    remote("task\tReport\tOffice\tWork");
    remote("due\tReport\t2024-05-01T00:00:00.000Z");
    local("category\tHome");
    local("project\tHouse\tHome");
    local("task\tPaint\tHouse\tHome");
    local("due\tPaint\t2024-06-30T23:59:59.999Z");
    for (int run = 0; run < 4; ++run) {
        ASSERT_TRUE(sync()) << Manager::errorStatus();
        // Edits send the dates back and forth.
        local(QStringLiteral("note\ttask\tReport\tclient %1").arg(run));
        remote(QStringLiteral("note\ttask\tPaint\tserver %1").arg(run));
    }
    ASSERT_TRUE(sync());
    expectSame();
    EXPECT_EQ(localDump()
                  .filter(QRegularExpression("^task\tReport\t.*\t2024-05-01T00:00:00.000Z\t0$"))
                  .size(),
              1)
        << localDump().join('\n').toStdString();
    EXPECT_EQ(peer.dump()
                  .filter(QRegularExpression("^task\tPaint\t.*\t2024-06-30T23:59:59.999Z\t0$"))
                  .size(),
              1)
        << peer.dump().join('\n').toStdString();
}

TEST_F(ClientSyncTest, ARepeatingTaskCompletedOnBothSidesKeepsOneRecordPerOccurrence)
{
    pair();
    local("category\tHome");
    local("project\tHouse\tHome");
    local("task\tBins\tHouse\tHome");
    local("due\tBins\t2024-05-01T08:00:00.000Z");
    local("repeat\tBins\t2");
    ASSERT_TRUE(sync());
    for (int week = 1; week <= 2; ++week) {
        SCOPED_TRACE(week);
        local("complete\tBins");
        remote("complete\tBins");
        local("rollover");
        remote("rollover");
        qWarning() << "DBG local" << localDump().filter("Bins");
        qWarning() << "DBG remote" << peer.dump().filter("Bins");
        ASSERT_TRUE(sync()) << Manager::errorStatus();
        qWarning() << "DBG local1" << localDump().filter("Bins");
        qWarning() << "DBG remote1" << peer.dump().filter("Bins");
        ASSERT_TRUE(sync()) << Manager::errorStatus();
        expectSame();
        // The repeating task and one completed record for each week done.
        EXPECT_EQ(countLines(localDump(), "task\tBins\t"), 1 + week)
            << localDump().join('\n').toStdString();
    }
    // Only one side completes the next week, and the other rolls over after the sync: still
    // one record.
    local("complete\tBins");
    local("rollover");
    ASSERT_TRUE(sync());
    remote("rollover");
    ASSERT_TRUE(sync());
    expectSame();
    EXPECT_EQ(countLines(localDump(), "task\tBins\t"), 4) << localDump().join('\n').toStdString();
}

TEST_F(ClientSyncTest, ManyNewTasksGoInBatchesAndAMidRunEditComesNextTime)
{
    pair();
    local("category\tHome");
    local("project\tHouse\tHome");
    remote("category\tWork");
    remote("project\tOffice\tWork");
    remote("task\tLate\tOffice\tWork");
    ASSERT_TRUE(sync());
    local("tasks\t250\tBulk\tHouse\tHome");
    auto client = newClient();
    bool edited = false;
    client->before = [&](const QString& call) {
        // Between the category and the project phase the server's user edits a task.
        if (call == "listServerDeletedProjectIds" && !edited) {
            edited = true;
            remote("note\ttask\tLate\tedited during the run");
        }
    };
    ASSERT_TRUE(sync(client.get())) << Manager::errorStatus();
    EXPECT_EQ(client->insertedTaskBatches, std::vector<size_t>({100, 100, 50}));
    EXPECT_EQ(client->sequenceCalls, 3);
    EXPECT_TRUE(localDump().filter("edited during the run").isEmpty());
    ASSERT_TRUE(sync());
    expectSame();
    EXPECT_EQ(localDump().filter("edited during the run").size(), 1);
}

// The order rows of new tasks are each one's master id and that of the task before its place,
// as looked up right after its own id is stored, the later ones of its batch not yet. Each batch
// is checked against that look-up, replayed on the positions the run started from. The projects
// hold what the look-up must get right: equal places of two statuses, dated, unplaced and
// cancelled tasks, tasks synced before; and, in B and C, two tasks of one status at one place
// and a place between whole numbers, which the memo of main orders does not answer, in a batch
// mixed with A's and in one of their own.
TEST_F(ClientSyncTest, TheOrderRowsOfNewTasksAreTheOnesLookedUpAsEachIdIsStored)
{
    pair();
    local("category\tWork");
    for (const char* project : {"A", "B", "C"})
        local(QStringLiteral("project\t%1\tWork").arg(QLatin1String(project)));
    local("tasks\t30\tS\tA\tWork");
    ASSERT_TRUE(sync()) << Manager::errorStatus();
    local("tasks\t250\tA\tA\tWork");
    local("tasks\t60\tB\tB\tWork");
    local("tasks\t30\tC\tC\tWork");
    const auto exec = [&](const QString& sql) {
        ASSERT_TRUE(broker->createStatement()->prepareAndExecute(sql)) << sql.toStdString();
    };
    // A: the new tasks placed in reverse, after the synced ones; every seventh shares the place
    // of the one after it with another status; some dated, some unplaced.
    exec("UPDATE bv_task SET bv_sequence = 1000 - CAST(substr(bv_name, 2) AS INTEGER) "
         "WHERE bv_name GLOB 'A*'");
    exec("UPDATE bv_task SET bv_status = 3, bv_sequence = bv_sequence - 1 WHERE bv_name GLOB "
         "'A*' AND CAST(substr(bv_name, 2) AS INTEGER) % 7 = 0");
    exec("UPDATE bv_task SET bv_due = 131990281 WHERE bv_name IN ('A5', 'A150', 'S3')");
    exec("UPDATE bv_task SET bv_sequence = 0 WHERE bv_name IN ('A6', 'A160', 'B40')");
    exec("UPDATE bv_task SET bv_status = 5 WHERE bv_name IN ('A8', 'A161')");
    // B: two actionable tasks at one place; C: a place between whole numbers.
    exec("UPDATE bv_task SET bv_sequence = (SELECT bv_sequence FROM bv_task WHERE bv_name = "
         "'B20') WHERE bv_name = 'B21'");
    exec("UPDATE bv_task SET bv_sequence = 2.5 WHERE bv_name = 'C2'");
    std::map<int64_t, std::pair<int64_t, int64_t>> placeOf; // oid: position, project
    {
        auto rows = broker->createStatement();
        ASSERT_TRUE(rows->prepareSQL("SELECT bv_oid, bv_sequence, bv_project_ref FROM bv_task"));
        ASSERT_TRUE(rows->executeForEachRow([&](EXStatement& row) {
            const int64_t oid = row.readInteger();
            const int64_t place = row.readInteger();
            placeOf[oid] = {place, row.readInteger()};
        }));
    }
    BVObjectManager::clearAllCaches();
    EXPersistenceManager::clearCache();

    auto client = newClient();
    ASSERT_TRUE(sync(client.get())) << Manager::errorStatus();
    ASSERT_EQ(client->insertedTaskBatches, std::vector<size_t>({100, 100, 100, 40}));
    ASSERT_EQ(client->taskSequences.size(), 4u);

    // The replay: the positions the run began with, no new task's id stored, then each stored
    // in the order sent and looked up right after.
    std::map<int64_t, int64_t> masterIdOf;
    BVObjectManager::clearAllCaches();
    EXPersistenceManager::clearCache();
    for (const auto& batch : client->insertedTaskOids)
        for (const int64_t oid : batch)
            masterIdOf[oid] = BVTask::loadTask(*broker, oid)->masterId();
    ASSERT_TRUE(broker->beginTransaction());
    for (const auto& [oid, place] : placeOf)
        exec(QStringLiteral("UPDATE bv_task SET bv_sequence = %1 WHERE bv_oid = %2")
                 .arg(place.first)
                 .arg(oid));
    exec("UPDATE bv_task SET bv_sequence = 2.5 WHERE bv_name = 'C2'");
    for (const auto& [oid, masterId] : masterIdOf)
        exec(QStringLiteral("UPDATE bv_task SET bv_master_id = 0 WHERE bv_oid = %1").arg(oid));
    const auto& tasks = BVTask::taskDescriptor();
    for (size_t b = 0; b < client->insertedTaskOids.size(); ++b) {
        QStringList expected;
        for (const int64_t oid : client->insertedTaskOids[b]) {
            exec(QStringLiteral("UPDATE bv_task SET bv_master_id = %1 WHERE bv_oid = %2")
                     .arg(masterIdOf[oid])
                     .arg(oid));
            const auto [place, project] = placeOf[oid];
            expected << QStringLiteral("%1<-%2").arg(masterIdOf[oid]).arg(
                tasks.previousMasterIdForSequence(*broker, place, project));
        }
        QStringList sent;
        for (const EXResultRow& row : client->taskSequences[b].rows())
            sent << QStringLiteral("%1<-%2")
                        .arg(row.objectForColumn(0).toLongLong())
                        .arg(row.objectForColumn(1).toLongLong());
        EXPECT_EQ(sent.join(' ').toStdString(), expected.join(' ').toStdString()) << "batch " << b;
    }
    broker->rollbackTransaction();
}

// The order rows of a batch of new tasks made before the server answers its master ids (so that
// they can go out the moment the ids are in) equal, once filled with those ids, the rows looked
// up right after each id is stored, in the order sent. The batches follow one another as in a
// run, each stored before the next is made: new tasks of several projects, moved ones (behind a
// task sent later in the same batch, behind one of an earlier batch, to the front), checklist
// items, dated, completed, cancelled and unplaced tasks, mixed with tasks synced before, one
// place held by two statuses, and a task sent twice. A project where two tasks of one status
// share a place is not answered ahead: such a batch makes no rows.
TEST_F(ClientDatabaseTest, NewTaskOrderRowsMadeAheadEqualTheOnesLookedUpAsEachIdIsStored)
{
    local("category\tWork");
    for (const char* project : {"A", "B", "C", "D"})
        local(QStringLiteral("project\t%1\tWork").arg(QLatin1String(project)));
    local("tasks\t6\tS\tA\tWork");
    local("tasks\t24\tA\tA\tWork");
    local("tasks\t12\tB\tB\tWork");
    local("tasks\t6\tC\tC\tWork");
    local("tasks\t4\tD\tD\tWork");
    const auto exec = [&](const QString& sql) {
        ASSERT_TRUE(broker->createStatement()->prepareAndExecute(sql)) << sql.toStdString();
    };
    // Project A: S synced before, at 10, 20, ... 60; A0-A11 at 100, 110, ...; A12-A23 placed in
    // reverse from 880 down; A4 in front of all; A6 and A7 at one place behind S1 in two
    // statuses, A5 just behind them; a checklist item, a dated, a completed and a cancelled
    // task. B: two runs interleaved (even ones from 1, odd ones from 33), a checklist item
    // among them and one unplaced. D: two actionable tasks at one place.
    exec("UPDATE bv_task SET bv_master_id = 500 + bv_oid, bv_sequence = 10 * (1 + "
         "CAST(substr(bv_name, 2) AS INTEGER)) WHERE bv_name GLOB 'S*'");
    exec("UPDATE bv_task SET bv_sequence = CASE WHEN CAST(substr(bv_name, 2) AS INTEGER) < 12 "
         "THEN 100 + 10 * CAST(substr(bv_name, 2) AS INTEGER) ELSE 1000 - 10 * "
         "CAST(substr(bv_name, 2) AS INTEGER) END WHERE bv_name GLOB 'A*'");
    exec("UPDATE bv_task SET bv_sequence = 1 WHERE bv_name = 'A4'");
    exec("UPDATE bv_task SET bv_sequence = 25 WHERE bv_name IN ('A6', 'A7')");
    exec("UPDATE bv_task SET bv_status = 3 WHERE bv_name = 'A7'");
    exec("UPDATE bv_task SET bv_sequence = 26 WHERE bv_name = 'A5'");
    exec("UPDATE bv_task SET bv_status = 9 WHERE bv_name IN ('A8', 'B3')");
    exec("UPDATE bv_task SET bv_due = 131990281 WHERE bv_name IN ('A9', 'S4')");
    exec("UPDATE bv_task SET bv_status = 4 WHERE bv_name = 'A10'");
    exec("UPDATE bv_task SET bv_status = 5 WHERE bv_name = 'A11'");
    exec("UPDATE bv_task SET bv_sequence = 2 * CAST(substr(bv_name, 2) AS INTEGER) + 1 + "
         "(CAST(substr(bv_name, 2) AS INTEGER) % 2) * 30 WHERE bv_name GLOB 'B*'");
    exec("UPDATE bv_task SET bv_sequence = 0 WHERE bv_name = 'B7'");
    exec("UPDATE bv_task SET bv_sequence = (SELECT bv_sequence FROM bv_task WHERE bv_name = "
         "'D1') WHERE bv_name = 'D2'");
    const auto loadNamed = [&](const QString& name) {
        std::shared_ptr<BVTask> found;
        auto statement = broker->createStatement();
        EXPECT_TRUE(statement->prepareSQL("SELECT bv_oid FROM bv_task WHERE bv_name = ?"));
        statement->bindString(name);
        statement->executeForEachRow(
            [&](EXStatement& row) { found = BVTask::loadTask(*broker, row.readInteger()); });
        EXPECT_TRUE(found) << name.toStdString();
        return found;
    };
    struct Case {
        const char* what;
        QStringList tasks; // in the order sent
        bool madeAhead;
    };
    const Case cases[] = {
        {"several projects, in creation order",
         {"A0", "B0", "A1", "C0", "B1", "A2", "C1", "B2"}, true},
        {"placed in reverse: each behind one sent later in the batch",
         {"A12", "A13", "A14", "A15", "A16", "A17"}, true},
        {"the rest of the reversed run: each behind one sent before it",
         {"A23", "A22", "A21", "A20", "A19", "A18"}, true},
        {"behind one of an earlier batch, to the front, behind a synced task in two statuses",
         {"A3", "A4", "A6", "A7", "C2", "C3"}, true},
        {"behind a place of two statuses; checklist items, dated, completed, cancelled and "
         "unplaced tasks",
         {"A5", "A8", "B3", "A9", "A10", "A11", "B7", "C4"}, true},
        {"interleaved runs, one task sent twice",
         {"B4", "B5", "B8", "B4", "B6", "B9", "B10", "B11", "C5"}, true},
        {"two tasks of one status at one place", {"D0", "D1", "D2", "D3"}, false},
    };
    const auto& descriptor = BVTask::taskDescriptor();
    BVTaskDescriptor::MainOrderMemo memo;
    int64_t nextId = 9000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BVObjectManager::clearAllCaches();
        EXPersistenceManager::clearCache();
        BVClient::Tasks tasks;
        for (const QString& name : c.tasks)
            tasks.push_back(loadNamed(name));
        ASSERT_TRUE(broker->beginTransaction());
        ASSERT_TRUE(memo.keepUnlessOthersWrote(*broker));
        const auto order = BVNewTaskOrder::make(*broker, tasks, memo);
        ASSERT_EQ(order.has_value(), c.madeAhead);
        BVClient::IdList ids;
        for (size_t i = 0; i < tasks.size(); ++i)
            ids.push_back(nextId++);
        ASSERT_TRUE(BVNewTaskOrder::answersEach(ids, tasks.size()));
        QStringList ahead;
        if (order) {
            ASSERT_EQ(order->size(), tasks.size());
            const EXResultSet rows = order->rows(ids);
            for (const EXResultRow& row : rows.rows())
                ahead << QStringLiteral("%1<-%2")
                             .arg(row.objectForColumn(0).toLongLong())
                             .arg(row.objectForColumn(1).toLongLong());
        }
        // Each id stored, then its place looked up in the table itself.
        QStringList looked;
        for (size_t i = 0; i < tasks.size(); ++i) {
            tasks[i]->setMasterId(ids[i]);
            ASSERT_TRUE(broker->saveMasterId(*tasks[i]));
            memo.masterIdStored(tasks[i]->oid(), ids[i]);
            looked << QStringLiteral("%1<-%2").arg(ids[i]).arg(
                descriptor.previousMasterIdForSequence(*broker, tasks[i]->sequence(),
                                                       tasks[i]->projectRef()));
        }
        ASSERT_TRUE(broker->commitTransaction());
        if (order) {
            EXPECT_EQ(ahead.join(' ').toStdString(), looked.join(' ').toStdString());
        }
    }
    // The answers the rows are not made for: short, long, or with a 0 or a negative id.
    EXPECT_FALSE(BVNewTaskOrder::answersEach({1, 2}, 3));
    EXPECT_FALSE(BVNewTaskOrder::answersEach({1, 2, 3, 4}, 3));
    EXPECT_FALSE(BVNewTaskOrder::answersEach({1, 0, 3}, 3));
    EXPECT_FALSE(BVNewTaskOrder::answersEach({1, -2, 3}, 3));
    EXPECT_TRUE(BVNewTaskOrder::answersEach({}, 0));
}

// New tasks of both sides in the same projects: the server places the client's behind their
// predecessors (each move shifting the tasks after it, some of them later in the same batch), and
// both sides end with one order that keeps each side's own. Each case has projects of its own;
// the runs after the first send only the case's new tasks.
TEST_F(ClientSyncTest, NewTasksOfBothSidesInOneProjectEndInOneOrderOnBoth)
{
    struct Case {
        const char* name;
        QStringList local;
        QStringList remote;
        QStringList orders; // of the case's projects, after the run
    };
    const std::vector<Case> cases = {
        {"client's after the server's",
         {"project\tA\tWork", "tasks\t4\tAC\tA\tWork"},
         {"project\tA\tWork", "tasks\t3\tAS\tA\tWork"},
         {"order tasks A\tAC0,AS0,AC1,AC2,AC3,AS1,AS2"}},
        {"both reordered",
         {"project\tB\tWork", "tasks\t5\tBC\tB\tWork", "move\ttask\tBC3\t",
          "move\ttask\tBC1\tBC4"},
         {"project\tB\tWork", "tasks\t3\tBS\tB\tWork", "move\ttask\tBS2\t"},
         {"order tasks B\tBC0,BC3,BS0,BS2,BC2,BC4,BC1,BS1"}},
        {"two projects",
         {"project\tC\tWork", "project\tD\tWork", "tasks\t3\tCC\tC\tWork",
          "tasks\t3\tDC\tD\tWork", "move\ttask\tDC2\t"},
         {"project\tC\tWork", "project\tD\tWork", "tasks\t2\tDS\tD\tWork",
          "tasks\t2\tCS\tC\tWork"},
         {"order tasks C\tCC0,CS0,CC1,CC2,CS1", "order tasks D\tDC0,DC2,DS0,DC1,DS1"}},
    };
    pair();
    local("category\tWork");
    remote("category\tWork");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& command : c.local)
            local(command);
        for (const QString& command : c.remote)
            remote(command);
        ASSERT_TRUE(sync()) << Manager::errorStatus();
        expectSame();
        ASSERT_TRUE(sync()) << Manager::errorStatus();
        expectSame();
        const QStringList dump = localDump();
        for (const QString& order : c.orders)
            EXPECT_TRUE(dump.contains(order)) << dump.filter("order tasks").join('\n').toStdString();
    }
}

TEST_F(ClientSyncTest, AServerKilledMidRunFailsTheRunAndTheNextCompletes)
{
    pair();
    local("category\tHome");
    local("project\tHouse\tHome");
    local("tasks\t150\tBulk\tHouse\tHome");
    auto client = newClient();
    // Killed as the second batch's request goes out ahead of its call, so the server never
    // answers it (killed once it was out, the server may or may not have answered in time).
    client->beforeTaskBatchSentAhead = [&](size_t sent) {
        if (sent == 1)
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

    ASSERT_TRUE(peer.start(QStringLiteral(BRIVANTA_SYNC_TEST_PEER), peerHome.path()));
    ASSERT_TRUE(sync()) << Manager::errorStatus();
    expectSame();
}

TEST_F(ClientSyncTest, ARunBrokenOffWhileFetchingNewTasksFetchesOnlyTheRestNextTime)
{
    pair();
    remote("category\tWork");
    remote("project\tOffice\tWork");
    remote("tasks\t250\tBulk\tOffice\tWork");
    auto client = newClient();
    client->failFetchedTaskBatch = 3;
    EXPECT_FALSE(sync(client.get()));
    EXPECT_EQ(client->fetchedTaskBatches, std::vector<size_t>({100, 100, 50}));

    // The server lists all 250 again; the 200 stored in the first run are not asked for.
    auto again = newClient();
    ASSERT_TRUE(sync(again.get())) << Manager::errorStatus();
    EXPECT_EQ(again->fetchedTaskBatches, std::vector<size_t>({50}));
    expectSame();
}

// A run killed between two batches of new tasks loses this side's writes since its last commit;
// the server has done its part of those batches (handed out its tasks, or stored the client's and
// given them ids). The next runs bring every task to the other side once: none lost, none twice.
TEST_F(ClientSyncTest, ARunKilledBetweenBatchesOfNewTasksLosesAndDoublesNothing)
{
    struct Case {
        const char* name;
        bool clientTasks; // the new tasks are the client's (sent), else the server's (fetched)
        int tasks;
        size_t killedBefore; // the batch before whose call the client is killed
    };
    // Early in the phase, and well into a long one, where some batches stand committed.
    const Case cases[] = {
        {"server's tasks, before the second batch", false, 250, 2},
        {"server's tasks, before the twelfth batch", false, 1250, 12},
        {"client's tasks, before the third batch", true, 250, 3},
        {"client's tasks, before the twelfth batch", true, 1250, 12},
    };
    pair();
    local("category\tWork");
    local("project\tOffice\tWork");
    ASSERT_TRUE(sync());
    QTemporaryDir images;
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString prefix = "K" + QString::number(++round) + "-";
        const QString command
            = "tasks\t" + QString::number(c.tasks) + "\t" + prefix + "\tOffice\tWork";
        if (c.clientTasks)
            local(command);
        else
            remote(command);
        // The call of the batch does not go out: the run stops there.
        auto client = newClient();
        client->replyAheadIn = true; // batches of the server's tasks stand uncommitted
        const auto kill = [&](size_t batch) {
            if (batch == c.killedBefore)
                keepCrashImage(images.path());
        };
        if (c.clientTasks) {
            client->beforeInsertedTaskBatch = kill;
            client->failInsertedTaskBatch = c.killedBefore;
        } else {
            client->beforeFetchedTaskBatch = kill;
            client->failFetchedTaskBatch = c.killedBefore;
        }
        EXPECT_FALSE(sync(client.get()));
        restartFromCrashImage(images.path());

        ASSERT_TRUE(sync()) << Manager::errorStatus();
        ASSERT_TRUE(sync()) << Manager::errorStatus();
        expectSame();
        EXPECT_EQ(countLines(localDump(), "task\t" + prefix), c.tasks);
        EXPECT_EQ(countLines(peer.dump(), "task\t" + prefix), c.tasks);
    }
}

// A run stores several batches of new tasks (the server's it fetches, or its own it sends, whose
// ids it stores) in one transaction; a user's edit made meanwhile waits only for the batch being
// stored, not for the rest of them.
TEST_F(ClientSyncTest, AUserEditDuringARunWaitsOnlyForTheBatchBeingStored)
{
    for (const bool clientTasks : {false, true}) {
        SCOPED_TRACE(clientTasks ? "client's tasks" : "server's tasks");
        auto client = clientOfManyNewTasks(clientTasks);
        client->replyAheadIn = true; // a quick peer: the run keeps its batches in one transaction
        UserEdit edit(*broker, clientTasks ? "Mine2" : "Mine");
        (clientTasks ? client->beforeInsertedTaskBatch : client->beforeFetchedTaskBatch)
            = [&](size_t batch) {
                  if (batch == 3) {
                      // The run holds the database for its first two batches.
                      edit.start();
                      while (EXPersistenceManager::waitingTransactionBeginsForTesting() == 0)
                          QThread::yieldCurrentThread();
                  } else if (batch == 4) {
                      // The third batch is stored: the edit goes through before the fourth is
                      // asked for.
                      EXPECT_TRUE(edit.waitFor(60000));
                  }
              };
        expectRunAndEditThrough(client.get(), edit);
    }
}

// With a slow peer the run commits what it stored before it waits for the next reply: a user's
// edit made while the run waits for the network goes through at once.
TEST_F(ClientSyncTest, AUserEditNeverWaitsForASlowPeer)
{
    for (const bool clientTasks : {false, true}) {
        SCOPED_TRACE(clientTasks ? "client's tasks" : "server's tasks");
        auto client = clientOfManyNewTasks(clientTasks);
        client->replyAheadIn = false;
        UserEdit edit(*broker, clientTasks ? "Mine2" : "Mine");
        (clientTasks ? client->beforeInsertedTaskBatch : client->beforeFetchedTaskBatch)
            = [&](size_t batch) {
                  if (batch != 3)
                      return;
                  // Asked for while the run is between batches, as it would wait for a reply.
                  edit.start();
                  EXPECT_TRUE(edit.waitFor(10000)) << "the edit waited for the run's next batch";
              };
        expectRunAndEditThrough(client.get(), edit);
    }
}

// The next batch of the server's new tasks is asked for while the one before is stored: it must
// leave out what that batch brings, as a batch made after the store would. Here the third batch
// would otherwise take the second batch's first 50 tasks again.
TEST_F(ClientSyncTest, NewTaskIdsListedTwiceAreFetchedAndStoredOnce)
{
    pair();
    remote("category\tWork");
    remote("project\tOffice\tWork");
    remote("tasks\t250\tBulk\tOffice\tWork");
    auto client = newClient();
    client->listInsertedTaskIdsTwice = true;
    ASSERT_TRUE(sync(client.get())) << Manager::errorStatus();
    EXPECT_EQ(client->fetchedTaskBatches, std::vector<size_t>({100, 100, 50}));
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
    ASSERT_TRUE(sync());
    expectSame();

    // Both sides edit two categories; the server's answer comes reversed and one short: each
    // category keeps its own values.
    local("rename\tcategory\tHome\tHome2");
    local("rename\tcategory\tGarden\tGarden2");
    remote("rename\tcategory\tHome\tHome3");
    remote("rename\tcategory\tGarden\tGarden3");
    client = newClient();
    client->shuffleUpdatedCategories = true;
    ASSERT_TRUE(sync(client.get())) << Manager::errorStatus();
    const QStringList names = localDump().filter(QRegularExpression("^category\t(Home|Garden)"));
    EXPECT_EQ(names.size(), 2) << names.join('\n').toStdString();
    for (const QString& line : names)
        EXPECT_TRUE(line.startsWith("category\tHome") || line.startsWith("category\tGarden"));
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
    const Case cases[] = {
        {"a begin failing once", [](WatchedClient& c) { c.beginFailures = 1; }, true, 0, {}},
        {"a begin failing twice",
         [](WatchedClient& c) { c.beginFailures = 2; },
         false,
         6,
         {"listServerInsertedCategoryIds"}},
        {"a cancel during categories acts before projects",
         [](WatchedClient& c) {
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
    const auto stored = Manager::loadServerDevice();
    ASSERT_TRUE(stored && stored->synced().isValid());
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
    EXPECT_EQ(handler.calls, QStringList({"start", "stop NO"}));

    pair();
    local("category\tZebra");
    // Another syncing broker exists: status 6, and nothing reaches the server.
    {
        auto held = EXPersistenceManager::createSyncingBroker();
        ASSERT_TRUE(held);
        auto client = newClient();
        EXPECT_FALSE(sync(client.get()));
        EXPECT_EQ(Manager::errorStatus(), Manager::StatusInProgress);
        EXPECT_TRUE(client->calls.isEmpty());
        held->close();
    }
    // A run while one is in progress is refused.
    Manager::setSyncInProgress(true);
    auto client = newClient();
    EXPECT_FALSE(sync(client.get()));
    EXPECT_TRUE(client->calls.isEmpty());
    Manager::setSyncInProgress(false);
    EXPECT_TRUE(peer.dump().filter("Zebra").isEmpty());
}

TEST(ClientSyncProtocolTest, AnotherProtocolVersionStopsBeforeSignOn)
{
    struct Case {
        int version;
        int64_t status;
        const char* line;
    };
    const Case cases[] = {{2, 4, "ERROR: Server protocol version is outdated."},
                          {4, 3, "ERROR: Client protocol version is outdated."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        std::atomic<int> signOns {0};
        auto server = LoopbackHTTPServer::start([&](const LoopbackHTTPServer::Request& r) {
            if (r.head.contains("signOnTrusted"))
                ++signOns;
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
        if (!Manager::loadServerDevice()) {
            ASSERT_TRUE(Manager::createServerDevice(Manager::kPeerDeviceType));
        }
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
    EXPECT_EQ(Manager::loadServerDevice()->syncingMode(), 0);

    // Upload, after the set-up was changed: the server's data goes, the local data is sent.
    local("category\tYak");
    remote("category\tElk");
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
    device = Manager::loadServerDevice();
    const QDateTime synced = device->synced();
    ASSERT_TRUE(Manager::updateServerDevice(device, 3));
    auto client = newClient();
    EXPECT_FALSE(sync(client.get()));
    EXPECT_FALSE(client->calls.contains("beginSyncing"));
    EXPECT_EQ(Manager::loadServerDevice()->synced(), synced);
    EXPECT_TRUE(peer.dump().filter("Gnu").isEmpty());
}

// ---- Runs started by the background handler ----

namespace {

// What the application hears of background runs; written by the worker, read by the test.
class RecordingApplication : public BVClientSyncApplicationDelegate {
public:
    void syncingDidStartOnMainThread(bool withProgress) override
    {
        add(QStringLiteral("start %1").arg(withProgress ? "YES" : "NO"));
    }
    void syncingDidFinishOnMainThread(bool success) override
    {
        add(QStringLiteral("finish %1").arg(success ? "YES" : "NO"));
    }
    QStringList seen() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return ownCopy(calls_);
    }

private:
    void add(const QString& call)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_ << call;
    }
    mutable std::mutex mutex_;
    QStringList calls_;
};

// Registers itself with the one background handler for the test's length.
struct ApplicationScope {
    ApplicationScope() { Manager::backgroundHandler().setApplicationDelegate(&application); }
    ~ApplicationScope()
    {
        runEventLoopUntil([] { return !Manager::backgroundHandler().backgroundTasksRunning(); },
                          60000);
        Manager::backgroundHandler().setApplicationDelegate(nullptr);
    }
    RecordingApplication application;
};

} // namespace

TEST_F(ClientSyncTest, TheBackgroundHandlerFindsThePairedDesktopAndRunsOnAWorker)
{
    FakeServiceDiscovery::Installed discovery;
    ApplicationScope scope;
    auto& background = Manager::backgroundHandler();
    // No server device: nothing starts and nobody hears anything.
    auto watcher = std::make_shared<RecordingHandler>();
    background.startSyncingWithProgressHandler(watcher);
    EXPECT_TRUE(discovery.network->resolutions.isEmpty());
    EXPECT_TRUE(watcher->seen().isEmpty());

    pair();
    local("category\tHome");
    device->setAliasNames(QStringList({"Peer (2)"}));
    ASSERT_TRUE(Manager::saveServerDevice(device));
    discovery.network->answers.insert(
        "Peer (2)", {0, false, {"peer.local", "127.0.0.1", uint16_t(peer.port())}});
    background.startSyncingWithProgressHandler(watcher);
    ASSERT_TRUE(runEventLoopUntil(
        [&] { return scope.application.seen().contains("finish YES"); }, 60000))
        << scope.application.seen().join(',').toStdString();
    EXPECT_EQ(scope.application.seen(), QStringList({"start YES", "finish YES"}));
    EXPECT_EQ(watcher->seen().first(), "start");
    EXPECT_EQ(watcher->seen().last(), "stop YES");
    EXPECT_EQ(discovery.network->resolutions, QStringList({"Peer", "Peer (2)"}));
    background.waitForBackgroundTasks();
    EXPECT_EQ(peer.dump().filter("category\tHome").size(), 1);

    // Without a progress handler (auto-sync): the application hears a run without progress.
    local("category\tGarden");
    background.startSyncingWithProgressHandler(nullptr);
    ASSERT_TRUE(runEventLoopUntil([&] { return scope.application.seen().size() == 4; }, 60000));
    background.waitForBackgroundTasks();
    EXPECT_EQ(scope.application.seen().mid(2), QStringList({"start NO", "finish YES"}));
    EXPECT_EQ(peer.dump().filter("category\tGarden").size(), 1);
}

TEST_F(ClientSyncTest, ALookUpThatFailsOrIsCancelledStartsNoRun)
{
    FakeServiceDiscovery::Installed discovery;
    ApplicationScope scope;
    auto& background = Manager::backgroundHandler();
    pair();

    // Nobody answers to the name: status 2, the handler hears the end, no run starts.
    auto watcher = std::make_shared<RecordingHandler>();
    background.startSyncingWithProgressHandler(watcher);
    ASSERT_TRUE(runEventLoopUntil([&] { return !watcher->seen().isEmpty(); }));
    EXPECT_EQ(watcher->seen(), QStringList({"stop NO"}));
    EXPECT_EQ(Manager::errorStatus(), Manager::StatusConnection);
    EXPECT_FALSE(background.bonjourProgressHandler());

    // Cancelled while looking up: the look-up stops, the handler hears the end, the run's
    // cancel flag stays clear.
    discovery.network->answers.insert(
        "Peer", {600000, false, {"peer.local", "127.0.0.1", uint16_t(peer.port())}});
    watcher = std::make_shared<RecordingHandler>();
    background.startSyncingWithProgressHandler(watcher);
    EXPECT_EQ(background.bonjourProgressHandler(), watcher);
    EXPECT_EQ(discovery.network->resolutions.count("Peer"), 2);
    background.cancelSyncing();
    EXPECT_EQ(watcher->seen(), QStringList({"stop NO"}));
    EXPECT_EQ(Manager::errorStatus(), Manager::StatusNone);
    EXPECT_FALSE(Manager::syncCancelled());
    EXPECT_FALSE(background.serviceBroker().isResolving());

    // With no look-up pending, a cancel is for the running merge.
    background.cancelSyncing();
    EXPECT_TRUE(Manager::syncCancelled());
    EXPECT_TRUE(scope.application.seen().isEmpty());
}

TEST_F(ClientSyncTest, AStartWhileALookUpOrARunIsPendingStartsNothing)
{
    FakeServiceDiscovery::Installed discovery;
    ApplicationScope scope;
    LogCapture log;
    auto& background = Manager::backgroundHandler();
    pair();
    const QString ignored = QStringLiteral("INFO: Syncing already in progress - start ignored");

    // A look-up that takes its time, as the auto-sync timer, the start-up run and the Sync
    // button each ask for another sync.
    discovery.network->answers.insert(
        "Peer", {600000, false, {"peer.local", "127.0.0.1", uint16_t(peer.port())}});
    auto first = std::make_shared<RecordingHandler>();
    background.startSyncingWithProgressHandler(first);
    auto later = std::make_shared<RecordingHandler>();
    for (const auto& handler : {std::shared_ptr<RecordingHandler>(), later, later})
        background.startSyncingWithProgressHandler(handler);
    EXPECT_EQ(discovery.network->resolutions, QStringList({"Peer"}));
    EXPECT_EQ(background.bonjourProgressHandler(), first);
    EXPECT_TRUE(later->seen().isEmpty());
    EXPECT_EQ(log.count(ignored), 3);
    background.cancelSyncing();
    EXPECT_FALSE(background.syncPending());

    // A run in progress (here one that did not start through the handler).
    Manager::setSyncInProgress(true);
    background.startSyncingWithProgressHandler(later);
    EXPECT_EQ(discovery.network->resolutions.size(), 1);
    EXPECT_TRUE(later->seen().isEmpty());
    Manager::setSyncInProgress(false);
    EXPECT_EQ(log.count(ignored), 4);
    EXPECT_TRUE(scope.application.seen().isEmpty());
}

TEST_F(ClientSyncTest, AConnectionHandedOverWithNoLookUpPendingIsClosedNotRun)
{
    FakeServiceDiscovery::Installed discovery;
    ApplicationScope scope;
    auto& background = Manager::backgroundHandler();
    pair();
    local("category\tAttic");
    // A late answer to a look-up the user cancelled.
    auto connection = std::make_shared<EXRESTConnection>(QStringLiteral("127.0.0.1"), peer.port());
    background.didCreateConnection(background.serviceBroker(), connection);
    EXPECT_FALSE(background.syncPending());
    EXPECT_FALSE(background.backgroundTasksRunning());
    // And a late failure sets no status of its own.
    background.serviceBrokerFailedCreatingConnectionForLocalService(background.serviceBroker());
    EXPECT_EQ(Manager::errorStatus(), Manager::StatusNone);
    EXPECT_TRUE(scope.application.seen().isEmpty());
    EXPECT_TRUE(peer.dump().filter("Attic").isEmpty());
}

TEST_F(ClientSyncTest, TwoResolvableAliasesGiveOneRun)
{
    FakeServiceDiscovery::Installed discovery;
    ApplicationScope scope;
    auto& background = Manager::backgroundHandler();
    pair();
    device->setAliasNames(QStringList({"Peer (2)"}));
    ASSERT_TRUE(Manager::saveServerDevice(device));
    for (const char* name : {"Peer", "Peer (2)"})
        discovery.network->answers.insert(
            name, {5, false, {"peer.local", "127.0.0.1", uint16_t(peer.port())}});
    auto watcher = std::make_shared<RecordingHandler>();
    background.startSyncingWithProgressHandler(watcher);
    ASSERT_TRUE(runEventLoopUntil(
        [&] { return scope.application.seen().contains("finish YES"); }, 60000));
    // Both answered within 5 ms, long before the run ended; a second run would have been
    // queued by now and is waited for here.
    background.waitForBackgroundTasks();
    EXPECT_EQ(scope.application.seen(), QStringList({"start YES", "finish YES"}));
    EXPECT_EQ(watcher->seen().filter("start").size(), 1);
}

// Runs against the fake cloud service, this computer signed on with a stored token.
class ClientSyncCloudTest : public ClientDatabaseTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        ASSERT_TRUE(server.trustAuthority());
        token = cloud().addUser(kLogin, QStringLiteral("pw"), QStringLiteral("anna@example.org"));
        qputenv("BRIVANTA_CLOUD_URL", server.url().toUtf8());
        ClientDatabaseTest::SetUp();
        device = Manager::createServerDevice(Manager::kCloudDeviceType);
        ASSERT_TRUE(Manager::updateServerDevice(device, token, QStringLiteral("Brivanta Cloud")));
    }

    FakeCloud& cloud() { return server.cloud(); }
    bool sync()
    {
        auto client = Manager::createCloudClientForServerDevice(device);
        return client && Manager::syncRepositoryWithClient(client.get(), nullptr);
    }
    // The names of the service's objects of a kind in its order (tasks: of the project).
    QStringList cloudNames(int kind, int64_t projectId = 0)
    {
        QStringList names;
        for (const int64_t id : cloud().orderedIds(kLogin, kind, projectId))
            names << cloud().field(kLogin, kind, id, QStringLiteral("name"));
        return names;
    }
    QStringList methodsSince(size_t first)
    {
        QStringList methods;
        const auto requests = cloud().requests();
        for (size_t i = first; i < requests.size(); ++i)
            methods << requests[i].method;
        return methods;
    }
    // Another device of the account, signed on with the same token.
    std::shared_ptr<BVCloudClient> phone()
    {
        auto client = BVCloudClient::createForService();
        EXPECT_TRUE(client && client->signOnTrustedClientNamed("Phone", token, 1));
        return client;
    }

    const QString kLogin = QStringLiteral("anna");
    FakeCloudServer server;
    QString token;
};

TEST_F(ClientSyncCloudTest, AnUploadThenADefaultRunWithoutChangesListsNothing)
{
    local("category\tZebra");
    ASSERT_TRUE(Manager::updateServerDevice(device, 2));
    ASSERT_TRUE(sync()) << Manager::errorStatus();
    EXPECT_TRUE(methodsSince(0).contains("bv.categories.insert"));
    EXPECT_EQ(Manager::loadServerDevice()->syncingMode(), 0);

    // Nothing changed on the service: its counts of 0 make no list call.
    const size_t before = cloud().requests().size();
    ASSERT_TRUE(sync()) << Manager::errorStatus();
    for (const QString& method : methodsSince(before)) {
        const bool entityList = !method.startsWith(QStringLiteral("bv.devices"))
            && method.contains(QStringLiteral(".list"));
        EXPECT_FALSE(entityList) << method.toStdString();
    }
}

TEST_F(ClientSyncCloudTest, AServiceOfAnotherProtocolVersionIsNotSignedOnTo)
{
    local("category\tZebra");
    cloud().setFault("bv.reflection.protocol_info", FakeCloud::Fault::OtherVersion);
    LogCapture log;
    EXPECT_FALSE(sync());
    EXPECT_EQ(Manager::errorStatus(), Manager::StatusClientOutdated);
    EXPECT_TRUE(log.contains("ERROR: Client protocol version is outdated."));
    EXPECT_EQ(methodsSince(0), QStringList({"bv.reflection.protocol_info"}));
}

TEST_F(ClientSyncCloudTest, ADownloadReplacesLocalDataAndThePrimaryDeviceSetsTheOrder)
{
    // Another device put data on the account first (and is its primary device).
    {
        auto other = phone();
        ASSERT_TRUE(other->beginSyncingIsPrimaryDevice(nullptr, nullptr));
        const auto categoryIds = other->bvCategoriesInsert(
            {BVCategory::newCategoryWithType(BVCategory::TypeUser, "Work", 0),
             BVCategory::newCategoryWithType(BVCategory::TypeUser, "Play", 0)});
        ASSERT_TRUE(categoryIds && categoryIds->size() == 2);
        auto office = std::make_shared<BVProject>();
        office->setName("Office");
        office->setCategoryRef(categoryIds->front());
        const auto projectIds = other->bvProjectsInsert({office});
        ASSERT_TRUE(projectIds && projectIds->size() == 1);
        BVClient::Tasks tasks;
        for (const char* name : {"Report", "Memo"}) {
            auto task = std::make_shared<BVTask>();
            task->setName(name);
            task->setProjectRef(projectIds->front());
            task->setCategoryRef(categoryIds->front());
            tasks.push_back(task);
        }
        ASSERT_TRUE(other->bvTasksInsert(tasks));
        ASSERT_TRUE(other->commitSyncing());
    }

    // Download: local data goes without default categories coming back, the account's comes,
    // and the device's earlier synchronisations on the service are cleared first.
    local("category\tZebra");
    ASSERT_TRUE(Manager::updateServerDevice(device, 1));
    const QStringList seeding = methodsSince(0);
    ASSERT_TRUE(sync()) << Manager::errorStatus();
    const QStringList methods = methodsSince(size_t(seeding.size()));
    ASSERT_TRUE(methods.contains("bv.synchronizations.destroy"));
    EXPECT_LT(methods.indexOf("bv.synchronizations.destroy"),
              methods.indexOf("bv.synchronizations.create"));
    const QStringList dump = localDump();
    EXPECT_TRUE(dump.filter("Zebra").isEmpty());
    EXPECT_EQ(dump.filter(QRegularExpression("^category\t(Work|Play)\t")).size(), 2)
        << dump.join('\n').toStdString();
    EXPECT_EQ(dump.filter(QRegularExpression("^task\t(Report|Memo)\tOffice\tWork\t")).size(), 2)
        << dump.join('\n').toStdString();
    EXPECT_EQ(dump.filter(QRegularExpression("^order categories\tWork,Play,")).size(), 1);
    EXPECT_EQ(Manager::loadServerDevice()->syncingMode(), 0);

    // This computer becomes the primary device (as the preferences do it): its order is the
    // account's from then on.
    auto account = Manager::createCloudClientForServerDevice(device);
    ASSERT_TRUE(Manager::verifyTrustedToken(account.get(), token));
    const auto devices = Manager::listSyncedDevicesForCloudClient(account.get());
    ASSERT_TRUE(devices);
    int64_t mine = 0;
    for (const BVCloudDevice& each : *devices)
        mine = each.name() == EXDevice::deviceName() ? each.masterId() : mine;
    ASSERT_GT(mine, 0);
    ASSERT_TRUE(Manager::setSyncedDeviceToPrimary(account.get(), mine));

    local("move\tcategory\tPlay\t");
    local("move\ttask\tReport\tMemo");
    ASSERT_TRUE(localDump().contains("order tasks Office\tMemo,Report"))
        << localDump().join('\n').toStdString();
    const size_t before = cloud().requests().size();
    ASSERT_TRUE(sync()) << Manager::errorStatus();
    EXPECT_TRUE(methodsSince(before).contains("bv.categories.apply_sequence"));
    EXPECT_TRUE(methodsSince(before).contains("bv.tasks.apply_sequence"));
    EXPECT_EQ(cloudNames(0), QStringList({"Play", "Work"}));
    const int64_t officeId = BVProject::loadProjectWithName(*broker, "Office")->masterId();
    EXPECT_EQ(cloudNames(2, officeId), QStringList({"Memo", "Report"}));
    EXPECT_TRUE(localDump().contains("order tasks Office\tMemo,Report"))
        << localDump().join('\n').toStdString();
}

TEST_F(ClientSyncCloudTest, WrongAnswersOfTheServiceLoseNothingAndMixNothingUp)
{
    ASSERT_TRUE(Manager::updateServerDevice(device, 2));
    local("category\tHome");
    local("category\tGarden");
    local("project\tHouse\tHome");
    ASSERT_TRUE(sync()) << Manager::errorStatus();

    // An insert answered with one id too few, or a 0: status 2, and the next run sends the
    // tasks the answer left unlinked.
    const std::pair<FakeCloud::Fault, const char*> faults[] = {
        {FakeCloud::Fault::FewerIds, "Short"}, {FakeCloud::Fault::ZeroId, "Zero"}};
    for (const auto& [fault, prefix] : faults) {
        SCOPED_TRACE(prefix);
        local(QStringLiteral("tasks\t3\t%1\tHouse\tHome").arg(prefix));
        cloud().setFault("bv.tasks.insert", fault);
        EXPECT_FALSE(sync());
        EXPECT_EQ(Manager::errorStatus(), Manager::StatusConnection);
        cloud().setFault("bv.tasks.insert", FakeCloud::Fault::None);
        ASSERT_TRUE(sync()) << Manager::errorStatus();
        EXPECT_TRUE(BVTask::taskDescriptor()
                        .listUnsyncedIdsCreatedAfter(*broker, QDateTime(QDate(1, 1, 1), QTime()),
                                                     QDateTime::currentDateTimeUtc().addDays(1))
                        ->empty());
        const int64_t houseId = BVProject::loadProjectWithName(*broker, "House")->masterId();
        const QStringList names = cloudNames(2, houseId);
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(names.contains(QStringLiteral("%1%2").arg(prefix).arg(i)))
                << names.join(',').toStdString();
    }

    // Both sides rename both categories; the service's answer leaves one out: each category
    // keeps its own values or takes the service's for itself, never the other's.
    local("rename\tcategory\tHome\tHome2");
    local("rename\tcategory\tGarden\tGarden2");
    {
        auto other = phone();
        const auto ids = other->bvCategoriesListIdsWithMode(0);
        ASSERT_TRUE(ids);
        BVClient::IdList previous;
        auto categories = other->bvCategoriesListWithIds(*ids, &previous);
        ASSERT_TRUE(categories);
        for (auto& category : *categories)
            category->setName(category->name() + "3");
        ASSERT_TRUE(other->bvCategoriesUpdate(*categories));
    }
    cloud().setFault("bv.categories.list", FakeCloud::Fault::LeaveIdsOut);
    ASSERT_TRUE(sync()) << Manager::errorStatus();
    cloud().setFault("bv.categories.list", FakeCloud::Fault::None);
    const QStringList names = localDump().filter(QRegularExpression("^category\t(Home|Garden)"));
    ASSERT_EQ(names.size(), 2) << names.join('\n').toStdString();
    EXPECT_TRUE(names[0].startsWith("category\tGarden")) << names[0].toStdString();
    EXPECT_TRUE(names[1].startsWith("category\tHome")) << names[1].toStdString();
}

TEST_F(ClientSyncCloudTest, TheAccountCallsOfTheWizardAndThePreferences)
{
    // The wizard: a new account, then signing in to it.
    auto client = Manager::createCloudClientForServerDevice(nullptr);
    ASSERT_TRUE(client);
    BVError error(0);
    EXPECT_TRUE(Manager::createUserLogin(client.get(), "ben", "pw", "typo", "ben@example.org",
                                         &error)
                    .isNull());
    EXPECT_NE(error.code(), 0);
    const QString created
        = Manager::createUserLogin(client.get(), "ben", "pw", "pw", "ben@example.org", nullptr);
    ASSERT_FALSE(created.isEmpty());
    EXPECT_TRUE(Manager::verifyUserLogin(client.get(), "ben", "wrong").isNull());
    EXPECT_EQ(Manager::verifyUserLogin(client.get(), "ben", "pw"), created);

    // The preferences: the login and devices of the stored account; this computer appears after
    // its first run, can be made primary and deleted.
    ASSERT_TRUE(Manager::updateServerDevice(device, 2));
    ASSERT_TRUE(sync()) << Manager::errorStatus();
    client = Manager::createCloudClientForServerDevice(device);
    EXPECT_TRUE(Manager::getUserLoginForCloudClient(client.get()).isNull());
    EXPECT_FALSE(Manager::verifyTrustedToken(client.get(), created + "x"));
    ASSERT_TRUE(Manager::verifyTrustedToken(client.get(), token));
    EXPECT_EQ(Manager::getUserLoginForCloudClient(client.get()), kLogin);
    auto devices = Manager::listSyncedDevicesForCloudClient(client.get());
    ASSERT_TRUE(devices && devices->size() == 1);
    EXPECT_EQ(devices->front().name(), EXDevice::deviceName());
    EXPECT_TRUE(Manager::setSyncedDeviceToPrimary(client.get(), devices->front().masterId()));
    EXPECT_FALSE(Manager::setSyncedDeviceToPrimary(client.get(), 999999));
    EXPECT_TRUE(Manager::listSyncedDevicesForCloudClient(client.get())->front().isPrimary());
    EXPECT_TRUE(Manager::deleteSyncedDevice(client.get(), devices->front().masterId()));
    EXPECT_FALSE(Manager::deleteSyncedDevice(client.get(), devices->front().masterId()));
    devices = Manager::listSyncedDevicesForCloudClient(client.get());
    ASSERT_TRUE(devices);
    EXPECT_TRUE(devices->empty());

    // Without a client (the service's location refused) every call fails.
    EXPECT_TRUE(Manager::verifyUserLogin(nullptr, "ben", "pw").isNull());
    EXPECT_TRUE(Manager::createUserLogin(nullptr, "x", "p", "p", "x@y", nullptr).isNull());
    EXPECT_FALSE(Manager::verifyTrustedToken(nullptr, token));
    EXPECT_TRUE(Manager::getUserLoginForCloudClient(nullptr).isNull());
    EXPECT_FALSE(Manager::listSyncedDevicesForCloudClient(nullptr));
    EXPECT_FALSE(Manager::setSyncedDeviceToPrimary(nullptr, 1));
    EXPECT_FALSE(Manager::deleteSyncedDevice(nullptr, 1));
    qputenv("BRIVANTA_CLOUD_URL", "http://localhost:1");
    EXPECT_FALSE(Manager::createCloudClientForServerDevice(device));
}

TEST_F(ClientSyncCloudTest, TheBackgroundHandlerRunsAgainstTheCloud)
{
    ApplicationScope scope;
    auto& background = Manager::backgroundHandler();
    ASSERT_TRUE(Manager::updateServerDevice(device, 2));
    local("category\tZebra");
    auto watcher = std::make_shared<RecordingHandler>();
    background.startSyncingWithProgressHandler(watcher);
    ASSERT_TRUE(runEventLoopUntil(
        [&] { return scope.application.seen().contains("finish YES"); }, 60000))
        << scope.application.seen().join(',').toStdString() << Manager::errorStatus();
    background.waitForBackgroundTasks();
    EXPECT_EQ(scope.application.seen(), QStringList({"start YES", "finish YES"}));
    EXPECT_TRUE(cloudNames(0).contains("Zebra"));

    // A second start before the first run reported its end: one run.
    const size_t before = cloud().requests().size();
    background.startSyncingWithProgressHandler(watcher);
    background.startSyncingWithProgressHandler(nullptr);
    ASSERT_TRUE(runEventLoopUntil([&] { return scope.application.seen().size() == 4; }, 60000));
    // A second run would have been queued at its start and is waited for here.
    background.waitForBackgroundTasks();
    EXPECT_EQ(scope.application.seen().mid(2), QStringList({"start YES", "finish YES"}));
    EXPECT_EQ(methodsSince(before).count("bv.reflection.protocol_info"), 1);

    // A service location that is refused: no run, status 2, the handler hears the end.
    qputenv("BRIVANTA_CLOUD_URL", "http://localhost:1");
    watcher = std::make_shared<RecordingHandler>();
    background.startSyncingWithProgressHandler(watcher);
    EXPECT_EQ(watcher->seen(), QStringList({"stop NO"}));
    EXPECT_EQ(Manager::errorStatus(), Manager::StatusConnection);
    EXPECT_EQ(scope.application.seen().size(), 4);
}
