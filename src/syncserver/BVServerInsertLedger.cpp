// BVServerInsertLedger: the table of objects the server inserted for a device's run.
#include "syncserver/BVServerInsertLedger.h"

#include "model/BVCategory.h"
#include "model/BVProject.h"
#include "model/BVTask.h"
#include "storage/EXBroker.h"
#include "storage/EXStatement.h"

#include <set>

namespace {

// The look-up and the insert are filed with the statements of their kind's descriptor, so a
// connection prepares them once instead of at every call.
enum { KeyLookUp = 1400, KeyInsert = 1401 };

const QString kLookUp = QStringLiteral(
    "SELECT bv_server_id FROM bv_sync_inserted WHERE bv_device = ? AND bv_kind = ? AND "
    "bv_fingerprint = ? ORDER BY rowid");
const QString kInsert = QStringLiteral(
    "INSERT INTO bv_sync_inserted (bv_device, bv_kind, bv_fingerprint, bv_server_id) VALUES (?, "
    "?, ?, ?)");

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
    const bool read = transaction(broker_, false, [&] {
        const auto query = statement(broker_, kind_, KeyLookUp, kLookUp);
        if (!query)
            return false;
        const std::set<QString> distinct(fingerprints.begin(), fingerprints.end());
        for (const QString& print : distinct) {
            if (print.isNull())
                continue;
            query->bindInteger(deviceId_);
            query->bindInteger(kind_);
            query->bindString(print);
            std::vector<int64_t> ids;
            if (!query->executeForEachRow(
                    [&](EXStatement& row) { ids.push_back(row.readInteger()); }))
                return false;
            if (!ids.empty())
                found.emplace(print, std::move(ids));
        }
        return true;
    });
    if (!read)
        return std::nullopt;
    return found;
}

bool BVServerInsertLedger::remember(const QString& fingerprint, int64_t serverId)
{
    const auto insert = statement(broker_, kind_, KeyInsert, kInsert);
    if (!insert)
        return false;
    insert->bindInteger(deviceId_);
    insert->bindInteger(kind_);
    insert->bindString(fingerprint);
    insert->bindInteger(serverId);
    const bool stored = insert->execute() && insert->rowsEnded();
    insert->reset();
    return stored;
}

bool BVServerInsertLedger::forget(EXBroker& broker, int64_t deviceId)
{
    return transaction(broker, true, [&] {
        EXStatement remove(broker.connection());
        if (!remove.prepareSQL(deviceId > 0
                                   ? QStringLiteral("DELETE FROM bv_sync_inserted WHERE "
                                                    "bv_device = ?")
                                   : QStringLiteral("DELETE FROM bv_sync_inserted")))
            return false;
        if (deviceId > 0)
            remove.bindInteger(deviceId);
        return remove.execute() && remove.rowsEnded();
    });
}
