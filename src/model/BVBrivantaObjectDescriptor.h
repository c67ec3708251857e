// BVBrivantaObjectDescriptor: the descriptor base of task, project and category tables (adds the
// indexed `sequence` column) and the queries over its own table that sync uses to find changes,
// translate between local ids and master ids, and renumber sort positions. Every query runs on
// the broker it is given and caches its statement there (keys 16 to 33, and 1200 to 1300 for
// look-ups of many master ids at once, 2500 to 2523 for writes of many positions).
#pragma once

#include "storage/EXResultSet.h"
#include "storage/EXSyncedObjectDescriptor.h"

#include <QDateTime>

#include <functional>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class EXBroker;
class EXStatement;

class BVBrivantaObjectDescriptor : public EXSyncedObjectDescriptor {
public:
    using IdList = std::vector<int64_t>;
    using IdMap = std::unordered_map<int64_t, int64_t>;

    BVBrivantaObjectDescriptor();

    // Shifts every position at or above `sequence` up by `gap`; true when it ran.
    bool insertGap(EXBroker& broker, int64_t gap, int64_t sequence) const;
    // Ids created locally strictly between the two times, by position then creation.
    std::optional<IdList> listAllIdsCreatedAfter(EXBroker& broker, const QDateTime& after,
                                                 const QDateTime& before) const;
    // The same, of rows never synced (master id 0).
    std::optional<IdList> listUnsyncedIdsCreatedAfter(EXBroker& broker, const QDateTime& after,
                                                      const QDateTime& before) const;
    // 0 when no row has that master id (or on failure).
    int64_t getIdForMasterId(EXBroker& broker, int64_t masterId) const;
    bool masterIdExists(EXBroker& broker, int64_t masterId) const;
    // Which of `masterIds` rows hold, one statement per 100 ids; nullopt on failure.
    std::optional<std::unordered_set<int64_t>> storedMasterIds(EXBroker& broker,
                                                               const IdList& masterIds) const;
    // For descriptors with a `name` column; 0 when none matches.
    int64_t getIdForName(EXBroker& broker, const QString& name) const;
    // The row just before `sequence`; 0 for none or a position of 0 or less.
    int64_t previousIdForSequence(EXBroker& broker, int64_t sequence) const;
    int64_t previousMasterIdForSequence(EXBroker& broker, int64_t sequence) const;
    // Master ids of synced rows changed locally strictly between the two times.
    std::optional<IdList> listMasterIdsUpdatedAfter(EXBroker& broker, const QDateTime& after,
                                                    const QDateTime& before) const;
    // Also stamps the modification time when the broker maintains it.
    bool updateSequenceForId(EXBroker& broker, int64_t sequence, int64_t oid) const;
    bool updateSequenceForMasterId(EXBroker& broker, int64_t sequence, int64_t masterId) const;
    // updateSequenceForMasterId for each (master id, sequence) of `positions` in turn, up to 128
    // by one statement; of a master id listed twice the later position is the one kept. True
    // when every write ran; the caller rolls back otherwise.
    bool updateSequencesForMasterIds(EXBroker& broker,
                                     const std::vector<std::pair<int64_t, int64_t>>& positions) const;
    // What a write of many positions also sets in each row it writes: nothing, the
    // modification time or the local modification time.
    enum class ShiftStamp { None, Modified, ModifiedLocally };
    // Adds to the position of each row of `shifts` (distinct ids; an amount of 0 is skipped)
    // and sets the `stamp` column of each to `now`. Rows moving by the same amount are written
    // together, up to 128 by one statement. True when every write ran; the caller rolls back
    // otherwise.
    bool shiftSequencesForIds(EXBroker& broker, std::vector<std::pair<int64_t, int64_t>> shifts,
                              ShiftStamp stamp, const QDateTime& now) const;
    // Two-column rows (id or master id, sequence) by position then creation.
    std::optional<EXResultSet> listAllIdsInSequenceOrderWithBroker(EXBroker& broker) const;
    std::optional<EXResultSet> listAllMasterIdsInSequenceOrderWithBroker(EXBroker& broker) const;
    std::optional<IdMap> mapAllMasterIdsToSequencesWithBroker(EXBroker& broker) const;
    std::optional<IdMap> mapAllMasterIdsToIdsWithBroker(EXBroker& broker) const;
    std::optional<IdMap> mapAllIdsToMasterIdsWithBroker(EXBroker& broker) const;
    bool resetAllMasterIdsWithBroker(EXBroker& broker) const;
    // Makes positions strictly increasing in their current order, writing as few rows as
    // possible; answers every row's final (id, sequence), or nullopt when a step failed.
    std::optional<EXResultSet> normalizeSequenceWithBroker(EXBroker& broker) const;
    std::optional<EXResultSet> normalizeSequenceWithMasterIdsWithBroker(EXBroker& broker) const;
    // Master ids of this class deleted after `after` (an invalid date lists all).
    std::optional<IdList> listMasterIdsDeletedAfter(EXBroker& broker,
                                                    const QDateTime& after) const;

protected:
    // Executes a bound statement of two integer columns into two-column rows, then resets it;
    // nullopt when it fails.
    static std::optional<EXResultSet> readPairs(EXStatement& statement);
    // The renumbering of normalizeSequenceWithBroker over `rows` (id or master id, sequence),
    // storing each change with `update`.
    std::optional<EXResultSet> normalizeRows(
        EXBroker& broker, std::optional<EXResultSet> rows,
        bool (BVBrivantaObjectDescriptor::*update)(EXBroker&, int64_t, int64_t) const) const;

private:
    std::optional<IdList> listIds(EXBroker& broker, int key, const QString& select,
                                  const QString& where, const QString& orderBy,
                                  const QDateTime& after, const QDateTime& before) const;
    int64_t lookUp(EXBroker& broker, int key, const QString& select, const QString& where,
                   const QString& orderBy, const std::function<void(EXStatement&)>& bind) const;
    std::optional<EXResultSet> listPairs(EXBroker& broker, int key, const QString& first) const;
    std::optional<IdMap> mapPairs(EXBroker& broker, int key, const QString& select,
                                  bool keyIsSecond) const;
    bool updateSequence(EXBroker& broker, int key, const QString& where, int64_t sequence,
                        int64_t value) const;
    QString column(const char* name) const { return addPrefix(QLatin1String(name)); }
};
