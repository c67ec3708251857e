// Fuzz target of the sync domain: the input is a method name, a query string and a body (one line
// each, the body the rest), answered in a signed-on session with a run on a small database. Any
// input must be answered or refused without fault, and the run's state must stay consistent.
#include "core/Log.h"
#include "model/BVCategory.h"
#include "model/BVObjectManager.h"
#include "model/BVProject.h"
#include "model/BVSchemaManager.h"
#include "model/BVTask.h"
#include "rest/EXRESTRequest.h"
#include "rest/EXRESTResponse.h"
#include "storage/EXBroker.h"
#include "storage/EXPersistenceManager.h"
#include "storage/EXSyncedDevice.h"
#include "syncserver/BVBrivantaSession.h"
#include "syncserver/BVBrivantaSyncServiceDomain.h"
#include "syncserver/BVServerSyncManager.h"
#include "values/NXEnvironment.h"

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

// Lives as long as the process, so what one input changes in the database or the session is still
// there for the next. A finding may therefore need the inputs before it to replay.
struct World {
    QTemporaryDir home;
    std::shared_ptr<BVBrivantaSession> session;
    BVBrivantaSyncServiceDomain domain;
};

World* world = nullptr;

// Needs the open schema and the stored device from LLVMFuzzerInitialize. Makes a fresh session,
// settles the protocol version, signs the device on and starts a run, in that order.
void signOnAndBeginRun()
{
    auto broker = BVSchemaManager::schemaBroker();
    // Looked up separately so that the check below can tell that the sign-on found the stored
    // device and not another one.
    const int64_t id = EXSyncedDevice::deviceIdForName(*broker, QStringLiteral("Phone"), 1);
    world->session = std::make_shared<BVBrivantaSession>(1, QStringLiteral("JSESSIONID=1"));
    BVServerSyncManager::negotiateProtocolVersion(*world->session, 3);
    // Name, code and token have to equal those given to the device in LLVMFuzzerInitialize, or the
    // sign-on does not match it.
    world->session->setClientDevice(BVServerSyncManager::signOnTrustedClientNamed(
        *world->session, QStringLiteral("Phone"), 4321, QStringLiteral("ABCDEFGHIJKLMNOP")));
    // The run is started last in this chain, so it begins only once the right device is signed on.
    if (!world->session->clientDevice() || world->session->clientDevice()->oid() != id
        || !BVServerSyncManager::beginSyncing(*world->session, QDateTime()))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    platform::setLogSink([](const QString&) {});
    world = new World;
    // Set before the base folder and schema path are asked for, so that the database is looked for
    // under the temporary home and not the user's own.
    qputenv("HOME", QFile::encodeName(world->home.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(world->home.path() + "/data"));
    NXEnvironment::setDesktop(true);
    int32_t folder = BVSchemaManager::standardBaseFolder();
    const QString path = BVSchemaManager::schemaPathUsingBaseFolder(folder);
    if (!BVSchemaManager::openSchema(path, folder))
        std::abort();
    auto broker = BVSchemaManager::schemaBroker();
    BVServerSyncManager::setDeviceBroker(broker);
    EXSyncedDevice device;
    device.setName(QStringLiteral("Phone"));
    device.setMode(1);
    device.setType(1);
    device.setAuthorizationCode(4321);
    device.setTrustedToken(QStringLiteral("ABCDEFGHIJKLMNOP"));
    auto task = std::make_shared<BVTask>();
    task->setName(QStringLiteral("Paint the fence"));
    // Both references are looked up in the new database, so the task points at a project and a
    // category by their real ids.
    task->setProjectRef(BVProject::lookUpMiscellaneousIdWithBroker(*broker));
    task->setCategoryRef(BVCategory::lookUpToDosIdWithBroker(*broker));
    if (!broker->persistObject(device) || !task->makePersistentAfterTaskWithId(*broker, -1))
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A run stays open from one input to the next; an input that ends it makes the next one sign
    // on again.
    if (!BVServerSyncManager::isSyncInProgress())
        signOnAndBeginRun();
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    // For "changes\na=1\nxyz" the breaks are at 7 and 11: the method is "changes", the query the 3
    // characters from 8, the body starts at 12. Without a break the whole input is the method.
    const qsizetype first = input.indexOf('\n');
    const qsizetype second = first < 0 ? -1 : input.indexOf('\n', first + 1);
    const QString method = QString::fromUtf8(first < 0 ? input : input.left(first));
    const QString query = first < 0
        ? QString()
        : QString::fromUtf8(second < 0 ? input.mid(first + 1)
                                       : input.mid(first + 1, second - first - 1));
    EXRESTRequest request(QStringLiteral("sync.") + method);
    request.setQueryArguments(query);
    if (second >= 0)
        request.appendData(input.mid(second + 1));
    const auto response = world->domain.processMethod(method, request, *world->session);
    // A run in progress always has its broker and device.
    if (BVServerSyncManager::isSyncInProgress()
        && (!BVServerSyncManager::syncingBroker() || !BVServerSyncManager::clientDevice()))
        std::abort();
    // No response and an empty one are both accepted; any other data has to parse as a reply.
    if (response && !response->data().isEmpty() && !response->parseData())
        std::abort();
    return 0;
}
