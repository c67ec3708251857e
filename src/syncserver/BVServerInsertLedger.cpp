// BVServerInsertLedger: the table of objects the server inserted for a device's run.
#include "syncserver/BVServerInsertLedger.h"

#include "storage/EXBroker.h"
#include "storage/EXStatement.h"

namespace {

const QString kCreate = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS bv_sync_inserted (bv_device INTEGER NOT NULL, bv_kind INTEGER "
    "NOT NULL, bv_fingerprint TEXT NOT NULL, bv_server_id INTEGER NOT NULL)");
const QString kIndex = QStringLiteral("CREATE INDEX IF NOT EXISTS bv_sync_inserted_device ON "
                                      "bv_sync_inserted (bv_device, bv_kind)");

bool makeTable(EXBroker& broker)
{
    EXStatement create(broker.connection());
    EXStatement index(broker.connection());
    return create.prepareAndExecute(kCreate) && index.prepareAndExecute(kIndex);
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

std::optional<std::map<QString, std::vector<int64_t>>>
BVServerInsertLedger::remembered(EXBroker& broker, int64_t deviceId, Kind kind)
{
    std::map<QString, std::vector<int64_t>> found;
    const bool read = transaction(broker, [&] {
        EXStatement query(broker.connection());
        if (!query.prepareSQL(QStringLiteral("SELECT bv_fingerprint, bv_server_id FROM "
                                             "bv_sync_inserted WHERE bv_device = ? AND bv_kind = "
                                             "? ORDER BY rowid")))
            return false;
        query.bindInteger(deviceId);
        query.bindInteger(kind);
        return query.executeForEachRow([&](EXStatement& row) {
            const QString text = row.readString();
            found[text].push_back(row.readInteger());
        });
    });
    if (!read)
        return std::nullopt;
    return found;
}

bool BVServerInsertLedger::remember(EXBroker& broker, int64_t deviceId, Kind kind,
                                    const QString& fingerprint, int64_t serverId)
{
    EXStatement insert(broker.connection());
    if (!makeTable(broker)
        || !insert.prepareSQL(QStringLiteral("INSERT INTO bv_sync_inserted (bv_device, bv_kind, "
                                             "bv_fingerprint, bv_server_id) VALUES (?, ?, ?, ?)")))
        return false;
    insert.bindInteger(deviceId);
    insert.bindInteger(kind);
    insert.bindString(fingerprint);
    insert.bindInteger(serverId);
    return insert.execute() && insert.rowsEnded();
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
