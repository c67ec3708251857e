// Inserting and reading back 100,000 rows through EXStatement against the raw SQLite C API.
#include "BenchRatio.h"

#include "storage/EXStatement.h"
#include "storage/NXSessionFactory.h"

#include <QDateTime>
#include <QDir>

#include <string>
#include <vector>

namespace {

constexpr int kRows = 100000;

// Holds what the four benchmarks share: one open database and the names to insert, made beforehand
// in both string forms so that no timed loop has to format them.
struct Fixture {
    Fixture()
    {
        // The folder has to exist before the database file can be created in it.
        QDir().mkpath(NXSessionFactory::pathForBaseFolder(1));
        factory.createAndOpenDatabase();
        db = factory.mainSession()->connection();
        sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        for (int i = 0; i < kRows; ++i) {
            names.push_back(QStringLiteral("Task number %1 with a name").arg(i));
            // The same name as UTF-8 bytes, which the raw binding takes directly, while the
            // wrapper is handed the QString.
            utf8Names.push_back(names.back().toStdString());
        }
    }
    // Gives each insert round an empty table, so rounds do not slow down as rows pile up, and ids
    // start at 1 again.
    void recreate()
    {
        sqlite3_exec(db,
                     "DROP TABLE IF EXISTS t; CREATE TABLE t (id INTEGER PRIMARY KEY, "
                     "name VARCHAR, value INTEGER, stamp DOUBLE)",
                     nullptr, nullptr, nullptr);
    }
    NXSessionFactory factory{"bench-statements.sql", 1};
    // Borrowed from the factory's main session, so it must not be closed here or used after the
    // factory is gone.
    sqlite3* db = nullptr;
    std::vector<QString> names;
    std::vector<std::string> utf8Names;
};

// Built on the first call and kept until the process ends. All benchmarks work on the same table
// t, so each must set up the contents it relies on.
Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_InsertRaw(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        // Dropping and creating the table stays out of the measured time.
        state.PauseTiming();
        f.recreate();
        state.ResumeTiming();
        // One transaction around all rows, so the figure shows the cost per row and not that of
        // 100,000 commits. IMMEDIATE takes the write lock here instead of at the first insert.
        sqlite3_exec(f.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(f.db, "INSERT INTO t (name, value, stamp) VALUES (?, ?, ?)", -1, &stmt,
                           nullptr);
        for (int i = 0; i < kRows; ++i) {
            const std::string& name = f.utf8Names[size_t(i)];
            // SQLITE_TRANSIENT makes SQLite copy the text while binding, so that copy is part of
            // the raw figure.
            sqlite3_bind_text(stmt, 1, name.data(), int(name.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int(stmt, 2, i);
            sqlite3_bind_double(stmt, 3, 1.4e9 + i);
            sqlite3_step(stmt);
            // A statement must be reset before it can be bound again. Resetting keeps the old
            // bindings, so they are cleared separately.
            sqlite3_reset(stmt);
            sqlite3_clear_bindings(stmt);
        }
        sqlite3_finalize(stmt);
        sqlite3_exec(f.db, "COMMIT", nullptr, nullptr, nullptr);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// Writes the same rows as the raw version with the same transaction and SQL, so the difference
// between the two is the cost of EXStatement.
void BM_InsertStatement(benchmark::State& state)
{
    Fixture& f = fixture();
    // The same start as the 1.4e9 in the raw version, so row i stands for the same second in both.
    const QDateTime base = QDateTime::fromSecsSinceEpoch(1400000000, Qt::UTC);
    for (auto _ : state) {
        state.PauseTiming();
        f.recreate();
        state.ResumeTiming();
        EXStatement begin(f.db);
        begin.prepareAndExecute("BEGIN IMMEDIATE");
        EXStatement insert(f.db);
        insert.prepareSQL("INSERT INTO t (name, value, stamp) VALUES (?, ?, ?)");
        for (int i = 0; i < kRows; ++i) {
            // The bind calls carry no parameter index, so they have to follow the order of the
            // placeholders: name, value, stamp.
            insert.bindString(f.names[size_t(i)]);
            insert.bindInteger(i);
            insert.bindTimestamp(base.addSecs(i));
            insert.executeInsert();
            insert.reset();
        }
        EXStatement commit(f.db);
        commit.prepareAndExecute("COMMIT");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// Replaces whatever the insert benchmarks left with a known set of rows, once per process. Both
// read benchmarks call it before their loops, so either can run alone.
void fillOnce()
{
    static bool filled = [] {
        Fixture& f = fixture();
        f.recreate();
        // The recursion starts at 0 and its last step turns 99998 into 99999, which makes 100,000
        // rows. The limit is written out in the SQL, so it must change together with kRows, or the
        // items per second will be wrong.
        sqlite3_exec(f.db,
                     "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < "
                     "99999) INSERT INTO t (name, value, stamp) SELECT 'Task number ' || i || "
                     "' with a name', i, 1.4e9 + i FROM n",
                     nullptr, nullptr, nullptr);
        return true;
    }();
    (void)filled;
}

void BM_ReadRaw(benchmark::State& state)
{
    fillOnce();
    Fixture& f = fixture();
    for (auto _ : state) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(f.db, "SELECT id, name, value, stamp FROM t", -1, &stmt, nullptr);
        int64_t sum = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            // Every column feeds the sum or DoNotOptimize, so the compiler cannot drop the reads.
            sum += sqlite3_column_int(stmt, 0);
            // The pointer holds only until the next step, hence the copy into a string. Asking for
            // the text before the byte count makes the count that of the UTF-8 form.
            const auto* text = sqlite3_column_text(stmt, 1);
            std::string name(reinterpret_cast<const char*>(text),
                             size_t(sqlite3_column_bytes(stmt, 1)));
            sum += int64_t(name.size()) + sqlite3_column_int(stmt, 2);
            benchmark::DoNotOptimize(sqlite3_column_double(stmt, 3));
        }
        sqlite3_finalize(stmt);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_ReadStatement(benchmark::State& state)
{
    fillOnce();
    Fixture& f = fixture();
    for (auto _ : state) {
        // Prepared anew each round, as in the raw version, so both figures include preparing the
        // query.
        EXStatement select(f.db);
        select.prepareAndExecute("SELECT id, name, value, stamp FROM t");
        int64_t sum = 0;
        while (select.nextResult()) {
            sum += select.readInteger();
            sum += select.readString().size() + select.readInteger();
            benchmark::DoNotOptimize(select.readTimestamp());
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

} // namespace

BENCHMARK(BM_InsertRaw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertStatement)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadRaw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadStatement)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Each pair names the wrapper's benchmark first and its raw counterpart second.
    return runBenchmarksWithRatios(argc, argv,
                                   {{"BM_InsertStatement", "BM_InsertRaw"},
                                    {"BM_ReadStatement", "BM_ReadRaw"}});
}
