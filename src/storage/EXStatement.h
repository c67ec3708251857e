// EXStatement: one prepared SQLite statement, the only place where values cross between objects
// and SQL. Values are bound and read positionally, one fixed encoding per kind:
//   string       UTF-8 text; a null QString is SQL NULL and reads back null
//   integer      SQLite's 32-bit calls: values outside the 32-bit range do not survive
//   boolean      1 or 0; read back true when greater than 0
//   timestamp    double seconds since 1970 UTC; an invalid QDateTime is bound as 0.0, 0.0 reads
//                back invalid
//   date-only    packed 32-bit integer; absent is bound as 0 and 0 reads back absent
//   time-only    packed 32-bit integer; absent is SQL NULL (midnight packs to 0 and must survive)
//   blob         bytes; null or empty is SQL NULL, a column of length 0 reads back null
//   string array "\"a\", \"b\"" without escaping; absent or empty is SQL NULL
#pragma once

#include "core/Error.h"
#include "values/EXDateOnly.h"
#include "values/EXTimeOnly.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class EXStatement {
public:
    // The statement works on `connection`, which must outlive it (a broker owns both).
    explicit EXStatement(sqlite3* connection);
    ~EXStatement();
    EXStatement(const EXStatement&) = delete;
    EXStatement& operator=(const EXStatement&) = delete;

    // Compiles `sql`, replacing any earlier compiled statement; logs and answers false on failure.
    bool prepareSQL(const QString& sql);
    bool isPrepared() const { return statement_ != nullptr; }

    // Steps once, retrying up to 100 times 200 us apart while the database is busy. True when a
    // row or the end was reached; the first row, if any, is then handed out by nextResult().
    bool execute();
    // One step without retry; true only when the statement ran to its end.
    bool executeInsert();
    // Advances to the next row (the first call after execute() hands out the row it produced);
    // true while a row is current. False both at the end of the rows and on an error while
    // stepping (interrupt, I/O error, corruption): rowsEnded() tells them apart.
    bool nextResult();
    // Whether stepping reached the end of the rows (SQLITE_DONE); false while a row is current
    // and after a failed step.
    bool rowsEnded() const { return currentStepResult_ == SQLITE_DONE; }
    // Executes the bound statement, hands every row to `row` (called with this statement, to
    // read the row's columns) and resets the statement. True only when the rows ran to their
    // end; a failed execution or a failed step in the middle of the rows answers false, so that
    // no caller takes a cut-off result for the whole.
    template <typename Row>
    bool executeForEachRow(Row&& row)
    {
        return forEachRow(row, nullptr);
    }
    // As executeForEachRow, with the connection's own lock held while the rows are read. It is
    // a recursive lock that every step and column read takes and releases: held, each of them
    // re-enters it without an atomic operation (a whole object's row reads some thirty
    // columns). Only for a `row` that reads the row and works on its own: one that waits for
    // another thread using the same connection would wait forever.
    template <typename Row>
    bool readEachRow(Row&& row)
    {
        return forEachRow(row, sqlite3_db_mutex(connection_));
    }
    bool prepareAndExecute(const QString& sql);
    int64_t readLastInsertedId() const;
    // Rows the connection's most recent INSERT, UPDATE or DELETE changed; read it right after
    // executing this statement.
    int changedRowCount() const;
    // Makes the statement bindable again: resets it, clears its bindings, binds from position 1.
    void reset();
    void close();
    // Executes the bound statement and answers the first column of every row as integers, in
    // row order; resets the statement either way. Nullopt when the execution or a step fails.
    std::optional<std::vector<int64_t>> executeAndReadIntegers();

    QString readString();
    int64_t readInteger();
    bool readBoolean();
    double readDouble();
    QDateTime readTimestamp();
    std::optional<EXDateOnly> readDateOnly();
    std::optional<EXTimeOnly> readTimeOnly();
    QByteArray readBlob();
    std::optional<QStringList> readStringArray();

    void bindString(const QString& value);
    void bindInteger(int64_t value);
    void bindBoolean(bool value);
    void bindDouble(double value);
    void bindTimestamp(const QDateTime& value);
    void bindDateOnly(const std::optional<EXDateOnly>& value);
    void bindTimeOnly(const std::optional<EXTimeOnly>& value);
    void bindBlob(const QByteArray& value);
    void bindStringArray(const std::optional<QStringList>& value);
    void bindNil();

    sqlite3* connection() const { return connection_; }
    sqlite3_stmt* statement() const { return statement_; }
    int currentStepResult() const { return currentStepResult_; }
    // Why the last prepare or step failed (an EXStorageError: busy, constraint, failed to read
    // or to write, with SQLite's result as its cause); null after one that succeeded.
    const platform::Error& lastError() const { return lastError_; }

    // Called before each retry of a busy execute with the retry's number (from 1); for tests
    // that order another connection's release after a real busy answer.
    static void setBusyRetryHookForTesting(std::function<void(int)> hook);

    // The text form of string arrays, shared with code that writes the column directly.
    static QString encodeStringArray(const QStringList& values);
    static std::optional<QStringList> decodeStringArray(const QString& text);

private:
    // Releases the lock it took (none for null) when it goes, also when a row's reader throws.
    class LockHeld {
    public:
        explicit LockHeld(sqlite3_mutex* mutex) : mutex_(mutex) { sqlite3_mutex_enter(mutex_); }
        ~LockHeld() { sqlite3_mutex_leave(mutex_); }
        LockHeld(const LockHeld&) = delete;
        LockHeld& operator=(const LockHeld&) = delete;

    private:
        sqlite3_mutex* mutex_;
    };

    template <typename Row>
    bool forEachRow(Row& row, sqlite3_mutex* held)
    {
        bool complete = execute();
        if (complete) {
            const LockHeld lock(held);
            while (nextResult())
                row(*this);
            complete = rowsEnded();
        }
        reset();
        return complete;
    }

    void noteStepFailure();
    int nextBindPositionAndAdvance() { return nextBindPosition_++; }
    int nextReadPositionAndAdvance() { return nextReadPosition_++; }

    sqlite3* connection_;
    sqlite3_stmt* statement_ = nullptr;
    int nextBindPosition_ = 0;
    int currentStepResult_ = 0;
    bool firstStep_ = true;
    int nextReadPosition_ = 0;
    platform::Error lastError_;
};
