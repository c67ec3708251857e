#include "storage/NXSessionFactory.h"

#include "LogCapture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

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
    const auto exec = [](sqlite3* db, const QByteArray& sql) {
        return sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    };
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
