/*
 * Builds and runs the SQL over one table that finds changed rows, translates between local ids and
 * master ids, and renumbers sort positions. Most queries pick a statement key, columns and a
 * condition, and leave the running to a few shared helpers. A key stands for one prepared
 * statement on the broker, so texts that differ need different keys. Renumbering reads the rows in
 * order, works out new positions in memory and writes just the rows that move. No transaction is
 * opened here, so when a write of several statements fails midway, the earlier ones stand unless
 * the caller rolls back.
 */
#include "model/BVBrivantaObjectDescriptor.h"

#include "storage/EXBroker.h"
#include "storage/EXDeletedSyncedObject.h"
#include "storage/EXStatement.h"
#include "storage/EXStorageError.h"
#include "values/EXCalendar.h"

#include <algorithm>
#include <tuple>
#include <map>
#include <unordered_map>
#include <functional>

namespace {

// Statements that write many rows at once come in kGroupSizes sizes, for 1, 2, 4, ...
// kMostInGroup rows, each size its own prepared statement; places past the rows a group binds
// match no row.
constexpr int kGroupSizes = 8;
// Eight sizes have the exponents 0 to 7, so the largest group is 1 << 7 = 128 rows. The callers
// cap their groups at this before asking groupSizeFor; a size of 8 would run into the next block
// of statement keys.
constexpr size_t kMostInGroup = size_t(1) << (kGroupSizes - 1);

// The size (as a power of two) of the statement that writes `rows` rows.
int groupSizeFor(size_t rows)
{
    // Rounds up to the next power of two: 5 rows give 3, a statement for 8 with three places
    // unused, and 1 row gives 0.
    int size = 0;
    while ((size_t(1) << size) < rows)
        ++size;
    return size;
}

// updateSequence uses the key it is given for the plain write and key + 1 for the one that also
// stamps the modification time, so 24 and 25, and likewise 26 and 27, must stay neighbours.
enum Key {
    KeyInsertGap = 16,
    KeyCreatedAfter = 17,
    KeyUnsyncedCreatedAfter = 18,
    KeyIdForMasterId = 19,
    KeyIdForName = 20,
    KeyPreviousId = 21,
    KeyPreviousMasterId = 22,
    KeyMasterIdsUpdatedAfter = 23,
    KeySequenceForId = 24,
    KeySequenceAndModifiedForId = 25,
    KeySequenceForMasterId = 26,
    KeySequenceAndModifiedForMasterId = 27,
    KeyIdsInSequenceOrder = 28,
    KeyMasterIdsInSequenceOrder = 29,
    KeyMasterIdsToSequences = 30,
    KeyMasterIdsToIds = 31,
    KeyIdsToMasterIds = 32,
    KeyResetMasterIds = 33,
};

// Executes a bound statement and resets it whatever happens; true when it ran.
bool runAndReset(EXStatement& statement)
{
    const bool executed = statement.execute();
    statement.reset();
    return executed;
}

} // namespace

BVBrivantaObjectDescriptor::BVBrivantaObjectDescriptor()
{
    // Runs after the base constructor, which fits the place where BVBrivantaObject binds and reads
    // the position: after the base's values.
    addFieldWithName(QStringLiteral("sequence"), EXFieldTypeInteger, true);
}

bool BVBrivantaObjectDescriptor::insertGap(EXBroker& broker, int64_t gap, int64_t sequence) const
{
    // With a gap of 2 at position 5, rows at 3, 5 and 6 end at 3, 7 and 8. Unlike updateSequence,
    // this sets no modification time on the rows it moves, whatever the broker's setting.
    auto statement = broker.updateStatementForDescriptor(
        *this, KeyInsertGap, column("sequence") + " = " + column("sequence") + " + ?",
        column("sequence") + " >=  ?");
    if (!statement)
        return false;
    statement->bindInteger(gap);
    statement->bindInteger(sequence);
    return runAndReset(*statement);
}

std::optional<BVBrivantaObjectDescriptor::IdList> BVBrivantaObjectDescriptor::listIds(
    EXBroker& broker, int key, const QString& select, const QString& where,
    const QString& orderBy, const QDateTime& after, const QDateTime& before) const
{
    auto statement = broker.queryStatementForDescriptor(*this, key, select, tableName(), where,
                                                        orderBy);
    if (!statement)
        return std::nullopt;
    // The condition passed in must hold exactly two placeholders, the lower bound first, because
    // the binds follow the order of the text.
    statement->bindTimestamp(after);
    statement->bindTimestamp(before);
    return statement->executeAndReadIntegers();
}

std::optional<BVBrivantaObjectDescriptor::IdList> BVBrivantaObjectDescriptor::
    listAllIdsCreatedAfter(EXBroker& broker, const QDateTime& after, const QDateTime& before) const
{
    // Rows that share a position, such as the unplaced ones at 0, come out in order of creation.
    return listIds(broker, KeyCreatedAfter, column("oid"),
                   column("created_locally") + " > ? AND " + column("created_locally") + " < ?",
                   column("sequence") + ", " + column("created_locally"), after, before);
}

std::optional<BVBrivantaObjectDescriptor::IdList> BVBrivantaObjectDescriptor::
    listUnsyncedIdsCreatedAfter(EXBroker& broker, const QDateTime& after,
                                const QDateTime& before) const
{
    return listIds(broker, KeyUnsyncedCreatedAfter, column("oid"),
                   column("created_locally") + " > ? AND " + column("created_locally")
                       + " < ? AND " + column("master_id") + " = 0",
                   column("sequence") + ", " + column("created_locally"), after, before);
}

std::optional<BVBrivantaObjectDescriptor::IdList> BVBrivantaObjectDescriptor::
    listMasterIdsUpdatedAfter(EXBroker& broker, const QDateTime& after,
                              const QDateTime& before) const
{
    // The master id is what the caller gets, so rows without one are left out here;
    // listUnsyncedIdsCreatedAfter finds those by local id.
    return listIds(broker, KeyMasterIdsUpdatedAfter, column("master_id"),
                   column("modified_locally") + " > ? AND " + column("modified_locally")
                       + " < ? AND " + column("master_id") + " > 0",
                   column("sequence") + ", " + column("modified_locally"), after, before);
}

int64_t BVBrivantaObjectDescriptor::lookUp(EXBroker& broker, int key, const QString& select,
                                           const QString& where, const QString& orderBy,
                                           const std::function<void(EXStatement&)>& bind) const
{
    // A result of 0 can mean no row or a failure, and the broker's last error tells which:
    // NotFound for an empty result, another error for a failure. It is cleared first so that an
    // error left by an earlier call is not taken for this one's.
    broker.clearLastError();
    auto statement = broker.queryStatementForDescriptor(*this, key, select, tableName(), where,
                                                        orderBy);
    if (!statement) {
        // An error the broker has already set is more exact, so the general one is used only when
        // there is none.
        if (broker.lastError().isNull())
            broker.setLastError(EXStorageError::make(EXStorageError::ReadFailed, QString()));
        return 0;
    }
    bind(*statement);
    int64_t value = 0;
    // nextResult() is false both at the end of the rows and when reading fails; rowsEnded()
    // separates the two, so a failed read is not reported as NotFound.
    if (!statement->execute())
        broker.failedWith(*statement);
    else if (statement->nextResult())
        value = statement->readInteger();
    else if (statement->rowsEnded())
        broker.setLastError(EXStorageError::make(EXStorageError::NotFound, QString()));
    else
        broker.failedWith(*statement);
    // The broker keeps the statement for the next look-up, so it is reset on success and failure
    // alike, after the value has been read.
    statement->reset();
    return value;
}

int64_t BVBrivantaObjectDescriptor::getIdForMasterId(EXBroker& broker, int64_t masterId) const
{
    // No order is given, so when several rows share the master id, which of them answers is not
    // fixed.
    return lookUp(broker, KeyIdForMasterId, column("oid"), column("master_id") + " = ?",
                  QString(), [&](EXStatement& s) { s.bindInteger(masterId); });
}

bool BVBrivantaObjectDescriptor::masterIdExists(EXBroker& broker, int64_t masterId) const
{
    // A failed look-up also gives false here; a caller that must tell failure from absence has to
    // check the broker's last error.
    return getIdForMasterId(broker, masterId) > 0;
}

std::optional<std::unordered_set<int64_t>> BVBrivantaObjectDescriptor::storedMasterIds(
    EXBroker& broker, const IdList& masterIds) const
{
    // Each look-up outside a transaction takes and drops the database's read lock; a list of
    // them, one statement per 100.
    constexpr size_t kChunk = 100;
    // The number of placeholders is part of the text, so each chunk length has its own key: 250
    // ids run as 100, 100 and 50, under keys 1300, 1300 and 1250.
    constexpr int kKeyStoredMasterIds = 1200;
    std::unordered_set<int64_t> stored;
    for (size_t start = 0; start < masterIds.size(); start += kChunk) {
        const size_t count = std::min(kChunk, masterIds.size() - start);
        // Three ids give "?, ?, ?, ", and the chop removes the trailing comma and space.
        QString marks = QStringLiteral("?, ").repeated(qsizetype(count));
        marks.chop(2);
        auto statement = broker.queryStatementForDescriptor(
            *this, kKeyStoredMasterIds + int(count), column("master_id"), tableName(),
            column("master_id") + " IN (" + marks + ")", QString());
        if (!statement)
            return std::nullopt;
        for (size_t i = 0; i < count; ++i)
            statement->bindInteger(masterIds[start + i]);
        const auto found = statement->executeAndReadIntegers();
        if (!found)
            return std::nullopt;
        // Being a set, the result lists a master id once even if several rows hold it. An empty
        // input runs no statement and gives an empty set, which differs from the nullopt of a
        // failure.
        stored.insert(found->begin(), found->end());
    }
    return stored;
}

int64_t BVBrivantaObjectDescriptor::getIdForName(EXBroker& broker, const QString& name) const
{
    return lookUp(broker, KeyIdForName, column("oid"), column("name") + " = ?", QString(),
                  [&](EXStatement& s) { s.bindString(name); });
}

int64_t BVBrivantaObjectDescriptor::previousIdForSequence(EXBroker& broker,
                                                          int64_t sequence) const
{
    // This returns before lookUp, so the broker's last error stays as it was and says nothing
    // about this call.
    if (sequence <= 0)
        return 0;
    // The limit travels at the end of the order text. With rows at 2, 5 and 9, a sequence of 9
    // finds the row at 5. An unplaced row at 0 also counts as before any positive position.
    return lookUp(broker, KeyPreviousId, column("oid"), column("sequence") + " < ?",
                  column("sequence") + " desc limit 1",
                  [&](EXStatement& s) { s.bindInteger(sequence); });
}

int64_t BVBrivantaObjectDescriptor::previousMasterIdForSequence(EXBroker& broker,
                                                                int64_t sequence) const
{
    if (sequence <= 0)
        return 0;
    // The nearest row may never have been synced, and its master id of 0 then looks like the
    // answer for no row. The search does not go on to an earlier synced row.
    return lookUp(broker, KeyPreviousMasterId, column("master_id"), column("sequence") + " < ?",
                  column("sequence") + " desc limit 1",
                  [&](EXStatement& s) { s.bindInteger(sequence); });
}

bool BVBrivantaObjectDescriptor::updateSequence(EXBroker& broker, int key, const QString& where,
                                                int64_t sequence, int64_t value) const
{
    // The two forms are separate statements so a broker whose setting changes between calls
    // always runs the matching one.
    const bool stamp = broker.autoMaintainModified();
    auto statement = broker.updateStatementForDescriptor(
        *this, stamp ? key + 1 : key,
        stamp ? column("sequence") + " = ?, " + column("modified") + " = ?"
              : column("sequence") + " = ?",
        where);
    if (!statement)
        return false;
    // Bound in the order of the text: the position, the time if stamped, then the id for the
    // condition.
    statement->bindInteger(sequence);
    if (stamp)
        statement->bindTimestamp(EXCalendar::now());
    statement->bindInteger(value);
    return runAndReset(*statement);
}

bool BVBrivantaObjectDescriptor::updateSequenceForId(EXBroker& broker, int64_t sequence,
                                                     int64_t oid) const
{
    return updateSequence(broker, KeySequenceForId, column("oid") + " = ?", sequence, oid);
}

bool BVBrivantaObjectDescriptor::updateSequenceForMasterId(EXBroker& broker, int64_t sequence,
                                                           int64_t masterId) const
{
    return updateSequence(broker, KeySequenceForMasterId, column("master_id") + " = ?", sequence,
                          masterId);
}

bool BVBrivantaObjectDescriptor::updateSequencesForMasterIds(
    EXBroker& broker, const std::vector<std::pair<int64_t, int64_t>>& positions) const
{
    // As with shifts, the statement around a row's index work is shared by the rows it writes.
    // A master id may stand on more than one row: the CASE gives each of them the position
    // written last for it, as the writes one by one would leave them. Sizes 1, 2, 4, ... 128;
    // pairs past those a group binds stay NULL, which matches no row.
    constexpr int kKeyPositions = 2530;
    // A CASE takes its first matching WHEN, so a repeated id would get its earliest position.
    // Keeping one entry per id and overwriting its position avoids that: (7, 1), (8, 2), (7, 3)
    // becomes (7, 3), (8, 2).
    std::vector<std::pair<int64_t, int64_t>> kept;
    kept.reserve(positions.size());
    std::unordered_map<int64_t, size_t> index;
    for (const auto& [masterId, sequence] : positions) {
        const auto [found, added] = index.try_emplace(masterId, kept.size());
        if (added)
            kept.emplace_back(masterId, sequence);
        else
            kept[found->second].second = sequence;
    }
    const bool stamp = broker.autoMaintainModified();
    for (size_t start = 0; start < kept.size(); start += kMostInGroup) {
        const size_t count = std::min(kMostInGroup, kept.size() - start);
        const int size = groupSizeFor(count);
        const int width = 1 << size;
        // The text of each form and size is made once per table and thread: with 128 rows it
        // costs as much as a few of the rows it writes.
        thread_local std::map<std::tuple<QString, bool, int>, QString> texts;
        // Every descriptor on this thread shares the map, so the table name has to be part of its
        // key. Being thread-local, it needs no lock.
        QString& sql = texts[{tableName(), stamp, size}];
        if (sql.isEmpty()) {
            QString ids;
            sql = QStringLiteral("UPDATE ") + tableName() + QStringLiteral(" SET ")
                + column("sequence") + QStringLiteral(" = CASE ") + column("master_id");
            for (int i = 0; i < width; ++i) {
                // The placeholders are numbered so that an id used in both the CASE and the IN
                // list is bound once. A width of 2 gives WHEN ?1 THEN ?2 WHEN ?3 THEN ?4, with IN
                // (?1, ?3) and the time, if any, as ?5.
                sql += QStringLiteral(" WHEN ?%1 THEN ?%2").arg(2 * i + 1).arg(2 * i + 2);
                ids += (i ? QStringLiteral(", ?") : QStringLiteral("?"))
                    + QString::number(2 * i + 1);
            }
            sql += QStringLiteral(" END");
            if (stamp)
                sql += QStringLiteral(", ") + column("modified") + QStringLiteral(" = ?")
                    + QString::number(2 * width + 1);
            // The CASE has no ELSE, so without this condition every row not listed would have its
            // position set to NULL.
            sql += QStringLiteral(" WHERE ") + column("master_id") + QStringLiteral(" IN (") + ids
                + QLatin1Char(')');
        }
        // Each form has a block of eight keys: a stamped group of 5 rows has size 3 and uses 2530
        // + 8 + 3 = 2541.
        auto statement
            = broker.statementForDescriptor(*this, kKeyPositions + kGroupSizes * stamp + size, sql);
        if (!statement)
            return false;
        for (size_t i = start; i < start + count; ++i) {
            statement->bindInteger(kept[i].first);
            statement->bindInteger(kept[i].second);
        }
        // Binding moves on one place at a time, so the unused pairs must be filled for the time to
        // land on its own number, 2 * width + 1.
        for (size_t i = count; i < size_t(width); ++i) {
            statement->bindNil();
            statement->bindNil();
        }
        // The time is taken anew for each group, so rows of one call may carry slightly different
        // times; shiftSequencesForIds uses a single time throughout.
        if (stamp)
            statement->bindTimestamp(EXCalendar::now());
        if (!runAndReset(*statement))
            return false;
    }
    return true;
}

bool BVBrivantaObjectDescriptor::shiftSequencesForIds(
    EXBroker& broker, std::vector<std::pair<int64_t, int64_t>> shifts, ShiftStamp stamp,
    const QDateTime& now) const
{
    // A row's write is mostly the work on its indexes; what a statement costs beyond that (its
    // cursors on every index, its run and reset) is shared by the rows it writes. Statements
    // come in eight sizes, for 1, 2, 4, ... 128 ids, each size and stamp its own key; the ids
    // past those a group binds stay NULL, which matches no row.
    constexpr int kKeyShifts = 2500;
    // A row that does not move is dropped before any statement is built, so it is not stamped
    // either.
    std::erase_if(shifts, [](const auto& shift) { return shift.second == 0; });
    // Sorting by amount puts equal shifts side by side, which the grouping below relies on. The
    // shifts (4, +2), (9, +1), (3, +2) become (9, +1), (3, +2), (4, +2) and take two statements.
    std::sort(shifts.begin(), shifts.end(), [](const auto& a, const auto& b) {
        return std::pair(a.second, a.first) < std::pair(b.second, b.first);
    });
    for (size_t start = 0; start < shifts.size();) {
        const int64_t amount = shifts[start].second;
        size_t end = start + 1;
        while (end < shifts.size() && end - start < kMostInGroup && shifts[end].second == amount)
            ++end;
        const int size = groupSizeFor(end - start);
        // The amount is added to the position stored at that moment, so shifts must be worked out
        // from current positions. An id listed twice would move once if both entries fell in one
        // statement but twice if they fell in two, which is why ids must be distinct.
        QString sql = QStringLiteral("UPDATE ") + tableName() + QStringLiteral(" SET ")
            + column("sequence") + QStringLiteral(" = ") + column("sequence")
            + QStringLiteral(" + ?");
        if (stamp != ShiftStamp::None)
            sql += QStringLiteral(", ")
                + column(stamp == ShiftStamp::Modified ? "modified" : "modified_locally")
                + QStringLiteral(" = ?");
        QString marks = QStringLiteral("?, ").repeated(qsizetype(1) << size);
        marks.chop(2);
        sql += QStringLiteral(" WHERE ") + column("oid") + QStringLiteral(" IN (") + marks
            + QLatin1Char(')');
        // The stamp picks a block of eight keys and the size a key within it; the highest is 2500
        // + 8 * 2 + 7 = 2523, below the 2530 where updateSequencesForMasterIds starts.
        auto statement = broker.statementForDescriptor(
            *this, kKeyShifts + kGroupSizes * int(stamp) + size, sql);
        if (!statement)
            return false;
        statement->bindInteger(amount);
        if (stamp != ShiftStamp::None)
            statement->bindTimestamp(now);
        // The ids come last in the text, so any unused places are at its end and the amount and
        // time keep the same place in every size.
        for (size_t i = start; i < end; ++i)
            statement->bindInteger(shifts[i].first);
        if (!runAndReset(*statement))
            return false;
        start = end;
    }
    return true;
}

std::optional<EXResultSet> BVBrivantaObjectDescriptor::listPairs(EXBroker& broker, int key,
                                                                 const QString& first) const
{
    // There is no condition, so unplaced and never-synced rows are listed too. Creation time
    // settles ties, which gives renumbering its order among rows sharing a position.
    auto statement = broker.queryStatementForDescriptor(
        *this, key, first + ", " + column("sequence"), tableName(), QString(),
        column("sequence") + ", " + column("created"));
    if (!statement)
        return std::nullopt;
    return readPairs(*statement);
}

std::optional<EXResultSet> BVBrivantaObjectDescriptor::readPairs(EXStatement& statement)
{
    EXResultSet rows;
    const bool complete = statement.executeForEachRow([&](EXStatement& s) {
        EXResultRow row(2);
        row.setObject(QVariant::fromValue<qint64>(s.readInteger()), 0);
        row.setObject(QVariant::fromValue<qint64>(s.readInteger()), 1);
        rows.addRow(row);
    });
    // A read that breaks off gives nullopt rather than the rows so far, so renumbering does not
    // start from part of a table.
    if (!complete)
        return std::nullopt;
    return rows;
}

std::optional<EXResultSet> BVBrivantaObjectDescriptor::listAllIdsInSequenceOrderWithBroker(
    EXBroker& broker) const
{
    return listPairs(broker, KeyIdsInSequenceOrder, column("oid"));
}

std::optional<EXResultSet> BVBrivantaObjectDescriptor::listAllMasterIdsInSequenceOrderWithBroker(
    EXBroker& broker) const
{
    return listPairs(broker, KeyMasterIdsInSequenceOrder, column("master_id"));
}

std::optional<BVBrivantaObjectDescriptor::IdMap> BVBrivantaObjectDescriptor::mapPairs(
    EXBroker& broker, int key, const QString& select, bool keyIsSecond) const
{
    auto statement = broker.queryStatementForDescriptor(*this, key, select, tableName(),
                                                        QString(), QString());
    if (!statement)
        return std::nullopt;
    IdMap map;
    const bool complete = statement->executeForEachRow([&](EXStatement& s) {
        // Each read moves on to the next column, so the two must stay separate and in this order.
        const int64_t first = s.readInteger();
        const int64_t second = s.readInteger();
        // A row with master id 50 and oid 3 is stored as 50 to 3, or as 3 to 50 when keyIsSecond
        // is set. A repeated key keeps the row read last, so in the maps keyed by master id all
        // never-synced rows share the one entry for 0.
        if (keyIsSecond)
            map[second] = first;
        else
            map[first] = second;
    });
    if (!complete)
        return std::nullopt;
    return map;
}

std::optional<BVBrivantaObjectDescriptor::IdMap> BVBrivantaObjectDescriptor::
    mapAllMasterIdsToSequencesWithBroker(EXBroker& broker) const
{
    return mapPairs(broker, KeyMasterIdsToSequences,
                    column("master_id") + ", " + column("sequence"), false);
}

std::optional<BVBrivantaObjectDescriptor::IdMap> BVBrivantaObjectDescriptor::
    mapAllMasterIdsToIdsWithBroker(EXBroker& broker) const
{
    return mapPairs(broker, KeyMasterIdsToIds, column("master_id") + ", " + column("oid"), false);
}

std::optional<BVBrivantaObjectDescriptor::IdMap> BVBrivantaObjectDescriptor::
    mapAllIdsToMasterIdsWithBroker(EXBroker& broker) const
{
    return mapPairs(broker, KeyIdsToMasterIds, column("master_id") + ", " + column("oid"), true);
}

bool BVBrivantaObjectDescriptor::resetAllMasterIdsWithBroker(EXBroker& broker) const
{
    // With no condition this covers the whole table, after which listUnsyncedIdsCreatedAfter
    // treats every row as never synced. No modification time is set.
    auto statement = broker.updateStatementForDescriptor(*this, KeyResetMasterIds,
                                                         column("master_id") + " = 0", QString());
    return statement && runAndReset(*statement);
}

std::optional<EXResultSet> BVBrivantaObjectDescriptor::normalizeRows(
    EXBroker& broker, std::optional<EXResultSet> rows,
    bool (BVBrivantaObjectDescriptor::*update)(EXBroker&, int64_t, int64_t) const) const
{
    if (!rows)
        return std::nullopt;
    // Rows found by id are written together at the end; a master id may stand on more than one
    // row, so those are written one at a time.
    const bool byId = update == &BVBrivantaObjectDescriptor::updateSequenceForId;
    // These hold the distance to move, not the target, as shiftSequencesForIds expects: a row
    // going from 3 to 4 is stored as 1.
    std::vector<std::pair<int64_t, int64_t>> shifts;
    int64_t position = 0;
    for (EXResultRow& row : rows->rows()) {
        const int64_t sequence = row.objectForColumn(1).toLongLong();
        // `position` is the last one given out. A row already above it stays put, and its gap is
        // kept; any other row takes the next number. Positions 0, 0, 3, 3, 4 become 1, 2, 3, 4, 5,
        // and the first 3 is not written.
        if (sequence > position) {
            position = sequence;
            continue;
        }
        ++position;
        const int64_t id = row.objectForColumn(0).toLongLong();
        if (byId)
            shifts.emplace_back(id, position - sequence);
        else if (!(this->*update)(broker, position, id))
            return std::nullopt;
        // The row is changed in the list itself, so the answer carries final positions without a
        // second query, even though the shifts by id are written only after the loop.
        row.setObject(QVariant::fromValue<qint64>(position), 1);
    }
    // The stamp follows the same broker setting as updateSequence, so both ways of writing treat
    // the modification time alike.
    if (!shifts.empty()
        && !shiftSequencesForIds(broker, std::move(shifts),
                                 broker.autoMaintainModified() ? ShiftStamp::Modified
                                                               : ShiftStamp::None,
                                 EXCalendar::now()))
        return std::nullopt;
    return rows;
}

std::optional<EXResultSet> BVBrivantaObjectDescriptor::normalizeSequenceWithBroker(
    EXBroker& broker) const
{
    // A failed listing arrives as nullopt, and normalizeRows passes it on without writing.
    return normalizeRows(broker, listAllIdsInSequenceOrderWithBroker(broker),
                     &BVBrivantaObjectDescriptor::updateSequenceForId);
}

std::optional<EXResultSet> BVBrivantaObjectDescriptor::normalizeSequenceWithMasterIdsWithBroker(
    EXBroker& broker) const
{
    return normalizeRows(broker, listAllMasterIdsInSequenceOrderWithBroker(broker),
                     &BVBrivantaObjectDescriptor::updateSequenceForMasterId);
}

std::optional<BVBrivantaObjectDescriptor::IdList> BVBrivantaObjectDescriptor::
    listMasterIdsDeletedAfter(EXBroker& broker, const QDateTime& after) const
{
    // Deletions are looked up among the deletion records by this descriptor's tag, not in its own
    // table.
    return EXDeletedSyncedObject::listMasterIdsDeletedForDescriptorTag(broker, tag(), after);
}
