#include "storage/NXSessionFactory.h"

#include "LogCapture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <latch>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool exec(sqlite3* db, const QByteArray& sql)
{
    return sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The first column of the first row of `sql` as text; empty when there is none.
QByteArray text(sqlite3* db, const char* sql)
{
    sqlite3_stmt* statement = nullptr;
    QByteArray value;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK
        && sqlite3_step(statement) == SQLITE_ROW)
        value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    sqlite3_finalize(statement);
    return value;
}

int modeOf(const QString& path)
{
    struct stat status;
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 07777)
                                                                       : -1;
}

} // namespace

TEST(SessionFactory, BaseFolderCodesMapOntoLinuxFolders)
{
    const QString home = QDir::homePath();
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    EXPECT_EQ(data, home + "/.local/share");
    EXPECT_EQ(NXSessionFactory::pathForBaseFolder(0),
              QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    EXPECT_EQ(NXSessionFactory::pathForBaseFolder(2), data);
    EXPECT_EQ(NXSessionFactory::pathForBaseFolder(3), data);
    for (int code : {1, 4, -1, 99})
        EXPECT_EQ(NXSessionFactory::pathForBaseFolder(code), home) << code;
    EXPECT_EQ(NXSessionFactory::databasePathForFileName("Brivanta/brivanta.sql", 3),
              data + "/Brivanta/brivanta.sql");
}

TEST(SessionFactory, OpensOnlyAnExistingFileUntilAskedToCreateIt)
{
    LogCapture log;
    NXSessionFactory factory("test.sql", 1);
    const QString path = QDir::homePath() + "/test.sql";
    EXPECT_EQ(factory.databasePath(), path);
    EXPECT_FALSE(factory.databaseExits());
    EXPECT_FALSE(factory.openDatabase());
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(factory.databaseIsOpen());

    EXPECT_TRUE(factory.createAndOpenDatabase());
    EXPECT_TRUE(factory.databaseIsOpen());
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_TRUE(log.contains("INFO: Opening database at location '" + path + "'"));
    EXPECT_EQ(log.lines().filter("WARNING").size(), 0);

    EXPECT_TRUE(factory.closeDatabase());
    EXPECT_FALSE(factory.closeDatabase());
    EXPECT_EQ(log.count("INFO: Database closed."), 1);

    EXPECT_TRUE(factory.openDatabase());
    EXPECT_TRUE(factory.databaseIsOpen());
}

TEST(SessionFactory, RefusedOpenLogsAndAnswersNoSession)
{
    LogCapture log;
    NXSessionFactory factory("missing-folder/test.sql", 1);
    EXPECT_EQ(factory.createSession(), nullptr);
    EXPECT_FALSE(factory.createAndOpenDatabase());
    EXPECT_FALSE(factory.databaseIsOpen());
    EXPECT_TRUE(log.contains(
        "ERROR: Failed to open database connection with message 'unable to open database file'."));
}

TEST(SessionFactory, SecondInstanceReplacesTheFirstAndReleasesItsMainSession)
{
    EXPECT_EQ(NXSessionFactory::instance(), nullptr);
    NXSessionFactory::createInstance("first.sql", 1);
    ASSERT_TRUE(NXSessionFactory::instance()->createAndOpenDatabase());
    std::weak_ptr<NXSession> firstMain = NXSessionFactory::instance()->mainSession();
    EXPECT_EQ(NXSession::openConnectionCount(), 1);

    NXSessionFactory::createInstance("second.sql", 1);
    EXPECT_EQ(NXSessionFactory::instance()->databaseFileName(), "second.sql");
    EXPECT_TRUE(firstMain.expired());
    EXPECT_EQ(NXSession::openConnectionCount(), 0);
    NXSessionFactory::removeInstance();
    EXPECT_EQ(NXSessionFactory::instance(), nullptr);
}

TEST(Session, CloseTwiceAndOpenSessionsCount)
{
    NXSessionFactory factory("count.sql", 1);
    auto a = factory.createSession();
    auto b = factory.createSession();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(NXSession::openConnectionCount(), 2);
    EXPECT_FALSE(a->isClosed());
    EXPECT_TRUE(a->close());
    EXPECT_TRUE(a->isClosed());
    EXPECT_EQ(a->connection(), nullptr);
    EXPECT_TRUE(a->close());
    EXPECT_EQ(NXSession::openConnectionCount(), 1);
    b.reset();
    EXPECT_EQ(NXSession::openConnectionCount(), 0);
}

TEST(SessionFactory, ReopeningWhileAnotherConnectionIsOpenKeepsThatConnectionWorking)
{
    NXSessionFactory factory("reopen.sql", 1);
    ASSERT_TRUE(factory.createAndOpenDatabase());
    auto worker = factory.createSession();
    ASSERT_TRUE(worker);
    // A second open must not shut the library down under the worker's connection.
    ASSERT_TRUE(factory.createAndOpenDatabase());
    EXPECT_EQ(sqlite3_exec(worker->connection(), "CREATE TABLE t (x INTEGER)", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
}

// The journal is kept between transactions: a commit must still stand for every other connection
// (a journal taken for a hot one would roll it back), and what is kept on disk after a write
// larger than the bound is cut back to it.
TEST(SessionFactory, AKeptJournalLetsEveryCommitStandAndStaysWithinItsBound)
{
    NXSessionFactory factory("journal.sql", 1);
    ASSERT_TRUE(factory.createAndOpenDatabase());
    sqlite3* writer = factory.mainSession()->connection();
    // More pages than the bound, so that rewriting them journals more than it.
    const qint64 rows = NXSessionFactory::kJournalSizeLimit / 4000 + 200;
    ASSERT_TRUE(exec(writer, "CREATE TABLE t (v BLOB)"));
    ASSERT_TRUE(exec(writer, "BEGIN; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                             "FROM n WHERE i < " + QByteArray::number(rows)
                                 + ") INSERT INTO t SELECT zeroblob(4000) FROM n; COMMIT"));
    ASSERT_TRUE(exec(writer, "UPDATE t SET v = randomblob(4000)"));

    const QString journal = factory.databasePath() + "-journal";
    EXPECT_LE(QFileInfo(journal).size(), NXSessionFactory::kJournalSizeLimit);
    for (const bool reopened : {false, true}) {
        if (reopened)
            factory.closeDatabase();
        auto reader = factory.createSession();
        ASSERT_TRUE(reader);
        sqlite3_stmt* count = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(reader->connection(),
                                     "SELECT count(*) FROM t WHERE v != zeroblob(4000)", -1,
                                     &count, nullptr),
                  SQLITE_OK);
        ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int64(count, 0), rows) << (reopened ? "reopened" : "alongside");
        sqlite3_finalize(count);
    }
}

// A sync run's session copies its log back after some thousands of pages and then writes the log
// over from its start: the file is kept at the size the run needs (an ordinary session would cut
// it back to its smaller bound at the first commit after the copy, and the run grow it again),
// and every commit still stands for another connection.
TEST(SessionFactory, ASyncRunsSessionWritesItsLogOverInPlaceAfterACopy)
{
    NXSessionFactory factory("bulk.sql", 1);
    ASSERT_TRUE(factory.createAndOpenDatabase());
    auto bulk = factory.createBulkWriteSession();
    ASSERT_TRUE(bulk);
    sqlite3* writer = bulk->connection();
    ASSERT_TRUE(exec(writer, "CREATE TABLE t (v BLOB)"));
    // Commits of about 1,000 pages each, past the point where the log is copied back.
    constexpr int kRowsPerCommit = 1000;
    const int commits = NXSessionFactory::kBulkCheckpointPages / kRowsPerCommit + 3;
    for (int i = 0; i < commits; ++i)
        ASSERT_TRUE(exec(writer, "BEGIN; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                                 "FROM n WHERE i < " + QByteArray::number(kRowsPerCommit)
                                     + ") INSERT INTO t SELECT randomblob(4000) FROM n; COMMIT"));
    const QString log = factory.databasePath() + "-wal";
    EXPECT_GT(QFileInfo(log).size(), NXSessionFactory::kJournalSizeLimit);
    EXPECT_LE(QFileInfo(log).size(), NXSessionFactory::kBulkJournalSizeLimit);
    auto reader = factory.createSession();
    ASSERT_TRUE(reader);
    EXPECT_EQ(text(reader->connection(), "SELECT count(*) FROM t"),
              QByteArray::number(commits * kRowsPerCommit));
}

// A database an earlier release kept with a rollback journal is carried into the write-ahead
// log at its first open with every row; once the last connection closes, the log is copied back
// and removed, and the file alone holds everything.
TEST(SessionFactory, AJournaledDatabaseConvertsToTheLogAndTheFileHoldsAllOnceClosed)
{
    const QString path = QDir::homePath() + "/older.sql";
    {
        sqlite3* older = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &older), SQLITE_OK);
        ASSERT_TRUE(exec(older, "PRAGMA journal_mode = PERSIST; CREATE TABLE t (x INTEGER); "
                                "INSERT INTO t VALUES (1)"));
        sqlite3_close(older);
    }
    ASSERT_TRUE(QFile::exists(path + "-journal")) << "the kept journal of the earlier release";
    {
        LogCapture log;
        NXSessionFactory factory("older.sql", 1);
        ASSERT_TRUE(factory.openDatabase());
        sqlite3* main = factory.mainSession()->connection();
        EXPECT_EQ(text(main, "PRAGMA journal_mode"), "wal");
        EXPECT_EQ(text(main, "PRAGMA synchronous"), "2") << "every commit synced";
        EXPECT_EQ(text(main, "SELECT count(*) FROM t"), "1");
        auto reader = factory.createSession();
        ASSERT_TRUE(reader);
        EXPECT_EQ(text(reader->connection(), "PRAGMA journal_mode"), "wal");
        // A reader in the middle of a read does not keep a writer waiting, and sees what was
        // there when its read began.
        ASSERT_TRUE(exec(reader->connection(), "BEGIN; SELECT count(*) FROM t"));
        ASSERT_TRUE(exec(main, "INSERT INTO t VALUES (2)"));
        EXPECT_EQ(text(reader->connection(), "SELECT count(*) FROM t"), "1");
        ASSERT_TRUE(exec(reader->connection(), "COMMIT"));
        EXPECT_EQ(text(reader->connection(), "SELECT count(*) FROM t"), "2");
        EXPECT_TRUE(QFile::exists(path + "-wal"));
        EXPECT_EQ(log.lines().filter("WARNING").size(), 0) << qPrintable(log.lines().join('\n'));
    }
    EXPECT_FALSE(QFile::exists(path + "-wal"));
    EXPECT_FALSE(QFile::exists(path + "-shm"));
    // Read as a file of its own (a copy, a backup tool).
    sqlite3* copy = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &copy, SQLITE_OPEN_READONLY,
                              nullptr),
              SQLITE_OK);
    EXPECT_EQ(text(copy, "SELECT count(*) FROM t"), "2");
    sqlite3_close(copy);
}

// Connections opening at once (the start's readers beside the main one) wait for the one that
// converts the file to the log or recovers its log, rather than take "database is locked" and
// fall back to a kept journal.
TEST(SessionFactory, ConnectionsOpeningAtOnceAllKeepTheLog)
{
    const struct {
        const char* name;
        const char* setup; // how the file was left before the connections open
    } cases[] = {
        {"a journaled database", "PRAGMA journal_mode = PERSIST; CREATE TABLE t (x INTEGER)"},
        {"a database in the log, all closed",
         "PRAGMA journal_mode = WAL; CREATE TABLE t (x INTEGER)"},
    };
    constexpr int kConnections = 8;
    constexpr int kRounds = 20;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int round = 0; round < kRounds; ++round) {
            const QString name = QStringLiteral("together-%1-%2.sql").arg(&c - cases).arg(round);
            const QString path = QDir::homePath() + "/" + name;
            sqlite3* setup = nullptr;
            ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &setup), SQLITE_OK);
            const bool made = exec(setup, c.setup);
            sqlite3_close(setup);
            ASSERT_TRUE(made);
            LogCapture log;
            const NXSessionFactory factory(name, 1);
            std::vector<std::shared_ptr<NXSession>> sessions(kConnections);
            std::latch start(kConnections);
            std::vector<std::thread> threads;
            for (int i = 0; i < kConnections; ++i)
                threads.emplace_back([&, i] {
                    start.arrive_and_wait();
                    sessions[size_t(i)] = factory.createSession();
                });
            for (std::thread& thread : threads)
                thread.join();
            for (const auto& session : sessions) {
                ASSERT_TRUE(session);
                EXPECT_EQ(text(session->connection(), "PRAGMA journal_mode"), "wal");
            }
            ASSERT_EQ(log.lines().filter("WARNING").size(), 0)
                << "round " << round << ":\n" << qPrintable(log.lines().join('\n'));
        }
    }
}

// The log and its index hold the same rows as the database: the user's alone, made so when
// SQLite creates them and tightened when an earlier release left them open to others.
TEST(SessionFactory, TheLogAndItsIndexAreTheUsersAlone)
{
    const mode_t previous = ::umask(022);
    const QString path = QDir::homePath() + "/private.sql";
    for (const bool leftOpen : {false, true}) {
        SCOPED_TRACE(leftOpen ? "left open to others" : "made here");
        NXSessionFactory factory("private.sql", 1);
        ASSERT_TRUE(factory.createAndOpenDatabase());
        auto keeper = factory.createSession(); // keeps the log while the main session goes
        ASSERT_TRUE(keeper);
        ASSERT_TRUE(exec(keeper->connection(), "CREATE TABLE IF NOT EXISTS t (x INTEGER); "
                                               "INSERT INTO t VALUES (1)"));
        if (leftOpen) {
            factory.closeDatabase();
            for (const char* suffix : {"", "-wal", "-shm"})
                ASSERT_EQ(::chmod(QFile::encodeName(path + suffix).constData(), 0644), 0);
            ASSERT_TRUE(factory.openDatabase());
        }
        for (const char* suffix : {"", "-wal", "-shm"})
            EXPECT_EQ(modeOf(path + suffix), 0600) << suffix;
    }
    ::umask(previous);
}

// A writer killed at any moment (between commits, in the middle of a transaction, while the
// log is copied back into the file) loses no commit it finished, keeps none of the one it did
// not, and leaves a file that reads whole.
TEST(SessionFactory, AWriterKilledAtAnyMomentLosesNoCommitAndLeavesTheFileWhole)
{
    constexpr int kRowsPerCommit = 150; // some 80 pages a commit: the log is copied back often
    for (const int killAfter : {1, 7, 23, 41}) {
        SCOPED_TRACE(testing::Message() << "killed after commit " << killAfter);
        const QString name = QStringLiteral("killed-%1.sql").arg(killAfter);
        int pipeEnds[2];
        ASSERT_EQ(::pipe(pipeEnds), 0);
        fflush(nullptr);
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            ::close(pipeEnds[0]);
            NXSessionFactory factory(name, 1);
            if (!factory.createAndOpenDatabase())
                _exit(1);
            sqlite3* db = factory.mainSession()->connection();
            if (!exec(db, "CREATE TABLE t (batch INTEGER, v BLOB)"))
                _exit(1);
            for (int batch = 1;; ++batch) {
                const QByteArray sql = "BEGIN IMMEDIATE; WITH RECURSIVE n(i) AS (SELECT 1 UNION "
                                       "ALL SELECT i + 1 FROM n WHERE i < "
                    + QByteArray::number(kRowsPerCommit) + ") INSERT INTO t SELECT "
                    + QByteArray::number(batch) + ", randomblob(2000) FROM n; COMMIT";
                if (!exec(db, sql))
                    _exit(1);
                if (::write(pipeEnds[1], &batch, sizeof batch) != sizeof batch)
                    _exit(1);
            }
        }
        ::close(pipeEnds[1]);
        int committed = 0;
        for (int batch = 0; committed < killAfter;) {
            ASSERT_EQ(::read(pipeEnds[0], &batch, sizeof batch), ssize_t(sizeof batch));
            committed = batch;
        }
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended on its own: " << status;
        // The commits it reported after the ones read above.
        for (int batch = 0; ::read(pipeEnds[0], &batch, sizeof batch) == ssize_t(sizeof batch);)
            committed = batch;
        ::close(pipeEnds[0]);

        NXSessionFactory factory(name, 1);
        ASSERT_TRUE(factory.openDatabase());
        sqlite3* db = factory.mainSession()->connection();
        EXPECT_EQ(text(db, "PRAGMA integrity_check"), "ok");
        const int batches = text(db, "SELECT count(DISTINCT batch) FROM t").toInt();
        EXPECT_GE(batches, committed) << "a finished commit was lost";
        EXPECT_LE(batches, committed + 1) << "only the commit it was killed in may stand unreported";
        EXPECT_EQ(text(db, "SELECT count(*) FROM t").toInt(), batches * kRowsPerCommit)
            << "part of a commit";
        EXPECT_EQ(text(db, "SELECT max(batch) FROM t").toInt(), batches);
    }
}

// A connection's log writes are gathered before they reach the file. Another connection must never
// see the file without them: not when it reads what was committed, and not when it writes the log
// after a rollback (frames of a rolled-back transaction landing late would overwrite its own).
TEST(SessionFactory, GatheredLogWritesLandBeforeAnotherConnectionReadsOrWritesTheLog)
{
    struct Case {
        const char* name;
        bool rollBackFirst; // the first writer's transaction spills frames, then rolls back
    };
    for (const Case& c : {Case {"commit, then read", false}, Case {"rollback, then write", true}}) {
        SCOPED_TRACE(c.name);
        const QString name = QStringLiteral("gathered-%1.sql").arg(c.rollBackFirst);
        NXSessionFactory factory(name, 1);
        ASSERT_TRUE(factory.createAndOpenDatabase());
        auto first = factory.createSession();
        auto second = factory.createSession();
        ASSERT_TRUE(first && second);
        sqlite3* a = first->connection();
        sqlite3* b = second->connection();
        ASSERT_TRUE(exec(a, "CREATE TABLE t (who TEXT, v BLOB)"));
        // A tiny page cache makes the first writer write frames mid-transaction. Without a sync
        // at each commit, the file layer alone must put the frames in the file in time.
        ASSERT_TRUE(exec(a, "PRAGMA cache_size = 10"));
        for (sqlite3* db : {a, b})
            ASSERT_TRUE(exec(db, "PRAGMA synchronous = NORMAL"));
        const QByteArray many = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                "WHERE i < 300) INSERT INTO t SELECT ";
        ASSERT_TRUE(exec(a, "BEGIN IMMEDIATE; " + many + "'a', randomblob(1000) FROM n"));
        ASSERT_TRUE(exec(a, c.rollBackFirst ? "ROLLBACK" : "COMMIT"));
        // The second connection writes frames where the rolled-back ones stood, then reads.
        ASSERT_TRUE(exec(b,
                         "BEGIN IMMEDIATE; " + QByteArray(many).replace("300", "20")
                             + "'b', randomblob(1000) FROM n; COMMIT"));
        EXPECT_EQ(text(b, "SELECT count(*) FROM t WHERE who = 'a'"), c.rollBackFirst ? "0" : "300");
        // The first connection goes on: nothing it held may land now.
        ASSERT_TRUE(exec(a, "INSERT INTO t VALUES ('a2', zeroblob(10))"));
        first.reset();
        second.reset();
        factory.closeDatabase();
        sqlite3* check = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(factory.databasePath()).constData(), &check),
                  SQLITE_OK);
        EXPECT_EQ(text(check, "PRAGMA integrity_check"), "ok");
        EXPECT_EQ(text(check, "SELECT count(*) FROM t WHERE who = 'b'"), "20");
        EXPECT_EQ(text(check, "SELECT count(*) FROM t WHERE who = 'a2'"), "1");
        EXPECT_EQ(text(check, "SELECT count(*) FROM t WHERE who = 'a'"),
                  c.rollBackFirst ? "0" : "300");
        sqlite3_close(check);
    }
}

namespace {

// Inserts `rows` rows of `bytes` random bytes each, numbered from `first`; for a transaction of
// its own or a part of one.
QByteArray insertRows(int first, int rows, int bytes)
{
    return "WITH RECURSIVE n(i) AS (SELECT " + QByteArray::number(first)
        + " UNION ALL SELECT i + 1 FROM n WHERE i < " + QByteArray::number(first + rows - 1)
        + ") INSERT INTO t SELECT i, randomblob(" + QByteArray::number(bytes) + ") FROM n";
}

} // namespace

// The log's writes are held and written together, in one call up to some megabytes. Commits of
// every size (a page, some hundred pages, more than is ever held at once) reach another
// connection the moment they are made, and a page the writer's own small cache let go of in the
// middle of its transaction reads back as it was written.
TEST(SessionFactory, GatheredLogWritesReadBackAndEveryCommitReachesAnotherConnection)
{
    const struct {
        const char* name;
        int rows;
        int bytes;
    } commits[] = {
        {"one row", 1, 100},
        {"some hundred pages", 300, 1000},
        {"more than is held at once", 1500, 4000},
        {"one row after it", 1, 100},
    };
    NXSessionFactory factory("readback.sql", 1);
    ASSERT_TRUE(factory.createAndOpenDatabase());
    auto writing = factory.createSession();
    auto reading = factory.createSession();
    ASSERT_TRUE(writing && reading);
    sqlite3* writer = writing->connection();
    sqlite3* reader = reading->connection();
    ASSERT_TRUE(exec(writer, "CREATE TABLE t (i INTEGER PRIMARY KEY, v BLOB); "
                             "CREATE INDEX t_v ON t (v); PRAGMA cache_size = 10"));
    int total = 0;
    for (const auto& c : commits) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(exec(writer, "BEGIN IMMEDIATE; " + insertRows(total + 1, c.rows, c.bytes)));
        const QByteArray expected = QByteArray::number(total + c.rows);
        // Read back through the index and the table, most of both no longer in the cache.
        EXPECT_EQ(text(writer, "SELECT count(*) FROM t INDEXED BY t_v WHERE v IS NOT NULL"),
                  expected);
        EXPECT_EQ(text(writer, "PRAGMA integrity_check"), "ok");
        EXPECT_EQ(text(reader, "SELECT count(*) FROM t"), QByteArray::number(total))
            << "seen before its commit";
        ASSERT_TRUE(exec(writer, "COMMIT"));
        total += c.rows;
        EXPECT_EQ(text(reader, "SELECT count(*) FROM t"), expected);
        EXPECT_EQ(text(reader, "SELECT max(i) FROM t"), expected);
    }
}

// A log write the file refuses (here the process's file size limit) fails the commit that needed
// it, whether it was due when the held bytes filled up or at the commit; the file keeps every
// earlier commit and nothing of the failed one, and takes new ones from any connection once
// writes work again.
TEST(SessionFactory, ALogWriteTheFileRefusesFailsItsCommitAndTheFileStaysWhole)
{
    const struct {
        const char* name;
        int rows; // of 4,000 bytes
    } cases[] = {
        {"written at the commit", 100},
        {"written when the held bytes fill up", 1500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QStringLiteral("refused-%1.sql").arg(c.rows);
        {
            NXSessionFactory factory(name, 1);
            ASSERT_TRUE(factory.createAndOpenDatabase());
            sqlite3* db = factory.mainSession()->connection();
            ASSERT_TRUE(exec(db, "CREATE TABLE t (i INTEGER PRIMARY KEY, v BLOB); "
                             + insertRows(1, 10, 4000)));
            const QString log = factory.databasePath() + "-wal";
            // Writes past the limit fail with EFBIG instead of ending the process.
            struct sigaction ignore = {}, previous = {};
            ignore.sa_handler = SIG_IGN;
            ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previous), 0);
            struct rlimit before = {};
            ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
            struct rlimit limited = before;
            limited.rlim_cur = rlim_t(QFileInfo(log).size() + 64 * 1024);
            ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
            const int rc = sqlite3_exec(db, "BEGIN IMMEDIATE; " + insertRows(11, c.rows, 4000)
                                                + "; COMMIT",
                                        nullptr, nullptr, nullptr);
            ::setrlimit(RLIMIT_FSIZE, &before);
            ::sigaction(SIGXFSZ, &previous, nullptr);
            EXPECT_TRUE(rc == SQLITE_FULL || (rc & 0xff) == SQLITE_IOERR) << rc;
            exec(db, "ROLLBACK");
            EXPECT_EQ(text(db, "SELECT count(*) FROM t"), "10");
            // Another connection takes the log's write lock after it, then the first goes on.
            auto other = factory.createSession();
            ASSERT_TRUE(other);
            EXPECT_TRUE(exec(other->connection(), insertRows(11, 5, 4000)));
            EXPECT_TRUE(exec(db, insertRows(16, 1, 10)));
        }
        NXSessionFactory factory(name, 1);
        ASSERT_TRUE(factory.openDatabase());
        sqlite3* db = factory.mainSession()->connection();
        EXPECT_EQ(text(db, "PRAGMA integrity_check"), "ok");
        EXPECT_EQ(text(db, "SELECT count(*) FROM t"), "16");
    }
}

// Once reserved, the pages every connection reads are cached in the reserved memory and given
// back when it closes; pages too large for its slots go to the heap. Whatever the page size,
// every connection, on any thread and after the library is initialised again, reads the rows
// that were written.
TEST(SessionFactory, ConnectionsCacheTheirPagesInTheReservedMemoryAndReadTheSameRows)
{
    NXSessionFactory::reservePageCache();
    NXSessionFactory::reservePageCache(); // a second call keeps the first reservation
    const auto pagesInReservedMemory = [] {
        int used = 0;
        int highest = 0;
        sqlite3_status(SQLITE_STATUS_PAGECACHE_USED, &used, &highest, 0);
        return used;
    };
    const struct {
        int pageSize;
        bool fitsASlot;
    } cases[] = {{1024, true}, {4096, true}, {8192, false}, {65536, false}};
    for (const auto& each : cases) {
        SCOPED_TRACE(each.pageSize);
        const QByteArray name = "cache" + QByteArray::number(each.pageSize) + ".sql";
        {
            // Written with the library's own allocations, before the factory sets it up again.
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(QFile::encodeName(QDir::homePath() + "/" + name).constData(),
                                   &db),
                      SQLITE_OK);
            ASSERT_TRUE(exec(db, "PRAGMA page_size = " + QByteArray::number(each.pageSize)));
            ASSERT_TRUE(exec(db, "CREATE TABLE t (v TEXT); WITH RECURSIVE n(i) AS (SELECT 1 "
                                 "UNION ALL SELECT i + 1 FROM n WHERE i < 3000) INSERT INTO t "
                                 "SELECT printf('%0200d', i) FROM n"));
            EXPECT_EQ(text(db, "PRAGMA page_size"), QByteArray::number(each.pageSize));
            sqlite3_close(db);
        }
        NXSessionFactory factory(QString::fromLatin1(name), 1);
        for (int opening = 0; opening < 2; ++opening) {
            ASSERT_TRUE(factory.createAndOpenDatabase());
            sqlite3* main = factory.mainSession()->connection();
            EXPECT_EQ(text(main, "SELECT count(*) FROM t"), "3000");
            EXPECT_EQ(text(main, "SELECT sum(CAST(v AS INTEGER)) FROM t"), "4501500");
            EXPECT_EQ(text(main, "SELECT min(length(v)) = 200 AND max(length(v)) = 200 FROM t"),
                      "1");
            const int cached = pagesInReservedMemory();
            if (each.fitsASlot)
                EXPECT_GT(cached, 3000 * 200 / each.pageSize / 2);
            else
                EXPECT_EQ(cached, 0);
            // Readers on threads of their own, at the same time.
            std::vector<QByteArray> read(4);
            {
                std::latch together(int(read.size()));
                std::vector<std::jthread> readers;
                for (QByteArray& answer : read)
                    readers.emplace_back([&factory, &answer, &together] {
                        const auto session = factory.createSession();
                        together.arrive_and_wait();
                        if (session)
                            answer = text(session->connection(),
                                          "SELECT sum(CAST(v AS INTEGER)) FROM t");
                    });
            }
            for (const QByteArray& answer : read)
                EXPECT_EQ(answer, "4501500");
            EXPECT_EQ(pagesInReservedMemory(), cached);
            EXPECT_TRUE(factory.closeDatabase());
            EXPECT_EQ(pagesInReservedMemory(), 0);
        }
    }
}
