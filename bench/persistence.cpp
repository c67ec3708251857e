// Persisting 100,000 objects in one transaction and loading 10,000 of them by id through the
// engine, against raw SQLite doing the same inserts and selects on the same table layout.
#include "BenchRatio.h"

#include "storage/EXBroker.h"
#include "storage/EXPersistenceManager.h"
#include "storage/NXSessionFactory.h"

#include "TestItem.h"

#include <QDir>

#include <random>
#include <string>

namespace {

// Fixture draws load ids from 1 to kObjects, so the table has to hold a row for each of those ids
// before a load benchmark runs.
constexpr int kObjects = 100000;
constexpr int kLoads = 10000;

// The constructor's order matters. The folder has to exist and the old database file has to be
// gone before the session opens it, and the schema prefix and full-text setting are in place
// before recreate() asks for the table. The db handle is the broker's own connection, so raw
// statements and engine calls work on the same database, and nothing here closes it.
struct Fixture {
    Fixture()
    {
        QDir().mkpath(NXSessionFactory::pathForBaseFolder(1));
        QFile::remove(NXSessionFactory::databasePathForFileName("bench-persistence.sql", 1));
        NXSessionFactory::createInstance("bench-persistence.sql", 1);
        NXSessionFactory::instance()->createAndOpenDatabase();
        EXPersistenceManager::setSchemaPrefix("bv_");
        EXPersistenceManager::setFullTextIndexingEnabled(true);
        broker = std::make_shared<EXBroker>(NXSessionFactory::instance()->mainSession());
        EXPersistenceManager::setSchemaBroker(broker);
        db = broker->connection();
        // The fixed seed makes every run load the same ids in the same order, which keeps results
        // comparable. The remainder is 0 to 99999, so adding 1 gives ids from 1 to 100000. An id
        // can occur more than once.
        std::mt19937 random(7);
        for (int i = 0; i < kLoads; ++i)
            loadIds.push_back(1 + int64_t(random() % kObjects));
    }
    // Leaves an empty item table. The text index goes too, because row ids start again at 1 and
    // old index rows would share their docids with the new items. IF EXISTS covers the first call,
    // when there is nothing to drop.
    void recreate()
    {
        sqlite3_exec(db, "DROP TABLE IF EXISTS bv_item; DROP TABLE IF EXISTS bv_item_fts;",
                     nullptr, nullptr, nullptr);
        EXPersistenceManager::createSchemaPart(TestItem::itemDescriptor());
    }
    std::shared_ptr<EXBroker> broker;
    sqlite3* db = nullptr;
    std::vector<int64_t> loadIds;
};

// The database is opened on the first call, and all benchmarks in the process then share it.
Fixture& fixture()
{
    static Fixture f;
    return f;
}

// The values depend only on i, so engine and raw runs store the same data. For i = 63 the ratio is
// 31.5, projectRef is 13 and the day is 2014-04-08 (month 1 + 63 % 12, day 1 + 63 % 28). Days stop
// at 28, so the date exists in every month. Fields not set here keep their defaults.
void fillItem(TestItem& item, int i)
{
    item.name = QStringLiteral("Item %1").arg(i);
    item.count = i;
    item.ratio = i * 0.5;
    item.projectRef = i % 50;
    item.notes = QStringLiteral("Notes for item %1").arg(i);
    item.day = EXDateOnly(2014, 1 + i % 12, 1 + i % 28);
}

std::vector<TestItem> makeItems()
{
    std::vector<TestItem> items(kObjects);
    for (int i = 0; i < kObjects; ++i)
        fillItem(items[size_t(i)], i);
    return items;
}

// Each iteration starts from an empty table and newly built items, both prepared while the clock
// is stopped. The timed part is the transaction with its inserts and commit.
void BM_PersistEngine(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        state.PauseTiming();
        f.recreate();
        std::vector<TestItem> items = makeItems();
        state.ResumeTiming();
        // Without an enclosing transaction SQLite would commit after each statement, and the
        // commits would outweigh the inserts being measured.
        f.broker->beginTransaction();
        for (auto& item : items)
            f.broker->persistObject(item);
        f.broker->commitTransaction();
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}

// Has the same untimed preparation as the engine run. Preparing and finalizing the two statements
// falls inside the timed part, once per 100,000 rows.
void BM_PersistRaw(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        state.PauseTiming();
        f.recreate();
        std::vector<TestItem> items = makeItems();
        state.ResumeTiming();
        // IMMEDIATE takes the write lock at the start instead of at the first insert.
        sqlite3_exec(f.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_stmt* fts = nullptr;
        // bv_oid is left out, so SQLite assigns the row id. The 15 placeholders are filled
        // strictly in column order below, so a change to this list needs the same change in the
        // bind calls.
        sqlite3_prepare_v2(f.db,
                           "INSERT INTO bv_item ( bv_created, bv_modified, bv_master_id, "
                           "bv_created_locally, bv_modified_locally, bv_name, bv_flag, bv_count, "
                           "bv_ratio, bv_due, bv_project_ref, bv_data, bv_tags, bv_day, bv_notes "
                           ") VALUES ( ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ? )",
                           -1, &insert, nullptr);
        sqlite3_prepare_v2(f.db,
                           "INSERT INTO bv_item_fts ( docid, bv_item_fts_name, bv_item_fts_notes "
                           ") VALUES ( ?, ?, ? )",
                           -1, &fts, nullptr);
        for (const auto& item : items) {
            // Dates are stored as seconds with a fraction, so 1500 ms becomes 1.5.
            const double now = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
            const QByteArray name = item.name.toUtf8(), notes = item.notes.toUtf8();
            // SQLite numbers parameters from 1. The running index covers created and modified,
            // then the master id 0, then the two local dates, and so on through the column list.
            int p = 1;
            for (int i = 0; i < 2; ++i)
                sqlite3_bind_double(insert, p++, now);
            sqlite3_bind_int(insert, p++, 0);
            for (int i = 0; i < 2; ++i)
                sqlite3_bind_double(insert, p++, now);
            sqlite3_bind_text(insert, p++, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int(insert, p++, item.flag);
            sqlite3_bind_int(insert, p++, int(item.count));
            sqlite3_bind_double(insert, p++, item.ratio);
            // No due date is written as 0.0, which the date lambda in BM_LoadByIdRaw turns back
            // into an invalid QDateTime.
            sqlite3_bind_double(insert, p++, 0.0);
            sqlite3_bind_int(insert, p++, int(item.projectRef));
            sqlite3_bind_null(insert, p++);
            sqlite3_bind_null(insert, p++);
            // Reading through the optional needs a value in it, which fillItem sets for every
            // item.
            sqlite3_bind_int(insert, p++, int(item.day->integerValue()));
            sqlite3_bind_text(insert, p++, notes.constData(), int(notes.size()), SQLITE_TRANSIENT);
            sqlite3_step(insert);
            // A stepped statement has to be reset before it accepts new bindings. A reset keeps
            // the old values, so they are cleared separately.
            sqlite3_reset(insert);
            sqlite3_clear_bindings(insert);
            // The docid ties the index row to its item. It has to be read after the item's insert
            // and before the index insert, which can change the connection's last row id.
            sqlite3_bind_int64(fts, 1, sqlite3_last_insert_rowid(f.db));
            sqlite3_bind_text(fts, 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(fts, 3, notes.constData(), int(notes.size()), SQLITE_TRANSIENT);
            sqlite3_step(fts);
            sqlite3_reset(fts);
            sqlite3_clear_bindings(fts);
        }
        sqlite3_finalize(insert);
        sqlite3_finalize(fts);
        sqlite3_exec(f.db, "COMMIT", nullptr, nullptr, nullptr);
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}

// The static's initializer runs once per process, so the three load benchmarks share one fill,
// even though the library may call each function several times to settle on an iteration count.
// The table is recreated first because the persist benchmarks leave their rows in it.
void fillOnce()
{
    static bool filled = [] {
        Fixture& f = fixture();
        f.recreate();
        f.broker->beginTransaction();
        for (int i = 0; i < kObjects; ++i) {
            TestItem item;
            fillItem(item, i);
            f.broker->persistObject(item);
        }
        f.broker->commitTransaction();
        return true;
    }();
    (void)filled;
}

// Loads one id per call. The result is dereferenced directly, so each id has to exist. The summed
// oids give the loop a result the compiler cannot discard.
void BM_LoadByIdEngine(benchmark::State& state)
{
    fillOnce();
    Fixture& f = fixture();
    for (auto _ : state) {
        int64_t sum = 0;
        for (int64_t id : f.loadIds) {
            auto object = f.broker->loadObjectForDescriptor(TestItem::itemDescriptor(), id);
            sum += object->oid();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kLoads);
}

// Passes the whole id list in one call, to compare with the one-by-one loads.
void BM_LoadByIdBatchEngine(benchmark::State& state)
{
    fillOnce();
    Fixture& f = fixture();
    for (auto _ : state) {
        auto objects = f.broker->loadObjectsForDescriptor(TestItem::itemDescriptor(), f.loadIds);
        benchmark::DoNotOptimize(objects->size());
    }
    // Counts the ids asked for, whatever the size of the returned list.
    state.SetItemsProcessed(state.iterations() * kLoads);
}

// Raw SQLite reading the same columns into the same kind of object.
void BM_LoadByIdRaw(benchmark::State& state)
{
    fillOnce();
    Fixture& f = fixture();
    // Prepared once before the timed loop and reused for each id. The column numbers below follow
    // this SELECT list from 0, and 12, bv_data, is not read.
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(f.db,
                       "SELECT bv_oid, bv_created, bv_modified, bv_master_id, bv_created_locally, "
                       "bv_modified_locally, bv_name, bv_flag, bv_count, bv_ratio, bv_due, "
                       "bv_project_ref, bv_data, bv_tags, bv_day, bv_notes FROM bv_item WHERE "
                       "bv_oid = ?",
                       -1, &select, nullptr);
    // The byte count is asked for after the text call, so it is the length of the UTF-8 form. A
    // NULL column gives a null QString.
    auto text = [&](int column) {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(select, column));
        return bytes ? QString::fromUtf8(bytes, sqlite3_column_bytes(select, column)) : QString();
    };
    // 1.5 becomes 1500 ms after the epoch, in UTC. SQLite reads a NULL column as 0.0, so it too
    // gives an invalid date.
    auto date = [&](int column) {
        const double seconds = sqlite3_column_double(select, column);
        return seconds == 0.0 ? QDateTime()
                              : QDateTime::fromMSecsSinceEpoch(qint64(seconds * 1000), Qt::UTC);
    };
    for (auto _ : state) {
        int64_t sum = 0;
        for (int64_t id : f.loadIds) {
            sqlite3_bind_int(select, 1, int(id));
            if (sqlite3_step(select) == SQLITE_ROW) {
                auto item = std::make_shared<TestItem>();
                item->setOid(sqlite3_column_int(select, 0));
                item->setCreated(date(1));
                item->setModified(date(2));
                item->setMasterId(sqlite3_column_int(select, 3));
                item->setCreatedLocally(date(4));
                item->setModifiedLocally(date(5));
                item->name = text(6);
                item->flag = sqlite3_column_int(select, 7) > 0;
                item->count = sqlite3_column_int(select, 8);
                item->ratio = sqlite3_column_double(select, 9);
                item->due = date(10);
                item->projectRef = sqlite3_column_int(select, 11);
                item->tags = EXStatement::decodeStringArray(text(13));
                item->day = EXDateOnly(sqlite3_column_int(select, 14));
                item->notes = text(15);
                sum += item->oid();
            }
            // Ends the current row's read, so that the next id can be bound.
            sqlite3_reset(select);
        }
        benchmark::DoNotOptimize(sum);
    }
    sqlite3_finalize(select);
    state.SetItemsProcessed(state.iterations() * kLoads);
}

} // namespace

BENCHMARK(BM_PersistRaw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PersistEngine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadByIdRaw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadByIdEngine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadByIdBatchEngine)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Each pair puts the engine's benchmark before its raw counterpart. The strings have to match
    // the registered names, which carry no suffix here because no arguments or iteration counts
    // are set.
    return runBenchmarksWithRatios(argc, argv,
                                   {{"BM_PersistEngine", "BM_PersistRaw"},
                                    {"BM_LoadByIdEngine", "BM_LoadByIdRaw"},
                                    {"BM_LoadByIdBatchEngine", "BM_LoadByIdRaw"}});
}
