#include "storage/NXSessionFactory.h"

#include "core/Log.h"
#include "core/PrivateFiles.h"
#include "storage/NXLogWriteBuffer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <atomic>
#include <cstdlib>

namespace {
std::unique_ptr<NXSessionFactory> g_instance;

// Sync runs' sessions open now (see createBulkWriteSession).
std::atomic<int> g_bulkWriters{0};

// The memory of reservePageCache, never freed: SQLite may hold pages in it until the process
// ends.
void* g_pageCache = nullptr;

// Hands the reserved memory to SQLite, in slots of a page of SQLite's default size (the one the
// database keeps) and the cache's own header; larger pages go to the heap. Between the
// library's shutdown and its initialisation.
void configurePageCache()
{
    if (!g_pageCache)
        return;
    int header = 0;
    if (sqlite3_config(SQLITE_CONFIG_PCACHE_HDRSZ, &header) != SQLITE_OK)
        return;
    const int slot = (4096 + header + 7) & ~7;
    sqlite3_config(SQLITE_CONFIG_PAGECACHE, g_pageCache, slot,
                   int(NXSessionFactory::kPageCacheBytes / size_t(slot)));
}

// Copies the log back into the database once it holds `frames` pages or more, as SQLite's own
// automatic checkpoint does after a commit. A passive checkpoint: it waits for nobody.
int checkpointAt(sqlite3* connection, const char* database, int frames, int threshold)
{
    if (frames >= threshold)
        sqlite3_wal_checkpoint_v2(connection, database, SQLITE_CHECKPOINT_PASSIVE, nullptr,
                                  nullptr);
    return SQLITE_OK;
}

// Other sessions leave the log to a running sync's session: a checkpoint copies every page the
// log holds since the last one, and on the main thread that would be up to the sync's larger
// bound at once.
int ordinaryCommitted(void*, sqlite3* connection, const char* database, int frames)
{
    if (g_bulkWriters.load() > 0)
        return SQLITE_OK;
    return checkpointAt(connection, database, frames, NXSessionFactory::kCheckpointPages);
}

int bulkCommitted(void*, sqlite3* connection, const char* database, int frames)
{
    return checkpointAt(connection, database, frames, NXSessionFactory::kBulkCheckpointPages);
}

// Runs `sql` on `connection`; logs a warning saying what could not be done when it fails.
bool execute(sqlite3* connection, const QByteArray& sql, const char* what)
{
    if (sqlite3_exec(connection, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK)
        return true;
    platform::logf("WARNING: Could not %s: %s", what, sqlite3_errmsg(connection));
    return false;
}

// Sets the journal mode with `sql` and answers the mode the database is in after it, lower
// case ("wal", "persist", ...); empty when the statement fails (a file that is no database).
// While another connection converts the file, the statement is tried again for up to
// `busyMs`: SQLite answers "database is locked" at once, without waiting, to a connection that
// holds a read lock where waiting could deadlock.
QByteArray journalMode(sqlite3* connection, const char* sql, int busyMs = 0)
{
    QByteArray mode;
    const QDeadlineTimer deadline(busyMs);
    for (;;) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(connection, sql, -1, &statement, nullptr) == SQLITE_OK
            && sqlite3_step(statement) == SQLITE_ROW)
            mode = QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)))
                       .toLower();
        sqlite3_finalize(statement);
        if (!mode.isEmpty() || (sqlite3_errcode(connection) & 0xff) != SQLITE_BUSY
            || deadline.hasExpired())
            break;
        QThread::yieldCurrentThread();
    }
    if (mode.isEmpty())
        platform::logf("WARNING: Could not set the database journal: %s",
                       sqlite3_errmsg(connection));
    return mode;
}
} // namespace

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
    // its journal, log and shared-memory index with the database's mode, so a private database
    // keeps them private; ones left by an earlier release are tightened here.
    const QString database = databasePath();
    platform::makePrivateFile(database, true);
    for (const char* suffix : {"-journal", "-wal", "-shm"})
        platform::makePrivateFile(database + QLatin1String(suffix), false);
    sqlite3* connection = nullptr;
    const QByteArray path = database.toUtf8();
    const int rc = sqlite3_open_v2(path.constData(), &connection,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                   NXLogWriteBuffer::vfsName());
    if (rc != SQLITE_OK) {
        const QByteArray message =
            connection ? QByteArray(sqlite3_errmsg(connection)) : QByteArray(sqlite3_errstr(rc));
        sqlite3_close_v2(connection);
        platform::logf("ERROR: Failed to open database connection with message '%s'.",
                       message.constData());
        return nullptr;
    }
    // A commit appends its pages to the write-ahead log and syncs it once; a rollback journal
    // costs the original pages written and three syncs of the journal, the database's and the
    // folder's, at every commit, and a sync's run commits once per hundred objects. Readers keep
    // reading while a run writes. The mode is stored in the file: an older database converts at
    // its first open, and the last connection to close copies the log back and removes it.
    // Connections opening together contend for the file while one converts it or recovers its
    // log: a short wait, not "database is locked" and a fall back to the journal. Statements
    // keep their own retries, so the wait is only for this.
    sqlite3_busy_timeout(connection, kOpenBusyTimeoutMs);
    const QByteArray mode
        = journalMode(connection, "PRAGMA journal_mode = WAL", kOpenBusyTimeoutMs);
    sqlite3_busy_timeout(connection, 0);
    if (mode == "wal") {
        // Every commit is durable once it returns, as with the journal.
        execute(connection, "PRAGMA synchronous = FULL", "keep commits durable");
    } else {
        // Where the log's shared memory cannot be made (some network file systems), a kept
        // journal: invalidated by zeroing and syncing its header, as durable as deleting it.
        journalMode(connection, "PRAGMA journal_mode = PERSIST");
    }
    // What the log or journal keeps on disk after a large write is bounded.
    execute(connection, "PRAGMA journal_size_limit = " + QByteArray::number(kJournalSizeLimit),
            "bound the database journal");
    sqlite3_wal_hook(connection, ordinaryCommitted, nullptr);
    return std::make_shared<NXSession>(connection);
}

std::shared_ptr<NXSession> NXSessionFactory::createBulkWriteSession() const
{
    auto session = createSession();
    if (!session)
        return nullptr;
    execute(session->connection(), "PRAGMA cache_size = -" + QByteArray::number(kBulkCacheKiB),
            "enlarge the page cache");
    execute(session->connection(),
            "PRAGMA journal_size_limit = " + QByteArray::number(kBulkJournalSizeLimit),
            "keep the log between copies");
    sqlite3_wal_hook(session->connection(), bulkCommitted, nullptr);
    ++g_bulkWriters;
    session->setOnClose([] { --g_bulkWriters; });
    return session;
}

void NXSessionFactory::reservePageCache()
{
    // A page read into a cache otherwise lands in heap memory touched for the first time, one
    // fault for nearly every page: the start's reading threads, each with a heap of its own,
    // took some 300 for Today's first next tasks at 100,000 tasks, and in a virtual machine a
    // fault costs more than reading the page. Memory reserved this early comes from where the
    // process's heap can be faulted in ahead of use, and readings after the first reuse it.
    if (!g_pageCache)
        g_pageCache = std::malloc(kPageCacheBytes);
}

bool NXSessionFactory::createAndOpenDatabase()
{
    // Re-initialising the library under an open connection is undefined, so it is only done
    // while the process holds none.
    if (NXSession::openConnectionCount() == 0) {
        sqlite3_shutdown();
        // Nothing here reads SQLite's memory statistics, and keeping them takes a process-wide
        // lock around every allocation the library makes: a sync run makes millions.
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        configurePageCache();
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
