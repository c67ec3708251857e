// BVServerInsertLedger: the table of objects the server inserted for a device's run.
#include "syncserver/BVServerInsertLedger.h"

#include "model/BVCategory.h"
#include "model/BVProject.h"
#include "model/BVTask.h"
#include "storage/EXBroker.h"
#include "storage/EXStatement.h"

#include <algorithm>
#include <set>

namespace {

// The look-ups and inserts are filed with the statements of their kind's descriptor, so a
// connection prepares them once instead of at every call: one of each per number of rows, up to
// a batch's (a call sends at most a batch of objects).
constexpr int kKeyLookUp = 1800;  // plus the number of fingerprints, 1 to kChunk
constexpr int kKeyInsert = 1900;  // plus the number of rows, 1 to kChunk
constexpr size_t kChunk = 100;

// Each fingerprint is sought in the index of device, kind and fingerprint (a list of bound
// values is; a list unpacked from one value was walked through the device's rows instead).
QString lookUp(size_t count)
{
    QString marks = QStringLiteral("?, ").repeated(qsizetype(count));
    marks.chop(2);
    return QStringLiteral("SELECT bv_fingerprint, bv_server_id FROM bv_sync_inserted WHERE "
                          "bv_device = ? AND bv_kind = ? AND bv_fingerprint IN (%1) ORDER BY "
                          "rowid")
        .arg(marks);
}

QString insert(size_t count)
{
    QString rows = QStringLiteral("(?, ?, ?, ?), ").repeated(qsizetype(count));
    rows.chop(2);
    return QStringLiteral("INSERT INTO bv_sync_inserted (bv_device, bv_kind, bv_fingerprint, "
                          "bv_server_id) VALUES ")
        + rows;
}

const QString kCreate = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS bv_sync_inserted (bv_device INTEGER NOT NULL, bv_kind INTEGER "
    "NOT NULL, bv_fingerprint TEXT NOT NULL, bv_server_id INTEGER NOT NULL)");
// Objects are looked up by fingerprint, a batch at a time; the earlier index of device and kind
// alone made each look-up read every object the device had sent.
const QString kIndex = QStringLiteral(
    "CREATE INDEX IF NOT EXISTS bv_sync_inserted_fingerprint ON bv_sync_inserted (bv_device, "
    "bv_kind, bv_fingerprint)");
const QString kDropOldIndex = QStringLiteral("DROP INDEX IF EXISTS bv_sync_inserted_device");

bool makeTable(EXBroker& broker)
{
    EXStatement create(broker.connection());
    EXStatement index(broker.connection());
    EXStatement drop(broker.connection());
    return create.prepareAndExecute(kCreate) && index.prepareAndExecute(kIndex)
        && drop.prepareAndExecute(kDropOldIndex);
}

const EXPersistentObjectDescriptor& descriptorOf(BVServerInsertLedger::Kind kind)
{
    switch (kind) {
    case BVServerInsertLedger::KindCategory:
        return BVCategory::categoryDescriptor();
    case BVServerInsertLedger::KindProject:
        return BVProject::projectDescriptor();
    case BVServerInsertLedger::KindTask:
        break;
    }
    return BVTask::taskDescriptor();
}

// The statement filed under `key`, or, at its first use on the connection, the table made (it
// cannot be prepared before) and the statement prepared and filed.
std::shared_ptr<EXStatement> statement(EXBroker& broker, BVServerInsertLedger::Kind kind, int key,
                                       const QString& sql)
{
    const EXPersistentObjectDescriptor& descriptor = descriptorOf(kind);
    if (auto cached = broker.cachedStatementForDescriptor(descriptor, key))
        return cached;
    if (!makeTable(broker))
        return nullptr;
    return broker.statementForDescriptor(descriptor, key, sql);
}

// Runs `work` in a transaction of the broker, or in the one already open.
template<typename Work>
bool transaction(EXBroker& broker, bool makesTable, Work&& work)
{
    if (!broker.beginTransaction())
        return false;
    if ((makesTable && !makeTable(broker)) || !work()) {
        broker.rollbackTransaction();
        return false;
    }
    return broker.commitTransaction();
}

} // namespace

QString BVServerInsertLedger::fingerprint(const QDateTime& clientCreated, const QString& name)
{
    if (!clientCreated.isValid())
        return QString();
    return QString::number(clientCreated.toMSecsSinceEpoch()) + QLatin1Char('|') + name;
}

BVServerInsertLedger::BVServerInsertLedger(EXBroker& broker, int64_t deviceId, Kind kind)
    : broker_(broker), deviceId_(deviceId), kind_(kind)
{
}

BVServerInsertLedger::~BVServerInsertLedger() = default;

std::optional<std::map<QString, std::vector<int64_t>>>
BVServerInsertLedger::remembered(const std::vector<QString>& fingerprints)
{
    std::map<QString, std::vector<int64_t>> found;
    const std::set<QString> distinct(fingerprints.begin(), fingerprints.end());
    std::vector<QString> sought;
    for (const QString& print : distinct)
        if (!print.isNull())
            sought.push_back(print);
    const bool read = transaction(broker_, false, [&] {
        for (size_t start = 0; start < sought.size(); start += kChunk) {
            const size_t count = std::min(kChunk, sought.size() - start);
            const auto query = statement(broker_, kind_, kKeyLookUp + int(count), lookUp(count));
            if (!query)
                return false;
            query->bindInteger(deviceId_);
            query->bindInteger(kind_);
            for (size_t i = start; i < start + count; ++i)
                query->bindString(sought[i]);
            if (!query->executeForEachRow([&](EXStatement& row) {
                    const QString print = row.readString();
                    found[print].push_back(row.readInteger());
                }))
                return false;
        }
        return true;
    });
    if (!read)
        return std::nullopt;
    return found;
}

void BVServerInsertLedger::remember(const QString& fingerprint, int64_t serverId)
{
    held_.emplace_back(fingerprint, serverId);
}

bool BVServerInsertLedger::write()
{
    for (size_t start = 0; start < held_.size(); start += kChunk) {
        const size_t count = std::min(kChunk, held_.size() - start);
        const auto rows = statement(broker_, kind_, kKeyInsert + int(count), insert(count));
        if (!rows)
            return false;
        for (size_t i = start; i < start + count; ++i) {
            rows->bindInteger(deviceId_);
            rows->bindInteger(kind_);
            rows->bindString(held_[i].first);
            rows->bindInteger(held_[i].second);
        }
        const bool stored = rows->execute() && rows->rowsEnded();
        rows->reset();
        if (!stored)
            return false;
    }
    held_.clear();
    return true;
}

bool BVServerInsertLedger::forget(EXBroker& broker, int64_t deviceId)
{
    return transaction(broker, true, [&] {
        // Where the ledger holds no other device's rows (a single phone's first run leaves one
        // for each object it sent), the table is emptied whole: SQLite then frees its pages
        // instead of taking out row by row and writing every page of the table and its index
        // anew, in the commit the run's last call waits for.
        bool others = false;
        if (deviceId > 0) {
            EXStatement check(broker.connection());
            if (!check.prepareSQL(QStringLiteral(
                    "SELECT EXISTS (SELECT 1 FROM bv_sync_inserted WHERE bv_device < ?1) OR "
                    "EXISTS (SELECT 1 FROM bv_sync_inserted WHERE bv_device > ?1)")))
                return false;
            check.bindInteger(deviceId);
            if (!check.executeForEachRow([&](EXStatement& row) { others = row.readInteger(); }))
                return false;
        }
        EXStatement remove(broker.connection());
        if (!remove.prepareSQL(others ? QStringLiteral("DELETE FROM bv_sync_inserted WHERE "
                                                       "bv_device = ?")
                                      : QStringLiteral("DELETE FROM bv_sync_inserted")))
            return false;
        if (others)
            remove.bindInteger(deviceId);
        return remove.execute() && remove.rowsEnded();
    });
}
