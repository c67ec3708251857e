// The sync server's work for one client call at 100,000 tasks: listing what changed since the
// last sync, handing out and taking in batches of 100 tasks (a client's batch size), renumbering
// a project's main order, and a whole call through the sync domain's XML.
#include "BenchRatio.h"
#include "TaskWorld.h"

#include "model/BVTask.h"
#include "rest/EXRESTRequest.h"
#include "rest/EXRESTResponse.h"
#include "storage/EXSyncedDevice.h"
#include "syncserver/BVBrivantaSession.h"
#include "syncserver/BVBrivantaSyncServiceDomain.h"
#include "syncserver/BVServerSyncManager.h"

#include <QThread>

namespace {

constexpr int kBatch = 100;

// Puts a server into the state of a client that has signed on and begun syncing, so the benchmarks
// can time single calls. The world is declared first because the constructor needs its broker
// throughout.
struct Server {
    Server() : world("bench-sync-server.sql")
    {
        // The descriptor is registered and its table created before the first device is stored.
        EXPersistenceManager::addObjectDescriptor(EXSyncedDevice::syncedDeviceDescriptor());
        EXPersistenceManager::createSchemaPart(EXSyncedDevice::syncedDeviceDescriptor());
        EXSyncedDevice device;
        device.setName(QStringLiteral("Phone"));
        device.setMode(1);
        device.setAuthorizationCode(1234);
        device.setTrustedToken(QStringLiteral("ABCDEFGHIJKLMNOP"));
        world.broker->persistObject(device);
        // The client last synced before the newest 1,000 tasks were changed.
        QThread::msleep(5);
        // The pauses on both sides keep this time apart from the writes before and after it.
        // Without them a change could fall in the same millisecond and make the number of changed
        // tasks uncertain.
        const QDateTime synced = QDateTime::currentDateTimeUtc();
        device.setSynced(synced);
        world.broker->saveObject(device);
        QThread::msleep(5);
        world.broker->beginTransaction();
        // Steps through ids 1, 101, 201 up to 99901, so 1,000 tasks spread over the whole table
        // are changed. An id that does not load is skipped.
        for (int64_t id = 1; id <= 100000; id += 100) {
            if (auto task = BVTask::loadTask(*world.broker, id)) {
                task->setMasterId(id);
                task->setName(task->name() + QStringLiteral(" (changed)"));
                world.broker->saveObject(*task);
            }
        }
        world.broker->commitTransaction();
        // The manager gets its broker before the session calls below, which run in the order of a
        // real client: agree on the version, sign on, begin syncing.
        BVServerSyncManager::setDeviceBroker(world.broker);
        session = std::make_shared<BVBrivantaSession>(1, QStringLiteral("JSESSIONID=1"));
        BVServerSyncManager::negotiateProtocolVersion(*session, 3);
        // Name, code and token repeat those stored in the device above; change them in both
        // places.
        session->setClientDevice(BVServerSyncManager::signOnTrustedClientNamed(
            *session, QStringLiteral("Phone"), 1234, QStringLiteral("ABCDEFGHIJKLMNOP")));
        // Without a begun sync the figures would mean nothing, so the program stops here.
        if (!BVServerSyncManager::beginSyncing(*session, QDateTime()))
            std::abort();
        for (int64_t id = 1; id <= kBatch; ++id)
            batchIds.push_back(id * 997 % 100000 + 1);
    }

    TaskWorld world;
    std::shared_ptr<BVBrivantaSession> session;
    BVBrivantaSyncServiceDomain domain;
    std::vector<int64_t> batchIds;
};

// Built on the first call, which each benchmark makes before its loop so that the setup is not
// timed. Those that ignore the result still need it, since the manager's functions are static and
// rely on what the constructor set up.
Server& server()
{
    static Server s;
    return s;
}

void BM_ListServerUpdatedTaskIds(benchmark::State& state)
{
    server();
    size_t count = 0;
    for (auto _ : state)
        count = BVServerSyncManager::listServerUpdatedTaskIds().size();
    state.counters["ids"] = double(count);
}
BENCHMARK(BM_ListServerUpdatedTaskIds)->Unit(benchmark::kMillisecond);

void BM_ListServerInsertedTaskIds(benchmark::State& state)
{
    server();
    for (auto _ : state)
        benchmark::DoNotOptimize(BVServerSyncManager::listServerInsertedTaskIds());
}
BENCHMARK(BM_ListServerInsertedTaskIds)->Unit(benchmark::kMillisecond);

void BM_SyncServerUpdatedTasks(benchmark::State& state)
{
    Server& s = server();
    for (auto _ : state)
        benchmark::DoNotOptimize(BVServerSyncManager::syncServerUpdatedTasksWithIds(s.batchIds));
}
BENCHMARK(BM_SyncServerUpdatedTasks)->Unit(benchmark::kMillisecond);

void BM_SyncClientInsertedTasks(benchmark::State& state)
{
    server();
    // Borrows the project of task 1, so the new tasks go into a project that is already in use.
    const int64_t project = BVTask::loadTask(*server().world.broker, 1)->projectRef();
    for (auto _ : state) {
        // New task objects are made for each round, outside the timing, so no round hands in
        // objects an earlier call has already worked on.
        state.PauseTiming();
        std::vector<std::shared_ptr<BVTask>> tasks;
        for (int i = 0; i < kBatch; ++i) {
            auto task = std::make_shared<BVTask>();
            task->setName(QStringLiteral("From the phone %1").arg(i));
            task->setProjectRef(project);
            // Every third task, 34 of the 100, gets category 99999 and the other 66 get 3, so the
            // batch mixes two references.
            task->setCategoryRef(i % 3 == 0 ? 99999 : 3);
            tasks.push_back(task);
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(BVServerSyncManager::syncClientInsertedTasks(tasks));
    }
}
BENCHMARK(BM_SyncClientInsertedTasks)->Unit(benchmark::kMillisecond);

void BM_NormalizeProjectSequence(benchmark::State& state)
{
    server();
    const int64_t project = BVTask::loadTask(*server().world.broker, 1)->projectRef();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            BVServerSyncManager::syncNormalizedServerTaskSequenceForProjectWithId(project));
}
BENCHMARK(BM_NormalizeProjectSequence)->Unit(benchmark::kMillisecond);

// A whole call as it arrives: the body parsed, the tasks loaded and written back as XML.
void BM_SyncServerUpdatedTasksCall(benchmark::State& state)
{
    // Uses the same ids as BM_SyncServerUpdatedTasks, so the difference between the two is the
    // cost of going through the domain. The request is built once, and no network is involved.
    Server& s = server();
    EXRESTRequest request(QStringLiteral("sync.syncServerUpdatedTasks"));
    request.appendArrayElementIntegerValues(QStringLiteral("taskIds"), s.batchIds);
    qsizetype bytes = 0;
    for (auto _ : state)
        bytes = s.domain.processMethod(QStringLiteral("syncServerUpdatedTasks"), request,
                                       *s.session)->data().size();
    // The size of the last reply only.
    state.counters["reply bytes"] = double(bytes);
}
BENCHMARK(BM_SyncServerUpdatedTasksCall)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Set before anything runs, so the log output of the setup is dropped as well as that of the
    // timed calls.
    platform::setLogSink([](const QString&) {});
    return runBenchmarksWithRatios(argc, argv, {});
}
