// NXLogWriteBuffer: the file layer. Log files are wrapped to gather writes; database files are
// wrapped only to learn when the connection publishes frames or lets go of the write lock; every
// other file is the default layer's own, opened in place.
#include "storage/NXLogWriteBuffer.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

constexpr const char* kName = "brivanta-log-buffer";

struct LogFile;

// A database file: the default layer's file follows the struct.
struct DatabaseFile {
    sqlite3_file base;
    sqlite3_file* real;
    LogFile* log; // the connection's open log, if any
};

// A log file: the default layer's file follows the struct. Bytes [start, start + length) are
// held in `buffer` and not yet written. `descriptor` is a second descriptor of the same file the
// held bytes are written through in one call (-1 when it could not be opened: they then go
// through the default layer, which writes at most kLowerWriteLimit bytes a call); `limit` is the
// most held at once.
struct LogFile {
    sqlite3_file base;
    sqlite3_file* real;
    DatabaseFile* database;
    char* buffer;
    int capacity;
    int limit;
    int length;
    int descriptor;
    bool commitFrame; // the last write was the header of a commit's last frame
    sqlite3_int64 start;
};

// The most SQLite's own Unix layer writes in one call: it cuts a longer write short and reports
// the disk full.
constexpr int kLowerWriteLimit = 128 * 1024 - 1;

sqlite3_vfs* lower(sqlite3_vfs* vfs)
{
    return static_cast<sqlite3_vfs*>(vfs->pAppData);
}

DatabaseFile* asDatabase(sqlite3_file* file)
{
    return reinterpret_cast<DatabaseFile*>(file);
}

LogFile* asLog(sqlite3_file* file)
{
    return reinterpret_cast<LogFile*>(file);
}

// Writes `length` bytes at `offset` through the log's own descriptor, answering as SQLite's Unix
// layer does: a full disk (or a short write with no error) is SQLITE_FULL, anything else an I/O
// error.
int writeAll(int descriptor, const char* data, sqlite3_int64 length, sqlite3_int64 offset)
{
    while (length > 0) {
        const ssize_t wrote = ::pwrite(descriptor, data, size_t(length), off_t(offset));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote < 0)
            return errno == ENOSPC || errno == EDQUOT ? SQLITE_FULL : SQLITE_IOERR_WRITE;
        if (wrote == 0)
            return SQLITE_FULL;
        data += wrote;
        length -= wrote;
        offset += wrote;
    }
    return SQLITE_OK;
}

// Writes the held bytes. When that fails they stay held, so the log's next sync tries again and
// fails in turn rather than confirming a commit whose frames are not in the file.
int flush(LogFile* log)
{
    if (log->length == 0)
        return SQLITE_OK;
    const int rc = log->descriptor >= 0
        ? writeAll(log->descriptor, log->buffer, log->length, log->start)
        : log->real->pMethods->xWrite(log->real, log->buffer, log->length, log->start);
    if (rc == SQLITE_OK)
        log->length = 0;
    return rc;
}

// Writes the held bytes as the log's write lock is given up, at the end of a write transaction.
// SQLite takes no answer from that, and the lock must go whatever happens: bytes that cannot be
// written then are dropped. They can only be of a transaction that has already failed (a
// commit's own write or sync reported the failure) or rolled back, frames no index entry
// will ever point at; kept, they would land over the next transaction's frames.
void flushOrDrop(LogFile* log)
{
    if (flush(log) != SQLITE_OK)
        log->length = 0;
}

// A descriptor of its own for the log `name`, above the standard ones (a stray write to what
// was standard error must never land in the log); -1 when there is none. It names the file
// SQLite has just opened: a log is opened under a shared lock on the database, and only a
// connection holding it exclusively deletes the log. The log takes no POSIX locks (they are on
// the database and its index), so closing this one drops none.
int openDescriptor(const char* name)
{
    if (!name)
        return -1;
    int descriptor = ::open(name, O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (descriptor >= 0 && descriptor <= STDERR_FILENO) {
        const int above = ::fcntl(descriptor, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        ::close(descriptor);
        descriptor = above;
    }
    return descriptor;
}

// ---- Log files ------------------------------------------------------------------------------

int logClose(sqlite3_file* file)
{
    LogFile* log = asLog(file);
    const int flushed = flush(log);
    log->length = 0;
    if (log->database && log->database->log == log)
        log->database->log = nullptr;
    std::free(log->buffer);
    log->buffer = nullptr;
    if (log->descriptor >= 0)
        ::close(log->descriptor);
    log->descriptor = -1;
    const int closed = log->real->pMethods->xClose(log->real);
    return flushed != SQLITE_OK ? flushed : closed;
}

int logRead(sqlite3_file* file, void* data, int amount, sqlite3_int64 offset)
{
    LogFile* log = asLog(file);
    if (const int rc = flush(log); rc != SQLITE_OK)
        return rc;
    return log->real->pMethods->xRead(log->real, data, amount, offset);
}

bool hold(LogFile* log, int size)
{
    if (size <= log->capacity)
        return true;
    int capacity = std::max(log->capacity, 16 * 1024);
    while (capacity < size)
        capacity *= 2;
    capacity = std::min(capacity, log->limit);
    if (capacity < size)
        return false;
    char* grown = static_cast<char*>(std::realloc(log->buffer, size_t(capacity)));
    if (!grown)
        return false;
    log->buffer = grown;
    log->capacity = capacity;
    return true;
}

// Holds a write, or writes it when it does not fit.
int holdWrite(LogFile* log, const void* data, int amount, sqlite3_int64 offset)
{
    const sqlite3_int64 end = log->start + log->length;
    // A frame written again inside the held bytes (SQLite rewrites a page changed twice in one
    // transaction in place), or one following them.
    if (log->length > 0 && offset >= log->start && offset <= end) {
        const sqlite3_int64 at = offset - log->start;
        if (hold(log, int(std::max<sqlite3_int64>(at + amount, log->length)))) {
            std::memcpy(log->buffer + at, data, size_t(amount));
            log->length = int(std::max<sqlite3_int64>(at + amount, log->length));
            return SQLITE_OK;
        }
    }
    if (const int rc = flush(log); rc != SQLITE_OK)
        return rc;
    if (!hold(log, amount))
        return log->real->pMethods->xWrite(log->real, data, amount, offset);
    std::memcpy(log->buffer, data, size_t(amount));
    log->start = offset;
    log->length = amount;
    return SQLITE_OK;
}

// The log's write lock among the shared index's locks.
constexpr int kWriteLock = 0;

// A frame's header is written alone, 24 bytes, then its page; a commit's last frame gives the
// database's size after the commit in bytes 4 to 7, others zero. Once that frame is whole it is
// written at once, so a failure reaches SQLite from the commit's own write, whether or not the
// connection syncs before it publishes the commit.
constexpr int kFrameHeaderSize = 24;

bool isCommitFrameHeader(const void* data, int amount)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    return amount == kFrameHeaderSize && (bytes[4] | bytes[5] | bytes[6] | bytes[7]) != 0;
}

int logWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset)
{
    LogFile* log = asLog(file);
    const bool endsCommit = log->commitFrame;
    log->commitFrame = isCommitFrameHeader(data, amount);
    if (const int rc = holdWrite(log, data, amount, offset); rc != SQLITE_OK)
        return rc;
    return endsCommit ? flush(log) : SQLITE_OK;
}

int logTruncate(sqlite3_file* file, sqlite3_int64 size)
{
    LogFile* log = asLog(file);
    if (const int rc = flush(log); rc != SQLITE_OK)
        return rc;
    return log->real->pMethods->xTruncate(log->real, size);
}

int logSync(sqlite3_file* file, int flags)
{
    LogFile* log = asLog(file);
    if (const int rc = flush(log); rc != SQLITE_OK)
        return rc;
    return log->real->pMethods->xSync(log->real, flags);
}

int logFileSize(sqlite3_file* file, sqlite3_int64* size)
{
    LogFile* log = asLog(file);
    if (const int rc = flush(log); rc != SQLITE_OK)
        return rc;
    return log->real->pMethods->xFileSize(log->real, size);
}

int logLock(sqlite3_file* file, int level)
{
    return asLog(file)->real->pMethods->xLock(asLog(file)->real, level);
}

int logUnlock(sqlite3_file* file, int level)
{
    LogFile* log = asLog(file);
    flush(log); // held on failure: the next read, sync or write reports it
    return log->real->pMethods->xUnlock(log->real, level);
}

int logCheckReservedLock(sqlite3_file* file, int* out)
{
    return asLog(file)->real->pMethods->xCheckReservedLock(asLog(file)->real, out);
}

int logFileControl(sqlite3_file* file, int op, void* arg)
{
    LogFile* log = asLog(file);
    if (const int rc = flush(log); rc != SQLITE_OK)
        return rc;
    return log->real->pMethods->xFileControl(log->real, op, arg);
}

int logSectorSize(sqlite3_file* file)
{
    return asLog(file)->real->pMethods->xSectorSize(asLog(file)->real);
}

int logDeviceCharacteristics(sqlite3_file* file)
{
    return asLog(file)->real->pMethods->xDeviceCharacteristics(asLog(file)->real);
}

// A log file has no shared memory or mapping of its own; these are never called on one, but the
// table must be complete for its version.
int logShmMap(sqlite3_file* file, int page, int size, int extend, void volatile** out)
{
    sqlite3_file* real = asLog(file)->real;
    return real->pMethods->xShmMap(real, page, size, extend, out);
}

int logShmLock(sqlite3_file* file, int offset, int n, int flags)
{
    sqlite3_file* real = asLog(file)->real;
    return real->pMethods->xShmLock(real, offset, n, flags);
}

void logShmBarrier(sqlite3_file* file)
{
    sqlite3_file* real = asLog(file)->real;
    real->pMethods->xShmBarrier(real);
}

int logShmUnmap(sqlite3_file* file, int deleteFlag)
{
    sqlite3_file* real = asLog(file)->real;
    return real->pMethods->xShmUnmap(real, deleteFlag);
}

int logFetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out)
{
    LogFile* log = asLog(file);
    *out = nullptr;
    if (const int rc = flush(log); rc != SQLITE_OK)
        return rc;
    return log->real->pMethods->xFetch(log->real, offset, amount, out);
}

int logUnfetch(sqlite3_file* file, sqlite3_int64 offset, void* page)
{
    sqlite3_file* real = asLog(file)->real;
    return real->pMethods->xUnfetch(real, offset, page);
}

const sqlite3_io_methods kLogMethods = {
    3,
    logClose,
    logRead,
    logWrite,
    logTruncate,
    logSync,
    logFileSize,
    logLock,
    logUnlock,
    logCheckReservedLock,
    logFileControl,
    logSectorSize,
    logDeviceCharacteristics,
    logShmMap,
    logShmLock,
    logShmBarrier,
    logShmUnmap,
    logFetch,
    logUnfetch,
};

// ---- Database files -------------------------------------------------------------------------

// Writes what the connection's log holds; the database file's calls below that publish frames or
// give up a lock come first through here. Kept held when that fails, so that the log's next
// read, sync or write reports it (a transaction that goes on must read its own frames back).
void flushLogOf(sqlite3_file* file)
{
    if (LogFile* log = asDatabase(file)->log)
        flush(log);
}

sqlite3_file* realOf(sqlite3_file* file)
{
    return asDatabase(file)->real;
}

int databaseClose(sqlite3_file* file)
{
    DatabaseFile* database = asDatabase(file);
    if (database->log) {
        flush(database->log);
        database->log->database = nullptr;
        database->log = nullptr;
    }
    return database->real->pMethods->xClose(database->real);
}

int databaseRead(sqlite3_file* file, void* data, int amount, sqlite3_int64 offset)
{
    return realOf(file)->pMethods->xRead(realOf(file), data, amount, offset);
}

int databaseWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset)
{
    return realOf(file)->pMethods->xWrite(realOf(file), data, amount, offset);
}

int databaseTruncate(sqlite3_file* file, sqlite3_int64 size)
{
    return realOf(file)->pMethods->xTruncate(realOf(file), size);
}

int databaseSync(sqlite3_file* file, int flags)
{
    return realOf(file)->pMethods->xSync(realOf(file), flags);
}

int databaseFileSize(sqlite3_file* file, sqlite3_int64* size)
{
    return realOf(file)->pMethods->xFileSize(realOf(file), size);
}

int databaseLock(sqlite3_file* file, int level)
{
    return realOf(file)->pMethods->xLock(realOf(file), level);
}

int databaseUnlock(sqlite3_file* file, int level)
{
    flushLogOf(file);
    return realOf(file)->pMethods->xUnlock(realOf(file), level);
}

int databaseCheckReservedLock(sqlite3_file* file, int* out)
{
    return realOf(file)->pMethods->xCheckReservedLock(realOf(file), out);
}

int databaseFileControl(sqlite3_file* file, int op, void* arg)
{
    return realOf(file)->pMethods->xFileControl(realOf(file), op, arg);
}

int databaseSectorSize(sqlite3_file* file)
{
    return realOf(file)->pMethods->xSectorSize(realOf(file));
}

int databaseDeviceCharacteristics(sqlite3_file* file)
{
    return realOf(file)->pMethods->xDeviceCharacteristics(realOf(file));
}

int databaseShmMap(sqlite3_file* file, int page, int size, int extend, void volatile** out)
{
    return realOf(file)->pMethods->xShmMap(realOf(file), page, size, extend, out);
}

int databaseShmLock(sqlite3_file* file, int offset, int n, int flags)
{
    // Giving up a lock (the log's write lock at the end of a commit or rollback above all): the
    // frames written under it land first.
    if (flags & SQLITE_SHM_UNLOCK) {
        LogFile* log = asDatabase(file)->log;
        if (log && offset == kWriteLock)
            flushOrDrop(log);
        else
            flushLogOf(file);
    }
    return realOf(file)->pMethods->xShmLock(realOf(file), offset, n, flags);
}

void databaseShmBarrier(sqlite3_file* file)
{
    // Comes before new frames are published in the shared index. (A commit's frames are written
    // once its last one is whole, so a write failing here has already failed that commit.)
    flushLogOf(file);
    realOf(file)->pMethods->xShmBarrier(realOf(file));
}

int databaseShmUnmap(sqlite3_file* file, int deleteFlag)
{
    return realOf(file)->pMethods->xShmUnmap(realOf(file), deleteFlag);
}

int databaseFetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out)
{
    return realOf(file)->pMethods->xFetch(realOf(file), offset, amount, out);
}

int databaseUnfetch(sqlite3_file* file, sqlite3_int64 offset, void* page)
{
    return realOf(file)->pMethods->xUnfetch(realOf(file), offset, page);
}

const sqlite3_io_methods kDatabaseMethods = {
    3,
    databaseClose,
    databaseRead,
    databaseWrite,
    databaseTruncate,
    databaseSync,
    databaseFileSize,
    databaseLock,
    databaseUnlock,
    databaseCheckReservedLock,
    databaseFileControl,
    databaseSectorSize,
    databaseDeviceCharacteristics,
    databaseShmMap,
    databaseShmLock,
    databaseShmBarrier,
    databaseShmUnmap,
    databaseFetch,
    databaseUnfetch,
};

// ---- The layer ------------------------------------------------------------------------------

// Room for either wrapper followed by the default layer's file, aligned for it.
constexpr int headerSize()
{
    constexpr size_t size = std::max(sizeof(LogFile), sizeof(DatabaseFile));
    return int((size + 15) / 16 * 16);
}

int layerOpen(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    sqlite3_vfs* under = lower(vfs);
    const bool isLog = (flags & SQLITE_OPEN_WAL) != 0;
    const bool isDatabase = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    if (!isLog && !isDatabase)
        return under->xOpen(under, name, file, flags, outFlags);
    sqlite3_file* real
        = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + headerSize());
    const int rc = under->xOpen(under, name, real, flags, outFlags);
    if (isDatabase) {
        DatabaseFile* database = asDatabase(file);
        database->real = real;
        database->log = nullptr;
        database->base.pMethods = real->pMethods ? &kDatabaseMethods : nullptr;
        return rc;
    }
    LogFile* log = asLog(file);
    log->real = real;
    log->buffer = nullptr;
    log->capacity = 0;
    log->limit = kLowerWriteLimit;
    log->length = 0;
    log->descriptor = -1;
    log->commitFrame = false;
    log->start = 0;
    log->database = nullptr;
    log->base.pMethods = real->pMethods ? &kLogMethods : nullptr;
    if (rc == SQLITE_OK) {
        log->descriptor = openDescriptor(name);
        if (log->descriptor >= 0)
            log->limit = NXLogWriteBuffer::kCapacity;
        sqlite3_file* owner = sqlite3_database_file_object(name);
        if (owner && owner->pMethods == &kDatabaseMethods) {
            log->database = asDatabase(owner);
            log->database->log = log;
        }
    }
    return rc;
}

int layerDelete(sqlite3_vfs* vfs, const char* name, int syncDir)
{
    return lower(vfs)->xDelete(lower(vfs), name, syncDir);
}

int layerAccess(sqlite3_vfs* vfs, const char* name, int flags, int* out)
{
    return lower(vfs)->xAccess(lower(vfs), name, flags, out);
}

int fullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out)
{
    return lower(vfs)->xFullPathname(lower(vfs), name, size, out);
}

void* dlOpen(sqlite3_vfs* vfs, const char* name)
{
    return lower(vfs)->xDlOpen(lower(vfs), name);
}

void dlError(sqlite3_vfs* vfs, int size, char* out)
{
    lower(vfs)->xDlError(lower(vfs), size, out);
}

void (*dlSym(sqlite3_vfs* vfs, void* handle, const char* symbol))(void)
{
    return lower(vfs)->xDlSym(lower(vfs), handle, symbol);
}

void dlClose(sqlite3_vfs* vfs, void* handle)
{
    lower(vfs)->xDlClose(lower(vfs), handle);
}

int randomness(sqlite3_vfs* vfs, int size, char* out)
{
    return lower(vfs)->xRandomness(lower(vfs), size, out);
}

int layerSleep(sqlite3_vfs* vfs, int microseconds)
{
    return lower(vfs)->xSleep(lower(vfs), microseconds);
}

int currentTime(sqlite3_vfs* vfs, double* out)
{
    return lower(vfs)->xCurrentTime(lower(vfs), out);
}

int lastError(sqlite3_vfs* vfs, int size, char* out)
{
    return lower(vfs)->xGetLastError ? lower(vfs)->xGetLastError(lower(vfs), size, out) : 0;
}

int currentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* out)
{
    if (lower(vfs)->iVersion >= 2 && lower(vfs)->xCurrentTimeInt64)
        return lower(vfs)->xCurrentTimeInt64(lower(vfs), out);
    double days = 0;
    const int rc = lower(vfs)->xCurrentTime(lower(vfs), &days);
    *out = sqlite3_int64(days * 86400000.0);
    return rc;
}

sqlite3_vfs* makeLayer()
{
    sqlite3_vfs* under = sqlite3_vfs_find(nullptr);
    if (!under || under->iVersion < 1)
        return nullptr;
    static sqlite3_vfs layer;
    layer.iVersion = 2;
    layer.szOsFile = headerSize() + under->szOsFile;
    layer.mxPathname = under->mxPathname;
    layer.zName = kName;
    layer.pAppData = under;
    layer.xOpen = layerOpen;
    layer.xDelete = layerDelete;
    layer.xAccess = layerAccess;
    layer.xFullPathname = fullPathname;
    layer.xDlOpen = dlOpen;
    layer.xDlError = dlError;
    layer.xDlSym = dlSym;
    layer.xDlClose = dlClose;
    layer.xRandomness = randomness;
    layer.xSleep = layerSleep;
    layer.xCurrentTime = currentTime;
    layer.xGetLastError = lastError;
    layer.xCurrentTimeInt64 = currentTimeInt64;
    return &layer;
}

} // namespace

const char* NXLogWriteBuffer::vfsName()
{
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    // Re-made known after a library restart (the session factory restarts it when no connection
    // is open), which may forget it.
    if (sqlite3_vfs_find(kName))
        return kName;
    static sqlite3_vfs* layer = makeLayer();
    if (!layer || sqlite3_vfs_register(layer, 0) != SQLITE_OK)
        return nullptr;
    return kName;
}
