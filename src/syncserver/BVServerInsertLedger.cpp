// BVServerInsertLedger: the table of objects the server inserted for a device's run.
#include "syncserver/BVServerInsertLedger.h"

#include "storage/EXBroker.h"
#include "storage/EXStatement.h"

#include <set>

namespace {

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

// Runs `work` in a transaction of the broker, or in the one already open.
template<typename Work>
bool transaction(EXBroker& broker, Work&& work)
{
    if (!broker.beginTransaction())
        return false;
    if (!makeTable(broker) || !work()) {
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
    const bool read = transaction(broker_, [&] {
        EXStatement query(broker_.connection());
        if (!query.prepareSQL(QStringLiteral("SELECT bv_server_id FROM bv_sync_inserted WHERE "
                                             "bv_device = ? AND bv_kind = ? AND bv_fingerprint "
                                             "= ? ORDER BY rowid")))
            return false;
        const std::set<QString> distinct(fingerprints.begin(), fingerprints.end());
        for (const QString& print : distinct) {
            if (print.isNull())
                continue;
            query.bindInteger(deviceId_);
            query.bindInteger(kind_);
            query.bindString(print);
            std::vector<int64_t> ids;
            if (!query.executeForEachRow([&](EXStatement& row) { ids.push_back(row.readInteger()); }))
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
    if (!insert_) {
        auto insert = std::make_unique<EXStatement>(broker_.connection());
        if (!makeTable(broker_)
            || !insert->prepareSQL(QStringLiteral("INSERT INTO bv_sync_inserted (bv_device, "
                                                  "bv_kind, bv_fingerprint, bv_server_id) "
                                                  "VALUES (?, ?, ?, ?)")))
            return false;
        insert_ = std::move(insert);
    }
    insert_->bindInteger(deviceId_);
    insert_->bindInteger(kind_);
    insert_->bindString(fingerprint);
    insert_->bindInteger(serverId);
    const bool stored = insert_->execute() && insert_->rowsEnded();
    insert_->reset();
    return stored;
}

bool BVServerInsertLedger::forget(EXBroker& broker, int64_t deviceId)
{
    return transaction(broker, [&] {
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
