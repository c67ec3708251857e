// BVSchemaManager: the database's place, its opening, upgrade and closing, the built-in objects
// and the wipe.
#include "model/BVSchemaManager.h"

#include "core/Log.h"
#include "core/PrivateFiles.h"
#include "core/QtHandOff.h"
#include "model/BVCategory.h"
#include "model/BVObjectManager.h"
#include "model/BVPreferences.h"
#include "model/BVProject.h"
#include "model/BVRepository.h"
#include "model/BVTask.h"
#include "model/BVTaskDescriptor.h"
#include "storage/EXBroker.h"
#include "storage/EXDeletedSyncedObject.h"
#include "storage/EXPersistenceManager.h"
#include "storage/EXReadScope.h"
#include "storage/EXStatement.h"
#include "storage/EXSyncedDevice.h"
#include "storage/NXSessionFactory.h"
#include "values/BVLocalizable.h"
#include "values/NXEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThread>

#include <cerrno>
#include <cstdio>
#include <optional>

namespace {

const QString kFileName = QStringLiteral("brivanta.sql");

struct State {
    std::shared_ptr<EXBroker> schemaBroker;
    std::shared_ptr<BVRepository> repository;
    BVSchemaManager::SyncHooks hooks;
};

State& state()
{
    static State instance;
    return instance;
}

void handDeviceBroker(std::shared_ptr<EXBroker> broker)
{
    if (state().hooks.setDeviceBroker)
        state().hooks.setDeviceBroker(std::move(broker));
}

// The descriptors in the order tables are created and upgraded; registered once per process.
void registerDescriptors()
{
    const EXPersistentObjectDescriptor* descriptors[] = {
        &EXSyncedDevice::syncedDeviceDescriptor(),
        &EXDeletedSyncedObject::deletedSyncedObjectDescriptor(),
        &BVRepository::repositoryDescriptor(),
        &BVCategory::categoryDescriptor(),
        &BVProject::projectDescriptor(),
        &BVTask::taskDescriptor(),
    };
    for (const auto* descriptor : descriptors)
        if (!EXPersistenceManager::objectDescriptorForName(descriptor->name()))
            EXPersistenceManager::addObjectDescriptor(*descriptor);
}

// The schema, user and device brokers on the main session, handed to their users.
void createBrokers()
{
    State& s = state();
    s.schemaBroker = EXPersistenceManager::createBroker();
    EXPersistenceManager::setSchemaBroker(s.schemaBroker);
    handDeviceBroker(EXPersistenceManager::createBroker());
    BVObjectManager::setUserBroker(EXPersistenceManager::createBroker());
}

// Runs `steps` in one transaction of `broker`; false (rolled back) when a step or the commit
// fails.
template <typename Steps>
bool inTransaction(EXBroker& broker, Steps&& steps)
{
    if (!broker.beginTransaction())
        return false;
    if (!steps()) {
        broker.rollbackTransaction();
        return false;
    }
    return broker.commitTransaction();
}

// Moves `from` to `to`: a rename, or, across file systems, a copy followed by removing the
// original. False (both left in place) when the file cannot be moved.
bool moveFile(const QString& from, const QString& to)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    if (errno != EXDEV)
        return false;
    if (!QFile::copy(from, to)) {
        QFile::remove(to);
        return false;
    }
    QFile::remove(from);
    return true;
}

// Brings a stored schema to the current version; the upgrade and the new version are written in
// one transaction, so a failure leaves the file as it was (stored version included) for the next
// start. False when any step fails or the new version could not be stored.
// Indexes added after a database was made at the current version: creating one is a single
// pass over the table, once; a failure (a read-only file) only leaves the lists slower. Indexes
// since retired are dropped, or every write would still pay for them.
void convergeTaskIndexes(EXBroker& broker)
{
    // SQLite takes "IF EXISTS" and "IF NOT EXISTS" statements for writes even where they change
    // nothing, a write lock and a commit each at every start: the database's indexes are read
    // once, and only the statements that change something run. Unread, all run.
    std::optional<QSet<QString>> present;
    if (auto names = broker.createStatement(); names->prepareAndExecute(
            QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index'"))) {
        present.emplace();
        while (names->nextResult())
            present->insert(names->readString());
    }
    for (const QString& name : BVTaskDescriptor::retiredCompositeIndexNames())
        if (!present || present->contains(name))
            broker.createStatement()->prepareAndExecute(QStringLiteral("DROP INDEX IF EXISTS ")
                                                        + name);
    for (const auto& [name, statement] : BVTaskDescriptor::namedCompositeIndexStatements())
        if (!present || !present->contains(name))
            broker.createStatement()->prepareAndExecute(statement);
}

bool upgradeSchema(EXBroker& broker)
{
    const int64_t stored = BVRepository::schemaVersionWithBroker(broker);
    if (stored >= BVRepository::applicationSchemaVersion())
        return true;
    if (!broker.beginTransaction()) {
        platform::log(QStringLiteral("ERROR: Could not update schema version."));
        return false;
    }
    if (!EXPersistenceManager::upgradeSchemaFromVersion(stored)) {
        broker.rollbackTransaction();
        platform::log(QStringLiteral("ERROR: Could not upgrade database schema."));
        return false;
    }
    auto repository = BVRepository::lookUpWithBroker(broker);
    if (!repository)
        repository = std::make_shared<BVRepository>();
    repository->setSchemaVersion(BVRepository::applicationSchemaVersion());
    const bool written = repository->oid() > 0 ? broker.saveObject(*repository)
                                               : broker.persistObject(*repository);
    if (!written) {
        broker.rollbackTransaction();
        platform::log(QStringLiteral("ERROR: Could not update schema version."));
        return false;
    }
    if (!broker.commitTransaction()) {
        platform::log(QStringLiteral("ERROR: Could not update schema version."));
        return false;
    }
    return true;
}

// The number of tables in the open database, or -1 when it cannot be read. SQLite opens files
// lazily: a directory or an unreadable file only fails at the first read, which also rolls back
// the journal a killed write left behind.
int64_t countTables(NXSessionFactory& factory)
{
    EXStatement probe(factory.mainSession()->connection());
    if (probe.prepareAndExecute(
            QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table'"))
        && probe.nextResult())
        return probe.readInteger();
    platform::logf("ERROR: Could not open database at location '%s'",
                   qUtf8Printable(factory.databasePath()));
    factory.closeDatabase();
    NXSessionFactory::removeInstance();
    return -1;
}

// Creates the default categories in their order, logging each failure and going on; true when
// every one was created.
bool createAllDefaultCategories(EXBroker& broker)
{
    const struct {
        const char* key;
        int64_t indicator;
        const char* failure;
    } defaults[] = {
        {"Calls", 2, "ERROR: Could not create default category 'Calls'"},
        {"Emails", 3, "ERROR: Could not create default category 'Emails'"},
        {"Computer", 9, "ERROR: Could not create default category 'Computer'"},
        {"Office", 11, "ERROR: Could not create default category 'Office'"},
        {"Home", 10, "ERROR: Could not create default category 'Home'"},
        {"Errands", 8, "ERROR: Could not create default category 'Errands'"},
        {"Agendas", 7, "ERROR: Could not create default category 'Agendas'"},
        {"ReadReview", 12, "ERROR: Could not create default category 'Read/Review'"},
        {"IssuesProblems", 5, "ERROR: Could not create default category 'Issues'"},
        {"Questions", 4, "ERROR: Could not create default category 'Questions'"},
        {"Ideas", 6, "ERROR: Could not create default category 'Ideas'"},
    };
    bool all = true;
    for (const auto& category : defaults)
        if (!BVSchemaManager::createCategoryWithBroker(
                broker, 2, BVLocalizable::localizableName(QLatin1String(category.key)),
                category.indicator)) {
            platform::log(QString::fromLatin1(category.failure));
            all = false;
        }
    return all;
}

// Makes a new database whole or not at all: schema, repository row, built-in objects and
// default categories in one transaction, so that a start killed midway leaves a file without
// tables, which the next start takes for a new one.
bool createNewDatabase(EXBroker& broker)
{
    return inTransaction(broker, [&] {
        return EXPersistenceManager::createSchema() && BVSchemaManager::createRepository()
            && BVSchemaManager::createRequiredObjectsWithBroker(broker)
            && BVCategory::lookUpWaitingForIdWithBroker(broker) > 0
            && BVCategory::lookUpToDosIdWithBroker(broker) > 0
            && createAllDefaultCategories(broker);
    });
}

} // namespace

void BVSchemaManager::setSyncHooks(SyncHooks hooks)
{
    state().hooks = std::move(hooks);
}

void BVSchemaManager::resetForTesting()
{
    state() = State();
}

QString BVSchemaManager::schemaPathUsingBaseFolder(int32_t& baseFolder)
{
    if (!NXEnvironment::isDesktop()) {
        baseFolder = 0;
        return kFileName;
    }
    QString folder = NXSessionFactory::pathForBaseFolder(baseFolder);
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    const QString subFolder = baseFolder == standardBaseFolder()
        ? standardSchemaPath()
        : BVPreferences::databasePathForRepositoryLocation();
    // The standard folder is ours alone; a configured one may be shared with other files.
    if (baseFolder == standardBaseFolder())
        platform::makePrivateFolder(folder + subFolder);
    else
        QDir().mkpath(folder + subFolder);
    QString path = subFolder;
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path + kFileName;
}

void BVSchemaManager::migrateDatabaseToStandardLocation()
{
    int32_t standardFolder = standardBaseFolder();
    const QString standardPath = schemaPathUsingBaseFolder(standardFolder);
    const QString standard = NXSessionFactory::databasePathForFileName(standardPath, standardFolder);
    if (QFileInfo::exists(standard))
        return;
    int32_t legacyFolder = int32_t(BVPreferences::baseFolderForRepositoryLocation());
    const QString legacyPath = schemaPathUsingBaseFolder(legacyFolder);
    const QString legacy = NXSessionFactory::databasePathForFileName(legacyPath, legacyFolder);
    const QFileInfo legacyInfo(legacy);
    if (!legacyInfo.exists() || !legacyInfo.isFile())
        return;
    platform::log(
        QStringLiteral("INFO: Database file found at configured legacy location - migrating..."));
    // A journal or log at the standard place without its database belongs to nothing: taken for
    // the moved file's, it would be played into it.
    const QString sideFiles[] = {QStringLiteral("-journal"), QStringLiteral("-wal"),
                                 QStringLiteral("-shm")};
    for (const QString& suffix : sideFiles)
        QFile::remove(standard + suffix);
    if (!moveFile(legacy, standard)) {
        platform::log(
            QStringLiteral("ERROR: Could not move legacy database file to new standard location."));
        return;
    }
    // A rollback journal left by an interrupted write, or a write-ahead log holding commits not
    // yet copied into the file, belongs to it and travels with it. The log's shared-memory index
    // is made anew from the log.
    for (const QString& suffix : sideFiles) {
        if (suffix == QStringLiteral("-shm"))
            QFile::remove(legacy + suffix);
        else if (QFileInfo(legacy + suffix).isFile())
            moveFile(legacy + suffix, standard + suffix);
    }
    platform::log(
        QStringLiteral("INFO: Legady database file successfully moved to new standard location."));
}

bool BVSchemaManager::openSchema(const QString& path, int32_t baseFolder)
{
    EXPersistenceManager::setSchemaPrefix(QStringLiteral("bv_"));
    registerDescriptors();
    EXPersistenceManager::setCacheSize(0);
    NXSessionFactory::createInstance(path, baseFolder);
    NXSessionFactory* factory = NXSessionFactory::instance();

    const bool exists = factory->databaseExits();
    if (!(exists ? factory->openDatabase() : factory->createAndOpenDatabase()))
        return false;
    const int64_t tables = countTables(*factory);
    if (tables < 0)
        return false;
    createBrokers();
    EXBroker& broker = *state().schemaBroker;
    if (tables > 0) {
        bool upgraded = false;
        {
            // The checks read in one read transaction, not a lock and a look at the log per
            // statement; a change they make commits on its own. Ended before a close.
            const EXReadScope reads(broker);
            upgraded = upgradeSchema(broker);
            if (upgraded) {
                convergeTaskIndexes(broker);
                createRepository();
                createRequiredObjects();
            }
        }
        if (!upgraded) {
            closeSchema();
            return false;
        }
    } else if (!createNewDatabase(broker)) {
        // A file without tables (new, 0 bytes, or left by a first start that was killed) is
        // made anew; when that fails it stays without tables for the next start.
        platform::log(QStringLiteral("ERROR: Could not create database schema."));
        closeSchema();
        return false;
    }
    platform::log(QStringLiteral("INFO: Database was opened successfully"));
    return true;
}

void BVSchemaManager::closeSchema()
{
    BVObjectManager::setUserBroker(nullptr);
    handDeviceBroker(nullptr);
    EXPersistenceManager::setSchemaBroker(nullptr);
    // The schema broker shares the main session; it goes with the database.
    state().schemaBroker.reset();
    if (NXSessionFactory* factory = NXSessionFactory::instance())
        factory->closeDatabase();
    NXSessionFactory::removeInstance();
}

void BVSchemaManager::closeSchemaInMainThreadWaiting()
{
    auto* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        closeSchema();
    else
        QMetaObject::invokeMethod(app, [] { closeSchema(); }, Qt::BlockingQueuedConnection);
}

std::shared_ptr<EXBroker> BVSchemaManager::schemaBroker()
{
    return state().schemaBroker;
}

std::shared_ptr<BVRepository> BVSchemaManager::repository()
{
    State& s = state();
    if (!s.repository && s.schemaBroker)
        s.repository = BVRepository::lookUpWithBroker(*s.schemaBroker);
    return s.repository;
}

bool BVSchemaManager::saveRepository()
{
    auto repository = BVSchemaManager::repository();
    auto broker = schemaBroker();
    return repository && broker
        && inTransaction(*broker, [&] { return broker->saveObject(*repository); });
}

bool BVSchemaManager::createRepository()
{
    State& s = state();
    if (!s.schemaBroker)
        return false;
    s.repository = BVRepository::lookUpWithBroker(*s.schemaBroker);
    if (s.repository)
        return true;
    s.repository = std::make_shared<BVRepository>();
    return inTransaction(*s.schemaBroker,
                         [&] { return s.schemaBroker->persistObject(*s.repository); });
}

bool BVSchemaManager::createRequiredObjects()
{
    auto broker = schemaBroker();
    return broker && createRequiredObjectsWithBroker(*broker);
}

bool BVSchemaManager::createRequiredObjectsWithBroker(EXBroker& broker)
{
    if (BVCategory::lookUpWaitingForIdWithBroker(broker) == 0
        && !createCategoryWithBroker(broker, 0, BVLocalizable::localizableName("WaitingFor"), 0))
        platform::log(QStringLiteral("ERROR: Could not create required category 'Waiting For'"));
    if (BVCategory::lookUpToDosIdWithBroker(broker) == 0
        && !createCategoryWithBroker(broker, 1, BVLocalizable::localizableName("ToDos"), 1))
        platform::log(QStringLiteral("ERROR: Could not create required category 'To Dos'"));

    const int64_t miscellaneousId = BVProject::lookUpMiscellaneousIdWithBroker(broker);
    if (miscellaneousId <= 0) {
        auto project = BVProject::newMiscellaneousProject();
        if (!inTransaction(broker, [&] { return broker.persistObject(*project); })) {
            platform::log(QStringLiteral("ERROR: Could not create required project 'Miscellaneous'"));
            return false;
        }
        return true;
    }
    auto project = BVProject::loadProject(broker, miscellaneousId);
    if (!project)
        return false;
    if (project->status() != BVProject::StatusActive) {
        project->setStatus(BVProject::StatusActive);
        inTransaction(broker, [&] { return broker.saveObject(*project); });
    }
    return true;
}

bool BVSchemaManager::createDefaultCategories()
{
    auto broker = schemaBroker();
    return !broker || createDefaultCategoriesWithBroker(*broker);
}

bool BVSchemaManager::createDefaultCategoriesWithBroker(EXBroker& broker)
{
    createAllDefaultCategories(broker);
    return true;
}

bool BVSchemaManager::createCategoryWithBroker(EXBroker& broker, int64_t type, const QString& name,
                                               int64_t indicator)
{
    auto category = BVCategory::newCategoryWithType(type, name, indicator);
    return inTransaction(broker, [&] { return broker.persistObject(*category); });
}

bool BVSchemaManager::clearRepositoryDataWithBroker(EXBroker& broker, bool createDefaultCategories)
{
    EXPersistenceManager::setAutoSynchronizeRepository(false);
    if (!BVRepository::clearApplicationDataWithBroker(broker))
        return false;
    if (!createRequiredObjectsWithBroker(broker))
        return false;
    if (createDefaultCategories)
        createDefaultCategoriesWithBroker(broker);
    // Clears on the main thread, whichever thread wipes.
    BVObjectManager::clearAllCaches();
    if (state().hooks.autoSyncingEnabledAndConfigured
        && state().hooks.autoSyncingEnabledAndConfigured())
        EXPersistenceManager::setAutoSynchronizeRepository(true);
    if (const std::function<void()> cleared = state().hooks.repositoryDidClear)
        platform::runOnMainThread(cleared);
    return true;
}

bool BVSchemaManager::clearRepositoryDataAndCreateDefaultCategories(bool createDefaultCategories)
{
    auto broker = schemaBroker();
    return broker && clearRepositoryDataWithBroker(*broker, createDefaultCategories);
}
