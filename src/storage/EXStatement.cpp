/*
 * Takes one SQLite statement through its cycle of compiling, binding, stepping, reading and
 * resetting. Binds and reads carry no index: each takes the next position from a counter, so
 * callers bind in the order of the parameters and read in the order of the columns. Parameters
 * count from 1 and start over on prepare or reset; columns count from 0 and start over with each
 * row handed out. The result of the latest step is kept, and execute(), nextResult() and
 * rowsEnded() all work from it. A failed prepare or step leaves its reason in lastError_.
 */
#include "storage/EXStatement.h"

#include "core/Log.h"
#include "storage/EXReadScope.h"
#include "storage/EXStorageError.h"

#include <cmath>
#include <thread>

namespace {

// Together with the pause below, a busy database is waited for at least 100 * 200 us = 20 ms
// before execute() gives up.
constexpr int kMaxBusyRetries = 100;
constexpr auto kBusyRetryPause = std::chrono::microseconds(200);
// Holds the closing quote of one element and the opening quote of the next, so encoding adds only
// the outermost pair.
const QString kStringArraySeparator = QStringLiteral("\", \"");

std::function<void(int)>& busyRetryHook()
{
    static std::function<void(int)> hook;
    return hook;
}

// Whether `sql` may write: anything but a query.
bool mayWrite(const QByteArray& sql)
{
    // Goes by the text because prepareSQL() asks before a compiled statement exists; the answer
    // only chooses between a read and a write error.
    const QByteArray head = sql.trimmed().left(6).toUpper();
    return !head.startsWith("SELECT") && !head.startsWith("WITH") && !head.startsWith("PRAGMA");
}

// Whether `statement` writes or begins a transaction (which SQLite counts as read-only).
bool writesOrBegins(sqlite3_stmt* statement)
{
    if (!sqlite3_stmt_readonly(statement))
        return true;
    // SQLite refuses BEGIN inside an open transaction, and a SAVEPOINT there would nest in it
    // instead of standing alone, so both must be recognised by their text. Leading blanks are
    // skipped and case is ignored.
    const char* sql = sqlite3_sql(statement);
    while (sql && (*sql == ' ' || *sql == '\n' || *sql == '\t'))
        ++sql;
    return sql
        && (sqlite3_strnicmp(sql, "BEGIN", 5) == 0 || sqlite3_strnicmp(sql, "SAVEPOINT", 9) == 0);
}

// A read transaction held for a burst of reads ends before a write, which then commits on its
// own as without one.
void endReadScopeBeforeWriting(sqlite3* connection, sqlite3_stmt* statement)
{
    if (statement && EXReadScope::isOpenOn(connection) && writesOrBegins(statement))
        EXReadScope::endBeforeWriting(connection);
}

} // namespace

void EXStatement::setBusyRetryHookForTesting(std::function<void(int)> hook)
{
    busyRetryHook() = std::move(hook);
}

EXStatement::EXStatement(sqlite3* connection) : connection_(connection) {}

EXStatement::~EXStatement()
{
    close();
}

bool EXStatement::prepareSQL(const QString& sql)
{
    // The old statement must go first: preparing overwrites the pointer, and the old one could
    // then no longer be finalized.
    close();
    const QByteArray utf8 = sql.toUtf8();
    if (!connection_) {
        lastError_ = EXStorageError::make(mayWrite(utf8) ? EXStorageError::WriteFailed
                                                         : EXStorageError::ReadFailed,
                                          QStringLiteral("The database is closed"));
        return false;
    }
    // The null last argument drops the unparsed tail, so only the first statement in the text is
    // compiled.
    if (sqlite3_prepare_v2(connection_, utf8.constData(), int(utf8.size()), &statement_, nullptr)
        != SQLITE_OK) {
        platform::logf("ERROR: Could not prepare statement '%s': %s", utf8.constData(),
                       sqlite3_errmsg(connection_));
        // Taken before any further call on the connection, which could replace its error code and
        // message.
        lastError_ = EXStorageError::fromSQLite(connection_, sqlite3_errcode(connection_),
                                                mayWrite(utf8));
        sqlite3_finalize(statement_);
        statement_ = nullptr;
        return false;
    }
    nextBindPosition_ = 1;
    lastError_ = platform::Error();
    return true;
}

bool EXStatement::execute()
{
    // Has to happen before the first step, since that step may already write.
    endReadScopeBeforeWriting(connection_, statement_);
    currentStepResult_ = sqlite3_step(statement_);
    int retries = 0;
    // Only a busy result is retried; any other error leaves the loop at once and is reported
    // below.
    while (currentStepResult_ == SQLITE_BUSY && retries < kMaxBusyRetries) {
        sqlite3_reset(statement_); // keeps the bindings
        if (busyRetryHook())
            busyRetryHook()(retries + 1);
        std::this_thread::sleep_for(kBusyRetryPause);
        currentStepResult_ = sqlite3_step(statement_);
        ++retries;
        if (currentStepResult_ != SQLITE_BUSY)
            platform::logf("WARNING: Database was busy - needed %d retries", retries);
    }
    if (currentStepResult_ == SQLITE_BUSY)
        platform::logf("ERROR: Maximum retry count of %d not sufficient for resolving busy state",
                       kMaxBusyRetries);
    if (currentStepResult_ == SQLITE_ROW || currentStepResult_ == SQLITE_DONE
        || currentStepResult_ == SQLITE_OK) {
        // The step above may already stand on the first row, and this flag keeps nextResult() from
        // stepping past it. With a one-row query, execute() gets SQLITE_ROW, the first
        // nextResult() answers true without stepping, and the second steps to SQLITE_DONE and
        // answers false.
        firstStep_ = true;
        lastError_ = platform::Error();
        return true;
    }
    platform::logf("ERROR: Could not execute statement: %s", sqlite3_errmsg(connection_));
    noteStepFailure();
    return false;
}

// A result row counts as failure here, as only SQLITE_DONE succeeds. The statement stays stepped
// afterwards, so call reset() before binding the next set of values; SQLite rejects binds until
// then.
bool EXStatement::executeInsert()
{
    endReadScopeBeforeWriting(connection_, statement_);
    currentStepResult_ = sqlite3_step(statement_);
    if (currentStepResult_ == SQLITE_DONE) {
        lastError_ = platform::Error();
        return true;
    }
    lastError_ = EXStorageError::fromSQLite(connection_, currentStepResult_, true);
    if (currentStepResult_ == SQLITE_BUSY)
        platform::logf("ERROR: Could not execute insert statement (database busy): %s",
                       sqlite3_errmsg(connection_));
    else
        platform::logf("ERROR: Could not execute insert statement: %s",
                       sqlite3_errmsg(connection_));
    return false;
}

// Stop calling once this answers false: another step on a finished statement makes SQLite run it
// again from the start.
bool EXStatement::nextResult()
{
    if (firstStep_) {
        firstStep_ = false;
    } else {
        currentStepResult_ = sqlite3_step(statement_);
        if (currentStepResult_ != SQLITE_ROW && currentStepResult_ != SQLITE_DONE) {
            if (currentStepResult_ == SQLITE_BUSY)
                platform::logf("ERROR: Could not get next result row (database busy): %s",
                               sqlite3_errmsg(connection_));
            else
                platform::logf("ERROR: Could not get next result row: %s",
                               sqlite3_errmsg(connection_));
            noteStepFailure();
            return false;
        }
    }
    // Each row is read from column 0, however many columns the reader of the previous row took.
    nextReadPosition_ = 0;
    return currentStepResult_ == SQLITE_ROW;
}

// Reads the message from the connection, so it must run before another call there replaces it.
// Without a compiled statement the failure counts as a write.
void EXStatement::noteStepFailure()
{
    lastError_ = EXStorageError::fromSQLite(connection_, currentStepResult_,
                                            !statement_ || !sqlite3_stmt_readonly(statement_));
}

// Leaves no chance to bind between the two steps, so parameters in the SQL would run as NULL.
bool EXStatement::prepareAndExecute(const QString& sql)
{
    return prepareSQL(sql) && execute();
}

// The id belongs to the connection, not to this statement: read it before another insert runs
// there.
int64_t EXStatement::readLastInsertedId() const
{
    return sqlite3_last_insert_rowid(connection_);
}

int EXStatement::changedRowCount() const
{
    return sqlite3_changes(connection_);
}

// sqlite3_reset() alone keeps the bindings, so a parameter skipped in the next round would
// silently repeat its old value. The last step result and lastError_ are left alone, which lets a
// caller still ask why forEachRow() failed after it has reset the statement.
void EXStatement::reset()
{
    if (!statement_)
        return;
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
    nextBindPosition_ = 1;
}

std::optional<std::vector<int64_t>> EXStatement::executeAndReadIntegers()
{
    std::vector<int64_t> values;
    // Values gathered before a failing step are discarded, so an empty vector means that the query
    // ran and matched no row.
    if (!readEachRow([&](EXStatement& s) { values.push_back(s.readInteger()); }))
        return std::nullopt;
    return values;
}

void EXStatement::close()
{
    if (statement_) {
        sqlite3_finalize(statement_);
        // Cleared so that a second close, such as the destructor's after an explicit one, does not
        // finalize twice.
        statement_ = nullptr;
    }
}

QString EXStatement::readString()
{
    // Kept in a local because two calls need the same column; advancing twice would take the
    // length of its neighbour.
    const int column = nextReadPositionAndAdvance();
    // Fetched before the length: this call converts the value to UTF-8, and the byte count must be
    // that of the converted text.
    const auto* text = sqlite3_column_text(statement_, column);
    if (!text)
        return QString();
    return QString::fromUtf8(reinterpret_cast<const char*>(text),
                             sqlite3_column_bytes(statement_, column));
}

int64_t EXStatement::readInteger()
{
    return sqlite3_column_int(statement_, nextReadPositionAndAdvance());
}

bool EXStatement::readBoolean()
{
    // SQL NULL reads as 0 and so as false; a negative number is false too.
    return sqlite3_column_int(statement_, nextReadPositionAndAdvance()) > 0;
}

double EXStatement::readDouble()
{
    return sqlite3_column_double(statement_, nextReadPositionAndAdvance());
}

QDateTime EXStatement::readTimestamp()
{
    const double seconds = sqlite3_column_double(statement_, nextReadPositionAndAdvance());
    // A NULL column reads as 0.0 and is absent as well. Infinities and NaN are turned away because
    // llround() has no defined result for them.
    if (seconds == 0.0 || !std::isfinite(seconds))
        return QDateTime();
    // Rounded, not truncated, because the product can fall just short of a whole millisecond; 1.5
    // seconds gives 1500.
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)), Qt::UTC);
}

std::optional<EXDateOnly> EXStatement::readDateOnly()
{
    const int value = sqlite3_column_int(statement_, nextReadPositionAndAdvance());
    if (value == 0)
        return std::nullopt;
    return EXDateOnly(value);
}

std::optional<EXTimeOnly> EXStatement::readTimeOnly()
{
    const int column = nextReadPositionAndAdvance();
    // The type has to be asked first: sqlite3_column_int() turns NULL into 0, which is midnight.
    if (sqlite3_column_type(statement_, column) == SQLITE_NULL)
        return std::nullopt;
    return EXTimeOnly(sqlite3_column_int(statement_, column));
}

QByteArray EXStatement::readBlob()
{
    const int column = nextReadPositionAndAdvance();
    const void* bytes = sqlite3_column_blob(statement_, column);
    const int length = sqlite3_column_bytes(statement_, column);
    if (!bytes || length <= 0)
        return QByteArray();
    return QByteArray(static_cast<const char*>(bytes), length);
}

std::optional<QStringList> EXStatement::readStringArray()
{
    return decodeStringArray(readString());
}

void EXStatement::bindString(const QString& value)
{
    // Null and empty differ here: an empty but non-null string is stored as empty text.
    if (value.isNull()) {
        bindNil();
        return;
    }
    const QByteArray utf8 = value.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because utf8 is gone before
    // the statement is stepped.
    sqlite3_bind_text(statement_, nextBindPositionAndAdvance(), utf8.constData(),
                      int(utf8.size()), SQLITE_TRANSIENT);
}

void EXStatement::bindInteger(int64_t value)
{
    // The 32-bit call on purpose: stored integers are 32-bit wide throughout.
    sqlite3_bind_int(statement_, nextBindPositionAndAdvance(), int(value));
}

void EXStatement::bindBoolean(bool value)
{
    sqlite3_bind_int(statement_, nextBindPositionAndAdvance(), value ? 1 : 0);
}

void EXStatement::bindDouble(double value)
{
    sqlite3_bind_double(statement_, nextBindPositionAndAdvance(), value);
}

void EXStatement::bindTimestamp(const QDateTime& value)
{
    // Dividing as double keeps the milliseconds: 1500 ms is bound as 1.5.
    bindDouble(value.isValid() ? double(value.toMSecsSinceEpoch()) / 1000.0 : 0.0);
}

void EXStatement::bindDateOnly(const std::optional<EXDateOnly>& value)
{
    bindInteger(value ? value->integerValue() : 0);
}

void EXStatement::bindTimeOnly(const std::optional<EXTimeOnly>& value)
{
    if (value)
        bindInteger(value->integerValue());
    else
        bindNil();
}

void EXStatement::bindBlob(const QByteArray& value)
{
    if (value.isEmpty()) {
        bindNil();
        return;
    }
    sqlite3_bind_blob(statement_, nextBindPositionAndAdvance(), value.constData(),
                      int(value.size()), SQLITE_TRANSIENT);
}

void EXStatement::bindStringArray(const std::optional<QStringList>& value)
{
    // An empty list cannot use the text form: it would encode as two quotes, which decodes to a
    // list holding one empty string.
    if (!value || value->isEmpty()) {
        bindNil();
        return;
    }
    bindString(encodeStringArray(*value));
}

void EXStatement::bindNil()
{
    sqlite3_bind_null(statement_, nextBindPositionAndAdvance());
}

QString EXStatement::encodeStringArray(const QStringList& values)
{
    return QLatin1Char('"') + values.join(kStringArraySeparator) + QLatin1Char('"');
}

std::optional<QStringList> EXStatement::decodeStringArray(const QString& text)
{
    // The length check rejects a lone quote, which both starts and ends with a quote.
    if (text.isNull() || text.size() < 2 || !text.startsWith(u'"') || !text.endsWith(u'"'))
        return std::nullopt;
    // For the 8 characters "a", "b" the middle 6 are a", "b, and splitting them at the separator
    // gives a and b.
    return text.mid(1, text.size() - 2).split(kStringArraySeparator);
}
