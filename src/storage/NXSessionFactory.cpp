#include "storage/NXSessionFactory.h"

#include "core/Log.h"
#include "core/PrivateFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
std::unique_ptr<NXSessionFactory> g_instance;
}

NXSessionFactory::NXSessionFactory(const QString& databaseFileName, int32_t baseFolder)
    : databaseFileName_(databaseFileName), baseFolder_(baseFolder)
{
}

void NXSessionFactory::createInstance(const QString& databaseFileName, int32_t baseFolder)
{
    g_instance = std::make_unique<NXSessionFactory>(databaseFileName, baseFolder);
}

NXSessionFactory* NXSessionFactory::instance()
{
    return g_instance.get();
}

void NXSessionFactory::removeInstance()
{
    g_instance.reset();
}

QString NXSessionFactory::pathForBaseFolder(int32_t baseFolder)
{
    switch (baseFolder) {
    case 0:
        return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    case 2:
    case 3:
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    default:
        return QDir::homePath();
    }
}

QString NXSessionFactory::databasePathForFileName(const QString& fileName, int32_t baseFolder)
{
    return QDir(pathForBaseFolder(baseFolder)).filePath(fileName);
}

QString NXSessionFactory::databasePath() const
{
    return databasePathForFileName(databaseFileName_, baseFolder_);
}

bool NXSessionFactory::databaseExits() const
{
    return QFileInfo::exists(databasePath());
}

std::shared_ptr<NXSession> NXSessionFactory::createSession() const
{
    // The database holds the tasks and the paired devices' tokens: the user's alone. SQLite makes
    // the journal with the database's mode, so a private database keeps its journal private.
    platform::makePrivateFile(databasePath(), true);
    platform::makePrivateFile(databasePath() + QStringLiteral("-journal"), false);
    sqlite3* connection = nullptr;
    const QByteArray path = databasePath().toUtf8();
    const int rc = sqlite3_open_v2(path.constData(), &connection,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        const QByteArray message =
            connection ? QByteArray(sqlite3_errmsg(connection)) : QByteArray(sqlite3_errstr(rc));
        sqlite3_close_v2(connection);
        platform::logf("ERROR: Failed to open database connection with message '%s'.",
                       message.constData());
        return nullptr;
    }
    // A journal made and deleted at every commit costs a file creation, a sync of the folder
    // and the allocation of every journaled page again; a sync's run commits once per hundred
    // objects. Kept, the journal is invalidated by zeroing and syncing its header, which is as
    // durable as deleting it, and what it keeps on disk is bounded.
    const QByteArray journal = "PRAGMA journal_mode = PERSIST; PRAGMA journal_size_limit = "
        + QByteArray::number(kJournalSizeLimit);
    if (sqlite3_exec(connection, journal.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        platform::logf("WARNING: Could not keep the database journal: %s",
                       sqlite3_errmsg(connection));
    return std::make_shared<NXSession>(connection);
}

std::shared_ptr<NXSession> NXSessionFactory::createBulkWriteSession() const
{
    auto session = createSession();
    if (!session)
        return nullptr;
    const QByteArray cache = "PRAGMA cache_size = -" + QByteArray::number(kBulkCacheKiB);
    if (sqlite3_exec(session->connection(), cache.constData(), nullptr, nullptr, nullptr)
        != SQLITE_OK)
        platform::logf("WARNING: Could not enlarge the page cache: %s",
                       sqlite3_errmsg(session->connection()));
    return session;
}

bool NXSessionFactory::createAndOpenDatabase()
{
    // Re-initialising the library under an open connection is undefined, so it is only done
    // while the process holds none.
    if (NXSession::openConnectionCount() == 0) {
        sqlite3_shutdown();
        sqlite3_initialize();
    }
    switch (sqlite3_threadsafe()) {
    case 0:
        platform::log(QStringLiteral("WARNING: Using non-multithreaded SQLite3 database library"));
        break;
    case 3:
        platform::log(QStringLiteral(
            "WARNING: Using mutex-locked SQLite3 database mode (sub-optimal performance)"));
        break;
    default:
        break;
    }
    platform::logf("INFO: Opening database at location '%s'", qUtf8Printable(databasePath()));
    mainSession_ = createSession();
    return mainSession_ != nullptr;
}

bool NXSessionFactory::openDatabase()
{
    return databaseExits() && createAndOpenDatabase();
}

bool NXSessionFactory::closeDatabase()
{
    if (!mainSession_)
        return false;
    mainSession_.reset();
    platform::log(QStringLiteral("INFO: Database closed."));
    return true;
}
