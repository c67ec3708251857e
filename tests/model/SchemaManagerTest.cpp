/*
 * Runs the schema manager against real SQLite files in the standard data location and checks what
 * is left on disk, in the tables and in the log. The managers keep their state in statics, so the
 * fixture resets them before each of its tests and closes the schema afterwards. Most tests go
 * through open(), then query through the broker the manager hands out; once the schema is closed
 * or has failed to open, that broker is gone and the file is read through a separate connection.
 * The later tests cover interrupted first starts, wipes, and the move of a database from its
 * legacy folder, side files included.
 */
#include "core/Log.h"
#include "model/BVCategory.h"
#include "model/BVObjectManager.h"
#include "model/BVPreferences.h"
#include "model/BVProject.h"
#include "model/BVRepository.h"
#include "model/BVSchemaManager.h"
#include "model/BVTask.h"
#include "storage/EXBroker.h"
#include "storage/EXPersistenceManager.h"
#include "storage/EXStatement.h"
#include "storage/NXSessionFactory.h"
#include "values/EXLocalizable.h"
#include "values/NXEnvironment.h"

#include "EventLoop.h"
#include "LogCapture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// The category keys a new database holds, in the order of bv_sequence and without the "${...}"
// they are stored in. Several tests compare the whole list, so a new default category or another
// order has to be entered here too.
const QStringList kCategoryOrder = {"WaitingFor", "ToDos",  "Calls",      "Emails",
                                    "Computer",   "Office", "Home",       "Errands",
                                    "Agendas",    "ReadReview", "IssuesProblems", "Questions",
                                    "Ideas"};

// The fixture deletes no files. A test that expects a new database therefore relies on an empty
// standard location when it starts, and a test that needs a second new one removes the file
// itself.
class SchemaManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // standardFile() names the desktop path, and the manager uses a different one when this
        // flag is off, so the flag must be set before a path is asked for.
        NXEnvironment::setDesktop(true);
        EXPersistenceManager::resetForTesting();
        BVObjectManager::resetForTesting();
        BVSchemaManager::resetForTesting();
        // Several tests count rows in bv_task_fts, so indexing is switched on before a database is
        // opened.
        EXPersistenceManager::setFullTextIndexingEnabled(true);
    }
    void TearDown() override
    {
        BVSchemaManager::closeSchema();
        BVSchemaManager::resetForTesting();
    }
    // Opens the database at the standard place as the application does.
    bool open()
    {
        // The folder is passed by reference and the path lookup may change it; outside the desktop
        // it turns 3 into 0. So the lookup has to come before openSchema() receives the folder.
        int32_t folder = BVSchemaManager::standardBaseFolder();
        const QString path = BVSchemaManager::schemaPathUsingBaseFolder(folder);
        return BVSchemaManager::openSchema(path, folder);
    }
    // Spelled out here instead of asked of the manager, so that a change of the path there makes
    // tests fail.
    QString standardFile() const
    {
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
            + "/Brivanta/brivanta.sql";
    }
    // Needs an open schema: schemaBroker() is null after a failed open, and this dereferences it
    // unchecked.
    EXBroker& broker() { return *BVSchemaManager::schemaBroker(); }
    std::shared_ptr<EXBroker> deviceBroker; // as the sync managers would hold it
    // Gives -1 when the statement fails or has no row, which keeps a failed query apart from a
    // real count of 0: a check for 0 rows does not pass just because the table is missing.
    int64_t scalar(const QString& sql)
    {
        EXStatement statement(broker().connection());
        return statement.prepareAndExecute(sql) && statement.nextResult() ? statement.readInteger()
                                                                          : -1;
    }
    // Reads the closed database file through a connection of its own: the first column of the
    // first row as an integer, -1 when there is none.
    int64_t fileScalar(const QString& sql) const
    {
        sqlite3* connection = nullptr;
        int64_t value = -1;
        if (sqlite3_open(QFile::encodeName(standardFile()).constData(), &connection) == SQLITE_OK) {
            // The statement lives in this inner block so that it is destroyed before the
            // connection is closed below.
            EXStatement statement(connection);
            if (statement.prepareAndExecute(sql) && statement.nextResult())
                value = statement.readInteger();
        }
        // Runs after a failed open as well, because sqlite3_open() usually hands back a handle
        // even then and it must be released; a null handle is accepted and ignored.
        sqlite3_close_v2(connection);
        return value;
    }
    QStringList categoryKeys()
    {
        QStringList keys;
        EXStatement statement(broker().connection());
        statement.prepareAndExecute("SELECT bv_name FROM bv_category ORDER BY bv_sequence");
        while (statement.nextResult()) {
            QString name = statement.readString();
            // For "${Calls}", 8 characters long, this takes 5 characters from position 2 and gives
            // "Calls". A name stored without the wrapping would lose characters too, "Home"
            // becoming "m", and so fail the comparison with the expected keys.
            keys.append(name.mid(2, name.size() - 3)); // "${Key}"
        }
        return keys;
    }
};

} // namespace

namespace {
// Picks the lines logged by upgrade steps; an empty list means that no step ran.
QStringList stepsOf(const LogCapture& log)
{
    return log.lines().filter("to schema version");
}
} // namespace

TEST_F(SchemaManagerTest, ANewDatabaseHoldsTheRepositoryAndTheBuiltInObjects)
{
    LogCapture log;
    ASSERT_TRUE(open());
    EXPECT_TRUE(QFile::exists(standardFile()));
    EXPECT_TRUE(log.contains("INFO: Database was opened successfully"));
    EXPECT_EQ(scalar("SELECT count(*) FROM bv_repository"), 1);
    // 14 is the current schema version. It is repeated in other tests here and sets the end of the
    // version range in the upgrade tests, so all of these change together when a version is added.
    EXPECT_EQ(BVRepository::schemaVersionWithBroker(broker()), 14);
    EXPECT_EQ(categoryKeys(), kCategoryOrder);
    // Each shows as a text of the English table, never as its bare key.
    const auto texts = EXLocalizable::parseTable(EXLocalizable::englishTable());
    for (const QString& key : categoryKeys() + QStringList{"Miscellaneous"})
        EXPECT_TRUE(texts.contains(key)) << qPrintable(key);
    EXPECT_EQ(scalar("SELECT count(*) FROM bv_project"), 1);
    auto misc = BVProject::loadProject(broker(), BVProject::lookUpMiscellaneousIdWithBroker(broker()));
    ASSERT_TRUE(misc);
    EXPECT_EQ(misc->type(), 0);
    EXPECT_EQ(misc->indicator(), 101);
    EXPECT_EQ(misc->status(), 1);
    EXPECT_EQ(misc->name(), "${Miscellaneous}");
    EXPECT_EQ(scalar("SELECT count(*) FROM bv_task"), 0);
    // The brokers are handed out.
    EXPECT_NE(BVObjectManager::userBroker(), nullptr);
    EXPECT_EQ(EXPersistenceManager::schemaBroker(), BVSchemaManager::schemaBroker());
    EXPECT_EQ(EXPersistenceManager::cacheSize(), 0);
}

TEST_F(SchemaManagerTest, ReopeningRestoresBuiltInObjectsAndAddsNothingElse)
{
    // Only this hook assigns deviceBroker, so the null expected after closing shows that the hook
    // is called again with an empty pointer. Without that call the shared pointer held here would
    // keep the broker alive past the close.
    BVSchemaManager::setSyncHooks({[this](std::shared_ptr<EXBroker> b) { deviceBroker = b; }, {}, {}});
    ASSERT_TRUE(open());
    EXPECT_NE(deviceBroker, nullptr);
    auto misc = BVProject::loadProject(broker(), BVProject::lookUpMiscellaneousIdWithBroker(broker()));
    misc->setStatus(2);
    ASSERT_TRUE(broker().saveObject(*misc));
    ASSERT_TRUE(broker().createStatement()->prepareAndExecute(
        "DELETE FROM bv_category WHERE bv_name = '${ToDos}' OR bv_name = '${Calls}'"));
    BVSchemaManager::closeSchema();
    EXPECT_EQ(deviceBroker, nullptr) << "released on close";

    LogCapture log;
    ASSERT_TRUE(open());
    EXPECT_EQ(stepsOf(log), QStringList()) << "a current database is not upgraded";
    QStringList expected = kCategoryOrder;
    expected.removeAll("Calls");
    expected.removeAll("ToDos");
    expected.append("ToDos");
    EXPECT_EQ(categoryKeys(), expected) << "the built-in category comes back, defaults do not";
    misc = BVProject::loadProject(broker(), misc->oid());
    // The status was saved as 2 above, so reading 1 shows that opening resets the built-in project
    // and does not only check that it exists.
    EXPECT_EQ(misc->status(), 1);
    EXPECT_EQ(scalar("SELECT count(*) FROM bv_repository"), 1);
}

TEST_F(SchemaManagerTest, ADatabaseMadeBeforeAnIndexExistedGetsItOnOpening)
{
    const QString count = "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = "
                          "'bv_task_project_status_changed_idx'";
    ASSERT_TRUE(open());
    // Shows that a new database has the index to begin with; only then does the drop below set up
    // the case.
    ASSERT_EQ(scalar(count), 1);
    ASSERT_TRUE(broker().createStatement()->prepareAndExecute(
        "DROP INDEX bv_task_project_status_changed_idx"));
    BVSchemaManager::closeSchema();

    LogCapture log;
    ASSERT_TRUE(open());
    EXPECT_EQ(scalar(count), 1);
    // The version stays at 14 throughout, so the index has to come from work done at every opening
    // and not from an upgrade step.
    EXPECT_EQ(stepsOf(log), QStringList()) << "no upgrade for it";
}

TEST_F(SchemaManagerTest, ADatabaseMadeWithIndexesSinceReplacedEndsWithTheNewSetOnOpening)
{
    // Indexes of earlier builds, written as those builds made them.
    const QStringList earlier = {
        "CREATE INDEX bv_task_status_repeat_idx ON bv_task (bv_status, bv_repeat)",
        "CREATE INDEX bv_task_flagged_due_idx ON bv_task (bv_flagged, bv_due, bv_status, "
        "bv_project_ref, bv_sequence)",
        "CREATE INDEX bv_task_open_due_idx ON bv_task (bv_due, bv_priority, bv_project_ref, "
        "bv_status) WHERE bv_status >= 2 AND bv_status < 4",
        "CREATE INDEX bv_task_open_dated_idx ON bv_task (bv_due, bv_priority, bv_project_ref, "
        "bv_status) WHERE bv_status >= 2 AND bv_status < 4 AND bv_due != 0",
    };
    // Joins the name and the SQL of each index into one text, so an index with the right name but
    // another definition also counts as different. The inner ORDER BY makes the texts comparable.
    // Indexes SQLite creates by itself have a null sql, which makes their whole entry null, and
    // group_concat() skips those.
    const QString indexes = "SELECT group_concat(name || ': ' || sql, char(10)) FROM (SELECT "
                            "name, sql FROM sqlite_master WHERE type = 'index' AND tbl_name = "
                            "'bv_task' ORDER BY name)";
    const auto text = [&] {
        QString all;
        auto statement = broker().createStatement();
        EXPECT_TRUE(statement->prepareSQL(indexes));
        EXPECT_TRUE(statement->executeForEachRow([&](EXStatement& s) { all = s.readString(); }));
        return all;
    };
    ASSERT_TRUE(open());
    const QString fresh = text();
    for (const QString& sql : earlier)
        ASSERT_TRUE(broker().createStatement()->prepareAndExecute(sql)) << qPrintable(sql);
    // Proves that the earlier indexes really are in the file; otherwise the equality after
    // reopening would show nothing.
    ASSERT_NE(text(), fresh);
    BVSchemaManager::closeSchema();

    LogCapture log;
    ASSERT_TRUE(open());
    EXPECT_EQ(text(), fresh);
    EXPECT_EQ(stepsOf(log), QStringList()) << "no upgrade for it";
    // A further round catches an opening that would drop and create indexes in turn, which one
    // reopening alone would not show.
    BVSchemaManager::closeSchema();
    ASSERT_TRUE(open());
    EXPECT_EQ(text(), fresh) << "and it stays so";
}

TEST_F(SchemaManagerTest, AnOlderDatabaseIsUpgradedInOneTransaction)
{
    ASSERT_TRUE(open());
    BVTask task;
    task.setName("kept");
    ASSERT_TRUE(broker().persistObject(task));
    // Pretend the file is at version 13: the last step runs again, the data stays.
    ASSERT_TRUE(broker().createStatement()->prepareAndExecute(
        "UPDATE bv_repository SET bv_schema_version = 13"));
    BVSchemaManager::closeSchema();

    LogCapture log;
    ASSERT_TRUE(open());
    EXPECT_FALSE(stepsOf(log).isEmpty());
    EXPECT_EQ(BVRepository::schemaVersionWithBroker(broker()), 14);
    EXPECT_EQ(BVTask::loadTask(broker(), task.oid())->name(), "kept");
    // Exactly 1 is expected: 0 would mean that the upgrade lost the search entry, 2 that it
    // indexed the task a second time.
    EXPECT_EQ(scalar("SELECT count(*) FROM bv_task_fts WHERE bv_task_fts MATCH 'kept'"), 1);
}

TEST_F(SchemaManagerTest, AFailedUpgradeLeavesTheFileAsItWas)
{
    ASSERT_TRUE(open());
    BVTask task;
    task.setName("kept");
    ASSERT_TRUE(broker().persistObject(task));
    // Version 8 with a task table that cannot take the version-9 columns' fill-in (a view in
    // its place makes the ALTER fail): the whole upgrade must roll back.
    ASSERT_TRUE(broker().createStatement()->prepareAndExecute(
        "UPDATE bv_repository SET bv_schema_version = 8"));
    ASSERT_TRUE(broker().createStatement()->prepareAndExecute(
        "CREATE TABLE bv_task_backup AS SELECT * FROM bv_task"));
    // The rows are copied first, since the drop destroys them, and the view can take the name only
    // once the table is gone. Reading bv_task still works through the view, but SQLite refuses to
    // add a column to one.
    ASSERT_TRUE(broker().createStatement()->prepareAndExecute("DROP TABLE bv_task"));
    ASSERT_TRUE(broker().createStatement()->prepareAndExecute(
        "CREATE VIEW bv_task AS SELECT * FROM bv_task_backup"));
    BVSchemaManager::closeSchema();

    LogCapture log;
    EXPECT_FALSE(open()) << "an open on an old schema would fail every later write";
    EXPECT_TRUE(log.contains("ERROR: Could not upgrade database schema."));
    EXPECT_FALSE(log.contains("INFO: Database was opened successfully"));
    EXPECT_EQ(BVSchemaManager::schemaBroker(), nullptr);
    EXPECT_EQ(BVObjectManager::userBroker(), nullptr);
    // No broker exists after the failed open, so the file is read directly. The version must still
    // be 8: had the new number been stored, the next start would skip the steps that never took
    // effect.
    EXPECT_EQ(fileScalar("SELECT bv_schema_version FROM bv_repository"), 8)
        << "tried again next start";
    EXPECT_EQ(fileScalar("SELECT count(*) FROM sqlite_master WHERE name = 'bv_task' AND "
                         "type = 'view'"),
              1)
        << "nothing of the upgrade stayed";

    // Once the file is mended, the next start upgrades it.
    ASSERT_EQ(fileScalar("DROP VIEW bv_task"), -1);
    // fileScalar() serves to run a statement here; a rename yields no row, so -1 is the normal
    // result. The view has to be dropped first because it occupies the name. The open() below then
    // upgrades from version 8 again.
    ASSERT_EQ(fileScalar("ALTER TABLE bv_task_backup RENAME TO bv_task"), -1);
    ASSERT_TRUE(open());
    EXPECT_EQ(BVRepository::schemaVersionWithBroker(broker()), 14);
    EXPECT_EQ(BVTask::loadTask(broker(), task.oid())->name(), "kept");
}

TEST_F(SchemaManagerTest, AnUnopenablePathReportsFailure)
{
    // A directory where the file should be.
    QDir().mkpath(standardFile());
    LogCapture log;
    EXPECT_FALSE(open());
    EXPECT_FALSE(log.contains("INFO: Database was opened successfully"));
    EXPECT_EQ(BVObjectManager::userBroker(), nullptr);
    EXPECT_EQ(BVSchemaManager::schemaBroker(), nullptr);
    // The fixture leaves files alone, so the directory is taken away here; the permission check
    // that follows is then about the folder and not about this obstacle.
    QDir().rmdir(standardFile());

    if (geteuid() != 0) { // root reads anything
        const QString folder = QFileInfo(standardFile()).path();
        // Read permission alone lets the owner list the folder but not reach or create a file in
        // it. The full permissions are given back right after the check, or nothing later could
        // enter or clean the folder.
        QFile::setPermissions(folder, QFileDevice::ReadOwner);
        EXPECT_FALSE(open());
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                          | QFileDevice::ExeOwner);
    }
}

// What every first start must leave, whatever happened to the starts before it.
#define EXPECT_COMPLETE_NEW_DATABASE()                                                           \
    do {                                                                                         \
        EXPECT_EQ(scalar("SELECT count(*) FROM bv_repository"), 1);                              \
        EXPECT_EQ(BVRepository::schemaVersionWithBroker(broker()), 14);                          \
        EXPECT_EQ(categoryKeys(), kCategoryOrder);                                               \
        EXPECT_GT(BVProject::lookUpMiscellaneousIdWithBroker(broker()), 0);                      \
    } while (false)

// The file's existence does not mean that it holds a schema. SQLite accepts a file of zero bytes
// as an empty database, so the manager has to look inside before it decides between creating and
// upgrading.
TEST_F(SchemaManagerTest, AnEmptyFileIsTakenForANewDatabase)
{
    QDir().mkpath(QFileInfo(standardFile()).path());
    QFile empty(standardFile());
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    LogCapture log;
    ASSERT_TRUE(open());
    EXPECT_TRUE(log.contains("INFO: Database was opened successfully"));
    EXPECT_COMPLETE_NEW_DATABASE();
    auto task = BVObjectManager::newTask();
    task->setName("first");
    EXPECT_TRUE(BVObjectManager::addTask(*task)) << "writes work";
}

TEST_F(SchemaManagerTest, AFirstStartKilledAtAnyMomentLeavesAFileTheNextStartCompletes)
{
    // A first start logs each step it takes (every statement of the schema, every nested
    // transaction, ...); the child processes below are killed at one of those lines each.
    int total = 0;
    {
        // An undisturbed first start is counted to learn how many lines it logs. Its file is then
        // removed, so that the first child begins from nothing as well.
        LogCapture log;
        ASSERT_TRUE(open());
        total = int(log.lines().size());
    }
    BVSchemaManager::closeSchema();
    ASSERT_TRUE(QFile::remove(standardFile()));
    // With more than 30 lines the 30 kill points computed below all differ, since the step between
    // them is at least 1.
    ASSERT_GT(total, 30);

    constexpr int kStarts = 30;
    for (int i = 0; i < kStarts; ++i) {
        // Spreads the kill points evenly from the first line to the last but one. With 60 lines, i
        // = 0 gives 1, i = 1 gives 1 + 58 / 29 = 3, and i = 29 gives 59. The final line is left
        // out, so a child is always stopped before it has logged everything.
        const int killAt = 1 + i * (total - 2) / (kStarts - 1);
        SCOPED_TRACE(testing::Message() << "killed at log line " << killAt << " of " << total);
        // Output still buffered would be copied into the child by fork() and could then appear
        // twice.
        fflush(nullptr);
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            int lines = 0;
            platform::setLogSink([&](const QString&) {
                // SIGKILL cannot be caught, so no destructor, rollback or close runs in the child;
                // the file stays as it was at that log line.
                if (++lines >= killAt)
                    raise(SIGKILL);
            });
            open();
            // Reached only when the start logged fewer lines than killAt, which the parent then
            // reports. _exit() keeps the child from running the parent's exit handlers or going on
            // with the tests.
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the start was cut off";

        // The next start, as the application makes it.
        EXPECT_TRUE(open());
        // The checks dereference the broker, so they are skipped after a failed open. The failure
        // is already recorded, and the loop goes on to clean up for the next round.
        if (BVSchemaManager::schemaBroker())
            EXPECT_COMPLETE_NEW_DATABASE();
        BVSchemaManager::closeSchema();
        // The side files go too: SQLite could otherwise apply a journal or log left from this
        // round to the next round's database.
        for (const char* suffix : {"", "-journal", "-wal", "-shm"})
            QFile::remove(standardFile() + suffix);
    }
}

TEST_F(SchemaManagerTest, AWipeLeavesWhatANewDatabaseHolds)
{
    ASSERT_TRUE(open());
    const QStringList fresh = categoryKeys();
    auto project = BVObjectManager::newProject();
    project->setName("Garden");
    ASSERT_TRUE(BVObjectManager::addProject(*project));
    auto task = BVObjectManager::newTask();
    task->setName("water the plants");
    ASSERT_TRUE(BVObjectManager::addTask(*task));
    BVSchemaManager::setSyncHooks({{}, [] { return true; }, {}});
    ASSERT_TRUE(BVSchemaManager::clearRepositoryDataAndCreateDefaultCategories(true));
    EXPECT_EQ(categoryKeys(), fresh);
    EXPECT_EQ(scalar("SELECT count(*) FROM bv_project"), 1);
    EXPECT_EQ(scalar("SELECT count(*) FROM bv_task"), 0);
    // The search index is a table of its own, so emptying bv_task does not prove that it is empty;
    // leftover entries would let a search find wiped tasks.
    EXPECT_EQ(scalar("SELECT count(*) FROM bv_task_fts"), 0);
    EXPECT_EQ(scalar("SELECT count(*) FROM bv_repository"), 1);
    EXPECT_TRUE(EXPersistenceManager::autoSynchronizeRepository());
}

TEST_F(SchemaManagerTest, AfterAWipeTheHookRunsOnTheMainThreadWhicheverThreadWiped)
{
    ASSERT_TRUE(open());
    std::vector<std::thread::id> calls;
    BVSchemaManager::setSyncHooks({{}, {}, [&] { calls.push_back(std::this_thread::get_id()); }});
    ASSERT_TRUE(BVSchemaManager::clearRepositoryDataAndCreateDefaultCategories(true));
    // Checked straight after the call: on the main thread the hook has already run when the wipe
    // returns, without any turn of the event loop.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls.back(), std::this_thread::get_id());

    // A sync thread's wipe: the hook waits for the main thread's event loop.
    bool wiped = false;
    std::thread worker(
        [&] { wiped = BVSchemaManager::clearRepositoryDataAndCreateDefaultCategories(false); });
    // The join makes it sound to read wiped here, as the worker has finished writing it.
    worker.join();
    ASSERT_TRUE(wiped);
    // Still one call, because the second is queued and the main thread has not run its event loop
    // yet. The hook appends to calls without a lock, which works only as long as it runs on this
    // thread.
    EXPECT_EQ(calls.size(), 1u);
    ASSERT_TRUE(runEventLoopUntil([&] { return calls.size() == 2; }));
    EXPECT_EQ(calls.back(), std::this_thread::get_id());
}

TEST_F(SchemaManagerTest, TheLegacyPlaceMovesOnlyWhenTheStandardOneIsFree)
{
    BVPreferences::setRepositoryLocation(3); // home folder, "Dropbox/Brivanta"
    const QString legacy = QDir::homePath() + "/Dropbox/Brivanta/brivanta.sql";
    QDir().mkpath(QFileInfo(legacy).path());
    {
        QFile file(legacy);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The content is no database, so the move must not depend on SQLite being able to read the
        // file.
        file.write("legacy");
    }
    {
        QFile journal(legacy + "-journal");
        ASSERT_TRUE(journal.open(QIODevice::WriteOnly));
    }
    LogCapture log;
    BVSchemaManager::migrateDatabaseToStandardLocation();
    EXPECT_TRUE(log.contains("INFO: Legady database file successfully moved to new standard location."));
    EXPECT_FALSE(QFile::exists(legacy));
    EXPECT_TRUE(QFile::exists(standardFile()));
    EXPECT_TRUE(QFile::exists(standardFile() + "-journal")) << "the journal travels with it";

    // Something at the standard place: nothing moves.
    QFile::copy(standardFile(), legacy);
    // Drops the lines of the first move, so the check below sees only what the second call logs,
    // which must be nothing.
    log.clear();
    BVSchemaManager::migrateDatabaseToStandardLocation();
    EXPECT_TRUE(QFile::exists(legacy));
    EXPECT_TRUE(log.lines().isEmpty());

    // A directory at the legacy path: nothing moves.
    QFile::remove(standardFile());
    QFile::remove(legacy);
    QDir().mkpath(legacy);
    BVSchemaManager::migrateDatabaseToStandardLocation();
    EXPECT_FALSE(QFile::exists(standardFile()));
}

// Writes `sql` into a database in write-ahead-log mode at `path` from a process that then dies
// without closing it, as a crash leaves it: the commits are in the log, not yet in the file.
static void leaveCommitsInTheLog(const QString& path, const QByteArray& sql)
{
    fflush(nullptr);
    const pid_t child = fork();
    // A failed ASSERT ends only this helper, and the calling test goes on; its own checks then
    // have to catch the missing data.
    ASSERT_NE(child, -1);
    if (child == 0) {
        sqlite3* db = nullptr;
        const bool written = sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK
            && sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0",
                            nullptr, nullptr, nullptr)
                == SQLITE_OK
            && sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
        // The connection is left open on purpose: closing the last one would write the log back
        // into the database and delete it. Automatic checkpoints are off for the same reason.
        _exit(written ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_GT(QFileInfo(path + "-wal").size(), 0);
}

// A database whose last commits are still in its log keeps them when it moves; a log at the
// standard place without a database of its own is not played into the moved file.
TEST_F(SchemaManagerTest, TheLegacyPlaceMovesWithTheCommitsItsLogHolds)
{
    BVPreferences::setRepositoryLocation(3); // home folder, "Dropbox/Brivanta"
    const QString legacy = QDir::homePath() + "/Dropbox/Brivanta/brivanta.sql";
    QDir().mkpath(QFileInfo(legacy).path());
    leaveCommitsInTheLog(legacy, "CREATE TABLE kept (x INTEGER); INSERT INTO kept VALUES (7)");
    const QString stray = QDir::homePath() + "/stray.sql";
    leaveCommitsInTheLog(stray, "CREATE TABLE stray (x INTEGER); INSERT INTO stray VALUES (1)");
    QDir().mkpath(QFileInfo(standardFile()).path());
    // Only the log is copied, without its database. It comes from a real database and holds a
    // valid commit, so SQLite could replay it if it were left beside the moved file.
    ASSERT_TRUE(QFile::copy(stray + "-wal", standardFile() + "-wal"));

    BVSchemaManager::migrateDatabaseToStandardLocation();
    EXPECT_FALSE(QFile::exists(legacy + "-wal"));
    EXPECT_FALSE(QFile::exists(legacy + "-shm"));
    EXPECT_EQ(fileScalar("SELECT x FROM kept"), 7);
    EXPECT_EQ(fileScalar("SELECT count(*) FROM sqlite_master WHERE name = 'stray'"), 0);
    // The check returns a single row "ok" for a sound database and rows describing the problems
    // otherwise, so a damaged file gives 0.
    EXPECT_EQ(fileScalar("SELECT count(*) FROM pragma_integrity_check WHERE integrity_check = 'ok'"),
              1);
}

TEST_F(SchemaManagerTest, TheLegacyMoveWorksAcrossFileSystems)
{
    // /dev/shm is normally a file system in memory, separate from the home folder's. A plain
    // rename fails between the two, so the move has to copy the content and delete the source.
    QTemporaryDir elsewhere(QStringLiteral("/dev/shm/brivanta-XXXXXX"));
    if (!elsewhere.isValid())
        GTEST_SKIP() << "no second file system here";
    // The Documents folder on another file system; location 2 keeps the file right in it.
    QDir().mkpath(QDir::homePath() + "/.config");
    QFile dirs(QDir::homePath() + "/.config/user-dirs.dirs");
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write(QByteArray("XDG_DOCUMENTS_DIR=\"") + elsewhere.path().toUtf8() + "\"\n");
    dirs.close();
    // Qt reads the documents folder from the file just written, which is why it was closed first.
    // Where that has no effect the legacy file would not be found, so the test is skipped.
    if (QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) != elsewhere.path())
        GTEST_SKIP() << "the documents folder cannot be moved here";
    BVPreferences::setRepositoryLocation(2);
    QFile legacy(elsewhere.path() + "/brivanta.sql");
    ASSERT_TRUE(legacy.open(QIODevice::WriteOnly));
    legacy.write("across");
    legacy.close();
    BVSchemaManager::migrateDatabaseToStandardLocation();
    EXPECT_FALSE(QFile::exists(legacy.fileName()));
    QFile moved(standardFile());
    ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
    EXPECT_EQ(moved.readAll(), "across");
}

TEST(SchemaManagerPath, OutsideTheDesktopTheFileIsInTheDocumentsFolder)
{
    NXEnvironment::setDesktop(false);
    // Starts at a value other than the expected 0, so the check shows that the call really changes
    // it.
    int32_t folder = 3;
    EXPECT_EQ(BVSchemaManager::schemaPathUsingBaseFolder(folder), "brivanta.sql");
    EXPECT_EQ(folder, 0);
    EXPECT_FALSE(QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                      + "/Brivanta")
                     .exists());
    // The order matters: the desktop call creates the Brivanta folder as a side effect, so its
    // absence has to be checked before this. That earlier check also needs a data location in
    // which no other test has created the folder.
    NXEnvironment::setDesktop(true);
    folder = 3;
    EXPECT_EQ(BVSchemaManager::schemaPathUsingBaseFolder(folder), "Brivanta/brivanta.sql");
    EXPECT_TRUE(QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                     + "/Brivanta")
                    .exists());
}
