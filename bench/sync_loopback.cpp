// Whole client runs against the test peer program (a second database serving the Wi-Fi sync
// service on loopback): a first sync of 10,000 tasks in 200 projects and 20 categories from a
// full client to an empty server and the reverse, and an incremental run of 10 changes, 5 per
// side. Aims: under 5 s for each first sync, under 200 ms for the incremental run.
#include "SyncWorld.h"
#include "TestPeer.h"

#include "core/Log.h"
#include "model/BVSchemaManager.h"
#include "storage/EXPersistenceManager.h"
#include "storage/EXSyncedDevice.h"
#include "syncclient/BVBrivantaClient.h"
#include "syncclient/BVClientSyncManager.h"
#include "syncclient/EXRESTConnection.h"
#include "values/EXDevice.h"
#include "values/NXEnvironment.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

using Manager = BVClientSyncManager;
const QString kFill = QStringLiteral("fill\t20\t200\t10000");

// A client database in a home of its own and a paired peer with its own.
struct Pair {
    Pair()
    {
        qputenv("HOME", clientHome.path().toUtf8());
        qputenv("XDG_DATA_HOME", (clientHome.path() + "/.local/share").toUtf8());
        NXEnvironment::setDesktop(true);
        EXPersistenceManager::resetForTesting();
        BVObjectManager::resetForTesting();
        BVSchemaManager::resetForTesting();
        Manager::resetForTesting();
        int32_t folder = BVSchemaManager::standardBaseFolder();
        if (!BVSchemaManager::openSchema(BVSchemaManager::schemaPathUsingBaseFolder(folder),
                                         folder))
            std::abort();
        broker = BVSchemaManager::schemaBroker();
        Manager::setDeviceBroker(broker);
        if (!peer.start(QStringLiteral(BRIVANTA_SYNC_TEST_PEER), peerHome.path()))
            std::abort();
        BVBrivantaClient client(connection());
        client.negotiateProtocolVersion(3);
        const int64_t id = client.beginBindingForClientNamed(EXDevice::deviceName(), 3, false);
        const int64_t code = peer.takeCode();
        const QString token = client.commitBindingForClient(id, code);
        auto device = Manager::createServerDevice(Manager::kPeerDeviceType);
        if (!device || token.isEmpty())
            std::abort();
        device->setAuthorizationCode(code);
        Manager::updateServerDevice(device, token, QStringLiteral("Peer"));
    }
    ~Pair()
    {
        peer.stop();
        Manager::resetForTesting();
        broker.reset();
        BVSchemaManager::closeSchema();
    }
    std::shared_ptr<EXRESTConnection> connection()
    {
        return std::make_shared<EXRESTConnection>(QStringLiteral("127.0.0.1"), peer.port());
    }
    bool sync()
    {
        BVBrivantaClient client(connection());
        return Manager::syncRepositoryWithClient(&client, nullptr);
    }

    QTemporaryDir clientHome;
    QTemporaryDir peerHome;
    TestPeer peer;
    std::shared_ptr<EXBroker> broker;
};

void firstSync(benchmark::State& state, bool clientFull)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto pair = std::make_unique<Pair>();
        if (clientFull)
            syncworld::execute(*pair->broker, kFill);
        else
            pair->peer.command(kFill);
        state.ResumeTiming();
        if (!pair->sync())
            state.SkipWithError("the run failed");
        state.PauseTiming();
        pair.reset();
        state.ResumeTiming();
    }
}

void BM_FirstSyncFullClientToEmptyServer(benchmark::State& state)
{
    firstSync(state, true);
}
BENCHMARK(BM_FirstSyncFullClientToEmptyServer)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_FirstSyncFullServerToEmptyClient(benchmark::State& state)
{
    firstSync(state, false);
}
BENCHMARK(BM_FirstSyncFullServerToEmptyClient)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_IncrementalSyncOfTenChanges(benchmark::State& state)
{
    Pair pair;
    syncworld::execute(*pair.broker, kFill);
    if (!pair.sync())
        std::abort();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++round;
        for (int i = 0; i < 5; ++i) {
            syncworld::execute(*pair.broker,
                               QStringLiteral("note\ttask\tT%1\tclient %2").arg(i).arg(round));
            pair.peer.command(QStringLiteral("note\ttask\tT%1\tserver %2").arg(100 + i).arg(round));
        }
        state.ResumeTiming();
        if (!pair.sync())
            state.SkipWithError("the run failed");
    }
}
BENCHMARK(BM_IncrementalSyncOfTenChanges)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    platform::setLogSink([](const QString&) {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
