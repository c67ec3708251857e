/*
 * Runs prepared statements against a real SQLite file and checks what they store, read back, log
 * and report as errors. The fixture opens a session and creates table v, and the tests prepare
 * statements on that session's connection. Binds and reads carry no index: their order picks the
 * placeholder or column, and reset() goes back to the first. The later tests put a second
 * connection or thread in the way to exercise locking and busy retries, and the last one covers
 * the in-memory result set.
 */
#include "storage/EXResultSet.h"
#include "storage/EXStatement.h"
#include "storage/EXStorageError.h"
#include "storage/NXSessionFactory.h"

#include "LogCapture.h"
#include "RowInterrupter.h"

#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <limits>
#include <thread>
#include <utility>

namespace {

class StatementTest : public ::testing::Test {
protected:
    // A failed assertion here keeps the test body from running, so tests may use the session and
    // table v without checking them.
    void SetUp() override
    {
        session = factory.createSession();
        ASSERT_TRUE(session);
        exec("CREATE TABLE v (s VARCHAR, i INTEGER, b INTEGER, d DOUBLE, t DOUBLE, "
             "do INTEGER, tm INTEGER, bl BLOB, sa VARCHAR)");
    }

    void TearDown() override
    {
        // The session is let go before its database file is removed.
        session.reset();
        QFile::remove(factory.databasePath()); // tests run in one process when started by hand
    }

    // The assertion ends this helper but not the calling test, which goes on with its next line
    // after a failure.
    void exec(const char* sql)
    {
        ASSERT_EQ(sqlite3_exec(session->connection(), sql, nullptr, nullptr, nullptr), SQLITE_OK)
            << sql;
    }

    // Declared before the session, so that it is destroyed after it.
    NXSessionFactory factory{"statements.sql", 1};
    std::shared_ptr<NXSession> session;
};

} // namespace

TEST_F(StatementTest, EveryValueKindRoundTripsThroughATable)
{
    // One member for each column of v, in column order. The optional members tell an absent value
    // from a zero one, such as midnight from no time at all.
    struct Row {
        QString string;
        int64_t integer;
        bool boolean;
        double real;
        QDateTime timestamp;
        std::optional<EXDateOnly> dateOnly;
        std::optional<EXTimeOnly> timeOnly;
        QByteArray blob;
        std::optional<QStringList> strings;
    };
    // 2014-03-09 12:00:00.123 UTC. The odd milliseconds show that the DOUBLE column keeps
    // fractions of a second.
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1394366400123, Qt::UTC);
    // The integers include both ends of the 32-bit range, and the second row's timestamp, in 1954,
    // is stored as a negative number. The first blob passes its length because its leading zero
    // byte would otherwise end it. The last row holds empty values next to the absent ones above
    // it, to show which of them stay distinguishable.
    const Row rows[] = {
        {"plain", 42, true, 1.5, when, EXDateOnly(2014, 3, 9), EXTimeOnly(8, 30, 0),
         QByteArray("\x00\x01\x02", 3), QStringList{"a", "b"}},
        {QString::fromUtf8("ünïcødé 😀"), -2147483648LL, false, -0.25, when.addYears(-60),
         EXDateOnly(-44, 3, 15), EXTimeOnly(0, 0, 0), QByteArray("x"), QStringList{"only"}},
        // Absent values of every kind.
        {QString(), 2147483647, false, 0.0, QDateTime(), std::nullopt, std::nullopt,
         QByteArray(), std::nullopt},
        {"", 0, false, 0.0, QDateTime::fromMSecsSinceEpoch(0, Qt::UTC), std::nullopt,
         std::nullopt, QByteArray(""), QStringList{}},
    };

    EXStatement insert(session->connection());
    ASSERT_TRUE(insert.prepareSQL("INSERT INTO v VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    for (const Row& row : rows) {
        // The nine binds must follow the column order of v, since nothing else ties a value to its
        // column.
        insert.bindString(row.string);
        insert.bindInteger(row.integer);
        insert.bindBoolean(row.boolean);
        insert.bindDouble(row.real);
        insert.bindTimestamp(row.timestamp);
        insert.bindDateOnly(row.dateOnly);
        insert.bindTimeOnly(row.timeOnly);
        insert.bindBlob(row.blob);
        insert.bindStringArray(row.strings);
        ASSERT_TRUE(insert.executeInsert());
        // Without this the next row's binds would not start at the first placeholder again.
        insert.reset();
    }
    // The table was empty, so four inserts give row ids 1 to 4.
    EXPECT_EQ(insert.readLastInsertedId(), 4);

    EXStatement select(session->connection());
    ASSERT_TRUE(select.prepareSQL("SELECT * FROM v ORDER BY rowid"));
    ASSERT_TRUE(select.execute());
    // This pass reads just the first column of each row and leaves the rest unread, which shows
    // that nextResult() sets reading back to the first column.
    for (const Row& row : rows) {
        ASSERT_TRUE(select.nextResult());
        const QString string = select.readString();
        EXPECT_EQ(string, row.string);
        // Qt compares a null and an empty QString as equal, so the check above cannot tell the
        // third row from the fourth.
        EXPECT_EQ(string.isNull(), row.string.isNull()) << "null and empty differ";
    }
    EXPECT_FALSE(select.nextResult());

    // Rewinds the finished query so that the same prepared statement can run a second time.
    select.reset();
    ASSERT_TRUE(select.execute());
    int index = 0;
    while (select.nextResult()) {
        const Row& row = rows[index++];
        SCOPED_TRACE(index);
        EXPECT_EQ(select.readString(), row.string);
        EXPECT_EQ(select.readInteger(), row.integer);
        EXPECT_EQ(select.readBoolean(), row.boolean);
        EXPECT_EQ(select.readDouble(), row.real);
        const QDateTime timestamp = select.readTimestamp();
        // The third row's invalid timestamp and the fourth row's epoch both take the else branch:
        // a stored 0 stands for no timestamp, so the epoch itself cannot be kept.
        if (row.timestamp.isValid() && row.timestamp.toMSecsSinceEpoch() != 0)
            EXPECT_EQ(timestamp, row.timestamp);
        else
            EXPECT_FALSE(timestamp.isValid()) << "1970-01-01 00:00:00 reads back as absent";
        EXPECT_EQ(select.readDateOnly(), row.dateOnly);
        EXPECT_EQ(select.readTimeOnly(), row.timeOnly);
        const QByteArray blob = select.readBlob();
        // Null and empty QByteArrays compare equal, so unlike for strings this does not say which
        // of the two came back.
        EXPECT_EQ(blob, row.blob.isEmpty() ? QByteArray() : row.blob);
        // An empty list does not survive: the fourth row stores QStringList{} and reads back
        // nullopt, just like the absent list in the third.
        EXPECT_EQ(select.readStringArray(),
                  row.strings && !row.strings->isEmpty() ? row.strings : std::nullopt);
    }
    // Catches a loop that ended early, which the checks inside it could not notice.
    EXPECT_EQ(index, 4);
}

TEST_F(StatementTest, BooleanReadsTrueOnlyAboveZeroAndIntegersAreThirtyTwoBit)
{
    // Here b comes first: the rows hold b = -1 and b = 2, so a plain non-zero test would wrongly
    // call the first one true.
    exec("INSERT INTO v (b, i) VALUES (-1, 1), (2, 2)");
    EXStatement write(session->connection());
    ASSERT_TRUE(write.prepareSQL("INSERT INTO v (i) VALUES (?)"));
    // Widened before adding, because adding 1 to the largest int32_t would overflow. The bound
    // value is 2147483648.
    write.bindInteger(int64_t(std::numeric_limits<int32_t>::max()) + 1);
    ASSERT_TRUE(write.executeInsert());

    EXStatement read(session->connection());
    ASSERT_TRUE(read.prepareAndExecute("SELECT b, i FROM v ORDER BY rowid"));
    ASSERT_TRUE(read.nextResult());
    EXPECT_FALSE(read.readBoolean());
    ASSERT_TRUE(read.nextResult());
    EXPECT_TRUE(read.readBoolean());
    ASSERT_TRUE(read.nextResult());
    // The result is dropped; the call just moves reading on to column i.
    read.readBoolean();
    // Pins down that 2147483648 does not come back intact, without saying which value does.
    EXPECT_NE(read.readInteger(), int64_t(std::numeric_limits<int32_t>::max()) + 1);
}

// Elements are put in double quotes and joined by a comma and a space. Text lacking its opening or
// closing quote, or consisting of a single quote, reads as nullopt, while a pair of quotes is a
// list of one empty string. A comma inside the quotes does not split: "a,b" stays one element.
TEST_F(StatementTest, StringArrayTextForm)
{
    EXPECT_EQ(EXStatement::encodeStringArray({"a", "b"}), "\"a\", \"b\"");
    const struct {
        const char* stored;
        std::optional<QStringList> expected;
    } cases[] = {
        {"\"a\"", QStringList{"a"}},
        {"\"a\", \"b\"", QStringList{"a", "b"}},
        {"\"\"", QStringList{""}},
        {"\"", std::nullopt},
        {"a\"", std::nullopt},
        {"\"a", std::nullopt},
        {"\"a,b\"", QStringList{"a,b"}},
    };
    EXStatement insert(session->connection());
    ASSERT_TRUE(insert.prepareSQL("INSERT INTO v (sa) VALUES (?)"));
    for (const auto& c : cases) {
        // Bound as a plain string, so the malformed texts reach the column without passing through
        // the encoder.
        insert.bindString(QString::fromUtf8(c.stored));
        ASSERT_TRUE(insert.executeInsert());
        insert.reset();
    }
    EXStatement read(session->connection());
    ASSERT_TRUE(read.prepareAndExecute("SELECT sa FROM v ORDER BY rowid"));
    for (const auto& c : cases) {
        ASSERT_TRUE(read.nextResult());
        EXPECT_EQ(read.readStringArray(), c.expected) << c.stored;
    }
}

TEST_F(StatementTest, FailuresAreLoggedAndAnsweredFalse)
{
    // Created before the first failing call so that its message is captured.
    LogCapture log;
    EXStatement bad(session->connection());
    EXPECT_FALSE(bad.prepareSQL("SELEKT 1"));
    EXPECT_FALSE(bad.isPrepared());
    EXPECT_TRUE(log.contains("ERROR: Could not prepare statement 'SELEKT 1': near \"SELEKT\": "
                             "syntax error"));

    exec("CREATE TABLE u (x INTEGER UNIQUE)");
    exec("INSERT INTO u VALUES (1)");
    EXStatement insert(session->connection());
    ASSERT_TRUE(insert.prepareSQL("INSERT INTO u VALUES (?)"));
    insert.bindInteger(1);
    EXPECT_FALSE(insert.executeInsert());
    EXPECT_TRUE(log.contains("ERROR: Could not execute insert statement: UNIQUE constraint "
                             "failed: u.x"));
    EXPECT_TRUE(EXStorageError::is(insert.lastError(), EXStorageError::Constraint));
    // Rewinds the failed insert and its bind position, so that the same value can be tried again
    // through execute().
    insert.reset();
    insert.bindInteger(1);
    EXPECT_FALSE(insert.execute());
    // This text is not part of the insert message above, so the earlier entry in the same log
    // cannot satisfy the check.
    EXPECT_TRUE(log.contains("ERROR: Could not execute statement: UNIQUE constraint failed: u.x"));
    EXPECT_TRUE(EXStorageError::is(insert.lastError(), EXStorageError::Constraint));
}

TEST_F(StatementTest, NextResultAfterAnEmptyQueryDoesNotStepAgain)
{
    EXStatement read(session->connection());
    ASSERT_TRUE(read.prepareAndExecute("SELECT * FROM v"));
    // Already done before any nextResult(): executing takes the first step itself, and the first
    // nextResult() hands out that step's outcome.
    EXPECT_EQ(read.currentStepResult(), SQLITE_DONE);
    EXPECT_FALSE(read.nextResult());
    // SQLite may start a finished statement over when it is stepped again, so the answer has to
    // come from the remembered step result.
    EXPECT_FALSE(read.nextResult()) << "stepping a finished statement again must stay quiet";
}

// nextResult() answers false both at the end of the rows and on an error, so a caller needs
// rowsEnded(), or the nullopt of executeAndReadIntegers(), to know whether it has seen them all.
TEST_F(StatementTest, AStepErrorInTheMiddleOfTheRowsIsNotTheirEnd)
{
    exec("CREATE TABLE n (x INTEGER)");
    exec("INSERT INTO n VALUES (1), (2), (3)");
    EXStatement read(session->connection());
    ASSERT_TRUE(read.prepareSQL("SELECT x FROM n ORDER BY x"));
    EXPECT_EQ(read.executeAndReadIntegers(), (std::vector<int64_t>{1, 2, 3}));
    {
        // The query is interrupted once row 1 has been read. The enclosing block ends the
        // interrupter before the next case starts.
        RowInterrupter interrupt(session, "FROM n", 1);
        LogCapture log;
        EXPECT_EQ(read.executeAndReadIntegers(), std::nullopt) << "not the short list {1}";
        EXPECT_TRUE(interrupt.fired());
        EXPECT_TRUE(log.contains("ERROR: Could not get next result row: interrupted"))
            << qPrintable(log.lines().join("\n"));
    }
    {
        RowInterrupter interrupt(session, "FROM n", 2);
        ASSERT_TRUE(read.execute());
        int rows = 0;
        while (read.nextResult())
            ++rows;
        // Two of the three rows arrive before the interruption, and the loop ends just as it would
        // at a real end.
        EXPECT_EQ(rows, 2);
        EXPECT_FALSE(read.rowsEnded());
        read.reset();
    }
    // The interrupted statement stays usable: run again undisturbed, it reaches the end of its
    // rows.
    ASSERT_TRUE(read.execute());
    while (read.nextResult()) {
    }
    EXPECT_TRUE(read.rowsEnded());
}

TEST_F(StatementTest, ResetClearsBindingsAndStartsAtTheFirstPosition)
{
    EXStatement insert(session->connection());
    ASSERT_TRUE(insert.prepareSQL("INSERT INTO v (s, i) VALUES (?, ?)"));
    insert.bindString("x");
    insert.bindInteger(7);
    // sqlite3_reset() alone keeps bound values, so the bindings have to be cleared as well, or the
    // 7 would go into the row with "y".
    insert.reset();
    insert.bindString("y");
    ASSERT_TRUE(insert.executeInsert());
    EXStatement read(session->connection());
    // The IS NULL test yields 1 for a cleared binding and would yield 0 had the 7 remained.
    ASSERT_TRUE(read.prepareAndExecute("SELECT s, i IS NULL FROM v"));
    ASSERT_TRUE(read.nextResult());
    EXPECT_EQ(read.readString(), "y");
    EXPECT_TRUE(read.readBoolean());
}

TEST_F(StatementTest, ReadingEachRowHoldsTheConnectionUntilTheRowsAreRead)
{
    exec("INSERT INTO v (i) VALUES (1), (2), (3)");
    EXStatement read(session->connection());
    ASSERT_TRUE(read.prepareSQL("SELECT i FROM v ORDER BY i"));
    std::vector<int64_t> rows;
    // Stays -1 until the other thread gets the connection, then holds the number of rows read by
    // that time.
    std::atomic<int> rowsWhenOtherRan {-1};
    // Lives outside the callback because the destructor of a future from std::async waits for its
    // task. Destroyed inside the callback, it would wait for a thread that is itself waiting for
    // the connection.
    std::future<void> other;
    EXPECT_TRUE(read.readEachRow([&](EXStatement& s) {
        rows.push_back(s.readInteger());
        if (rows.size() == 1)
            other = std::async(std::launch::async, [&] {
                // Nothing but SQLite's own lock on the connection can hold this call back, so that
                // is the lock readEachRow() has to keep. It takes a second thread to see it, as
                // the lock is recursive and lets its owner through.
                sqlite3_exec(session->connection(), "SELECT 1", nullptr, nullptr, nullptr);
                rowsWhenOtherRan = int(rows.size());
            });
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(20)); // room to barge in
    }));
    EXPECT_EQ(rows, (std::vector<int64_t> {1, 2, 3}));
    ASSERT_EQ(other.wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "the connection was not let go";
    EXPECT_EQ(rowsWhenOtherRan, 3) << "another thread used the connection between the rows";

    // A reader that throws lets the connection go as well.
    EXPECT_THROW(read.readEachRow([](EXStatement&) { throw std::runtime_error("row"); }),
                 std::runtime_error);
    // Again on another thread, since this one would get through even if the lock were still held.
    auto after = std::async(std::launch::async, [&] {
        return sqlite3_exec(session->connection(), "SELECT 1", nullptr, nullptr, nullptr);
    });
    ASSERT_EQ(after.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(after.get(), SQLITE_OK);
}

namespace {

// Fails the other connection's lock checks until `releaseAfter` calls, then lets its holder
// commit: a deterministic busy database.
struct BusyHolder {
    // The connection with the open exclusive transaction, not the one the handler is installed on.
    sqlite3* holder;
    int calls = 0;
    int releaseAfter;
    static int handler(void* context, int)
    {
        auto* self = static_cast<BusyHolder*>(context);
        // Equality makes the commit run once, however often the handler is called afterwards.
        if (++self->calls == self->releaseAfter)
            sqlite3_exec(self->holder, "COMMIT", nullptr, nullptr, nullptr);
        // Zero tells SQLite to stop waiting and answer SQLITE_BUSY at once, which leaves the
        // retrying to EXStatement.
        return 0;
    }
};

} // namespace

TEST_F(StatementTest, ExecuteRetriesWhileTheDatabaseIsBusy)
{
    auto holder = factory.createSession();
    ASSERT_TRUE(holder);
    LogCapture log;
    ASSERT_EQ(sqlite3_exec(holder->connection(), "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr),
              SQLITE_OK);
    // With 3, the first try and retries 1 and 2 are answered busy. The third handler call commits
    // but still returns 0, so it is retry 3 that succeeds, hence the count in the log.
    BusyHolder busy{holder->connection(), 0, 3};
    sqlite3_busy_handler(session->connection(), &BusyHolder::handler, &busy);

    // Writers take turns (readers go on reading while another connection writes).
    EXStatement write(session->connection());
    ASSERT_TRUE(write.prepareSQL("INSERT INTO v (i) VALUES (1)"));
    EXPECT_TRUE(write.execute());
    EXPECT_TRUE(log.contains("WARNING: Database was busy - needed 3 retries"));
    EXStatement read(session->connection());
    ASSERT_TRUE(read.prepareAndExecute("SELECT count(*) FROM v"));
    ASSERT_TRUE(read.nextResult());
    // One row: the busy attempts inserted nothing.
    EXPECT_EQ(read.readInteger(), 1);
}

TEST_F(StatementTest, ExecuteGivesUpAfterOneHundredRetries)
{
    auto holder = factory.createSession();
    ASSERT_TRUE(holder);
    LogCapture log;
    // Nothing commits this transaction during the test, so the retries are bound to run out.
    ASSERT_EQ(sqlite3_exec(holder->connection(), "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr),
              SQLITE_OK);
    EXStatement write(session->connection());
    ASSERT_TRUE(write.prepareSQL("INSERT INTO v (i) VALUES (1)"));
    EXPECT_FALSE(write.execute());
    EXPECT_TRUE(log.contains(
        "ERROR: Maximum retry count of 100 not sufficient for resolving busy state"));
    EXPECT_TRUE(log.contains("ERROR: Could not execute statement: database is locked"));
}

// Two promises replace timing: the write reports that it is busy and waits, the releaser commits
// and reports back, and the retry then finds the database free.
TEST_F(StatementTest, RealContentionFromAnotherThreadResolves)
{
    auto holder = factory.createSession();
    ASSERT_TRUE(holder);
    EXStatement write(session->connection());
    ASSERT_TRUE(write.prepareSQL("INSERT INTO v (i) VALUES (1)"));
    // The other thread lets go once the write was answered busy; the write retries after that.
    ASSERT_EQ(sqlite3_exec(holder->connection(), "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr),
              SQLITE_OK);
    std::promise<void> busy, released;
    std::shared_future<void> busySeen = busy.get_future().share();
    std::shared_future<void> releaseSeen = released.get_future().share();
    // The hook is static and so applies to statements in general, not just to this one.
    EXStatement::setBusyRetryHookForTesting([&](int retry) {
        // A promise can be set once; a second set_value() would throw.
        if (retry == 1) {
            busy.set_value();
            releaseSeen.wait();
        }
    });
    std::thread releaser([&] {
        busySeen.wait();
        sqlite3_exec(holder->connection(), "COMMIT", nullptr, nullptr, nullptr);
        released.set_value();
    });
    // Checked only at the end, because leaving the test before the join would destroy a running
    // std::thread and terminate the process.
    const bool executed = write.execute();
    releaser.join();
    // The hook refers to locals of this test and must not outlive them.
    EXStatement::setBusyRetryHookForTesting(nullptr);
    write.reset();
    EXPECT_TRUE(executed);
}

TEST(ResultSet, FillsColumnsAndReadsThemBack)
{
    EXResultSet set;
    // The last argument is the width of the rows: three values make three rows of two columns, the
    // second still unset.
    set.setColumn(0, {1, 2, 3}, 2);
    EXPECT_EQ(set.countRows(), 3);
    set.setColumn(1, {10, 20}, 2);
    EXPECT_EQ(set.countRows(), 3);
    EXPECT_EQ(set.arrayFromColumn(0), (QVariantList{1, 2, 3}));
    // The shorter column neither removes the third row nor fails; its missing value reads as an
    // invalid QVariant.
    EXPECT_EQ(set.arrayFromColumn(1), (QVariantList{10, 20, QVariant()}));
    EXPECT_EQ(set.rowAtIndex(2)->columns(), 2);

    // Narrower than the rows already in the set, which addRow() accepts.
    EXResultRow row(1);
    row.setObject(QStringLiteral("x"), 0);
    row.setObject(5, 3); // out of range: ignored
    set.addRow(row);
    EXPECT_EQ(set.countRows(), 4);
    EXPECT_EQ(set.rowAtIndex(3)->objectForColumn(0), QVariant("x"));
    EXPECT_FALSE(set.rowAtIndex(3)->objectForColumn(3).isValid());
    // Outside the rows the answer is null, not an exception.
    EXPECT_EQ(set.rowAtIndex(4), nullptr);
    EXPECT_EQ(set.rowAtIndex(-1), nullptr);
    // The same holds when the set is const.
    EXPECT_EQ(std::as_const(set).rowAtIndex(4), nullptr);
    set.removeAllRows();
    EXPECT_EQ(set.countRows(), 0);
}
