#include "model/BVTaskDescriptor.h"

#include "core/Log.h"
#include "model/BVTask.h"
#include "storage/EXBroker.h"
#include "storage/EXPersistenceManager.h"
#include "storage/EXStatement.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

enum Key {
    KeyPreviousIdInMainSequence = 59,
    KeyPreviousMasterIdInMainSequence = 60,
    KeyIdsInMainSequence = 61,
    KeyMasterIdsInMainSequence = 62,
    KeyMasterIdsToMainSequence = 63,
    KeyDataVersion = 134,
    KeyMainOrderRows = 135,
    KeyMainOrderPositions = 136,
    KeyCreatedOfRow = 137,
    KeyAllMainOrderRows = 138,
};

constexpr int64_t kMainSequenceLow = 2;
constexpr int64_t kMainSequenceHigh = 5;

struct UpgradeStep {
    int64_t runsAtOrBelow;
    const char* message;
    QStringList statements;
};

const char* kUpdated = "INFO: Table 'bv_task' updated successfully.";

} // namespace

BVTaskDescriptor::BVTaskDescriptor()
{
    setName(QStringLiteral("task"));
    setTag(kTag);
    addFieldWithNameTypeFullTextIndexed(QStringLiteral("name"), EXFieldTypeString, true);
    addFieldWithName(QStringLiteral("outline_level"), EXFieldTypeInteger);
    addFieldWithName(QStringLiteral("priority"), EXFieldTypeInteger);
    addFieldWithName(QStringLiteral("status"), EXFieldTypeInteger);
    addFieldWithName(QStringLiteral("status_changed"), EXFieldTypeTimestamp, true);
    addFieldWithName(QStringLiteral("due"), EXFieldTypeTimestamp, true);
    addFieldWithName(QStringLiteral("repeat"), EXFieldTypeInteger);
    addFieldWithName(QStringLiteral("repeat_frequency"), EXFieldTypeInteger);
    addFieldWithName(QStringLiteral("repeat_interval"), EXFieldTypeInteger);
    addFieldWithName(QStringLiteral("repeat_occurrences"), EXFieldTypeInteger);
    addFieldWithName(QStringLiteral("reminder"), EXFieldTypeTimestamp, true);
    addFieldWithName(QStringLiteral("project_ref"), EXFieldTypeObjectId, true);
    addFieldWithName(QStringLiteral("category_ref"), EXFieldTypeObjectId, true);
    addFieldWithNameTypeFullTextIndexed(QStringLiteral("assigned_to_name"), EXFieldTypeString,
                                        true);
    addFieldWithName(QStringLiteral("assigned_to_ref"), EXFieldTypeObjectId);
    addFieldWithNameTypeFullTextIndexed(QStringLiteral("notes"), EXFieldTypeString, true);
    addFieldWithName(QStringLiteral("flagged"), EXFieldTypeBoolean);
    // Covering indexes of the lists that read many rows (status lists, the Today lists, a
    // project's and a category's next tasks, the category counts, the priority and assignee
    // lists).
    for (const CompositeIndex& index : compositeIndexList())
        addCompositeIndex(index.name, index.fieldNames, index.where);
}

std::vector<EXPersistentObjectDescriptor::CompositeIndex> BVTaskDescriptor::compositeIndexList()
{
    // The open tasks (actionable and in progress), which Today and the Flagged review read.
    const QString open = QStringLiteral("bv_status >= 2 AND bv_status < 4");
    return {
        {"status_status_changed", {"status", "status_changed"}, {}},
        {"due_status",
         {"due", "status", "project_ref", "sequence", "flagged", "priority", "category_ref",
          "assigned_to_name"},
         {}},
        {"project_ref_due", {"project_ref", "due", "status", "sequence"}, {}},
        {"status_sequence",
         {"status", "sequence", "category_ref", "project_ref", "due", "assigned_to_name"},
         {}},
        {"category_ref_due", {"category_ref", "due", "status", "project_ref", "sequence"}, {}},
        {"priority_due", {"priority", "due", "status", "project_ref", "sequence"}, {}},
        // The roll-over pass looks for completed repeating tasks before every task list shows.
        // Only repeating tasks are entered: the others never cost this index a write.
        {"only_repeating", {"status", "repeat"}, QStringLiteral("bv_repeat > 0")},
        // Today's focus seeks the first next tasks of each project, already in their order.
        {"open_project_due", {"project_ref", "due", "sequence", "flagged", "status"}, open},
        // The due lists read open dated tasks only, in the order they show (due date, priority,
        // id: no sort after the walk); undated tasks, most of them, are not entered.
        {"open_dated_in_order", {"due", "priority", "oid", "project_ref", "status"},
         open + QStringLiteral(" AND bv_due != 0")},
        // The flagged lists. Only flagged tasks are entered, so a new or moved unflagged task
        // writes nothing here; the flag stays the first column, as without it the planner, which
        // does not weigh an index's condition, prefers the index of due dates and statuses.
        {"only_flagged", {"flagged", "due", "status", "project_ref", "sequence"},
         QStringLiteral("bv_flagged = 1")},
        // One project's tasks of one status (its archive, its lists by status): without it the
        // status index wins, reading every task of that status in every project.
        {"project_status_changed", {"project_ref", "status", "status_changed"}, {}},
    };
}

std::shared_ptr<EXPersistentObject> BVTaskDescriptor::createTransient() const
{
    return std::make_shared<BVTask>();
}

QStringList BVTaskDescriptor::indexStatements()
{
    QStringList statements;
    for (const char* column : {"master_id", "created_locally", "modified_locally", "sequence",
                               "status_changed", "due", "reminder", "project_ref",
                               "category_ref"})
        statements.append(
            QStringLiteral("CREATE INDEX IF NOT EXISTS bv_task_%1_idx ON bv_task (bv_%1)")
                .arg(QLatin1String(column)));
    return statements;
}

bool BVTaskDescriptor::upgradeSchemaPartFromVersion(EXBroker& broker, int64_t version) const
{
    const std::vector<UpgradeStep> steps = {
        {1,
         "INFO: Updating table 'bv_task' to schema version 2...",
         {"ALTER TABLE bv_task ADD COLUMN bv_outline_level integer",
          "ALTER TABLE bv_task ADD COLUMN bv_repeat integer"}},
        {2,
         "INFO: Updating table 'bv_task' to schema version 3...",
         {"ALTER TABLE bv_task ADD COLUMN bv_created double",
          "ALTER TABLE bv_task ADD COLUMN bv_modified double",
          "ALTER TABLE bv_task ADD COLUMN bv_master_id integer",
          "UPDATE bv_task SET bv_created = 0, bv_modified = 0, bv_master_id = 0"}},
        {3,
         "INFO: Updating table 'bv_task' to schema version 4...",
         {"ALTER TABLE bv_task ADD COLUMN bv_flagged integer",
          "UPDATE bv_task SET bv_flagged = 0"}},
        {4, "INFO: Updating table 'bv_task' to schema version 5...", {}},
        {8,
         "INFO: Updating table 'bv_task' to schema version 9...",
         {"ALTER TABLE bv_task ADD COLUMN bv_created_locally double",
          "ALTER TABLE bv_task ADD COLUMN bv_modified_locally double",
          "UPDATE bv_task SET bv_created_locally = bv_created, bv_modified_locally = "
          "bv_modified",
          "ALTER TABLE bv_task ADD COLUMN bv_repeat_frequency integer",
          "ALTER TABLE bv_task ADD COLUMN bv_repeat_interval integer",
          "ALTER TABLE bv_task ADD COLUMN bv_repeat_occurrences integer",
          "ALTER TABLE bv_task ADD COLUMN bv_reminder double",
          "UPDATE bv_task SET bv_repeat_frequency = 0, bv_repeat_interval = 0, "
          "bv_repeat_occurrences = 0, bv_reminder = 0"}},
        {10, "INFO: Updating table 'bv_task' to schema version 11...", indexStatements()},
        {13, "INFO: Updating table 'bv_task' to schema version 14...",
         indexStatements() + compositeIndexStatements()},
    };
    for (const UpgradeStep& step : steps) {
        if (version > step.runsAtOrBelow)
            continue;
        platform::log(QString::fromLatin1(step.message));
        if (!EXPersistenceManager::runUpgradeStatements(broker, step.statements))
            return false;
        if (step.runsAtOrBelow == 4) {
            // Only the main-sequence statuses keep their positions.
            auto statement = broker.createStatement();
            if (!statement->prepareSQL(QStringLiteral(
                    "UPDATE bv_task SET bv_sequence = 0 WHERE bv_status < ? OR bv_status > ?")))
                return false;
            statement->bindInteger(kMainSequenceLow);
            statement->bindInteger(kMainSequenceHigh);
            if (!statement->execute())
                return false;
        }
        if (step.runsAtOrBelow == 13) {
            broker.createStatement()->prepareAndExecute(QStringLiteral("DROP TABLE bv_task_fts"));
            if (!broker.createStatement()->prepareAndExecute(QStringLiteral(
                    "CREATE VIRTUAL TABLE IF NOT EXISTS bv_task_fts USING fts4( "
                    "bv_task_fts_name, bv_task_fts_assigned_to_name, bv_task_fts_notes, "
                    "tokenize=unicode61 )")))
                return false;
            if (BVTask::buildTasksFullTextIndexWithBroker(broker))
                platform::log(
                    QStringLiteral("INFO: Successfully built 'bv_task_fts' full text index."));
            else
                platform::log(
                    QStringLiteral("WARNING: Could not build 'bv_task_fts' full text index."));
        }
        platform::log(QString::fromLatin1(kUpdated));
    }
    return true;
}

QStringList BVTaskDescriptor::retiredCompositeIndexNames()
{
    // Replaced by partial indexes of repeating, flagged and open dated tasks; the last by one
    // in the due lists' whole order.
    return {QStringLiteral("bv_task_status_repeat_idx"), QStringLiteral("bv_task_flagged_due_idx"),
            QStringLiteral("bv_task_open_due_idx"), QStringLiteral("bv_task_open_dated_idx")};
}

QStringList BVTaskDescriptor::compositeIndexStatements()
{
    QStringList statements;
    for (NamedIndexStatement& index : namedCompositeIndexStatements())
        statements.append(std::move(index.statement));
    return statements;
}

std::vector<BVTaskDescriptor::NamedIndexStatement> BVTaskDescriptor::namedCompositeIndexStatements()
{
    const QString table = QStringLiteral("bv_task");
    std::vector<NamedIndexStatement> named;
    for (const CompositeIndex& index : compositeIndexList())
        named.push_back({compositeIndexName(table, index), compositeIndexStatement(table, index)});
    return named;
}

int64_t BVTaskDescriptor::previousInMainSequence(EXBroker& broker, int key, const char* column,
                                                 int64_t sequence, int64_t projectId) const
{
    if (sequence <= 0)
        return 0;
    // One seek per status of the main order through the index of project, due date, status and
    // position, instead of reading every task of the project for each look-up (a first sync
    // asks once per task). The four seeks run as one statement: a first sync asks once per
    // task, and four runs of a statement cost more than its seeks. Dated tasks stand in no
    // order: their position is 0.
    auto statement = broker.cachedStatementForDescriptor(*this, key);
    if (!statement) {
        QStringList arms;
        for (int64_t status = kMainSequenceLow; status <= kMainSequenceHigh; ++status)
            arms << QStringLiteral("SELECT * FROM (SELECT %1 AS status, bv_sequence, bv_%2 "
                                   "FROM bv_task WHERE bv_project_ref = ?1 AND bv_due = 0 AND "
                                   "bv_status = %1 AND bv_sequence > 0 AND bv_sequence < ?2 "
                                   "ORDER BY bv_sequence DESC LIMIT 1)")
                        .arg(status)
                        .arg(QLatin1String(column));
        statement = broker.statementForDescriptor(*this, key,
                                                  arms.join(QStringLiteral(" UNION ALL ")));
        if (!statement)
            return 0;
    }
    statement->bindInteger(projectId);
    statement->bindInteger(sequence);
    // The highest position wins; between equal positions the lower status, as the statuses
    // were once sought one after the other.
    int64_t value = 0;
    int64_t best = 0;
    int64_t bestStatus = 0;
    statement->executeForEachRow([&](EXStatement& row) {
        const int64_t status = row.readInteger();
        const int64_t position = row.readInteger();
        const int64_t found = row.readInteger();
        if (position > best || (position == best && best > 0 && status < bestStatus)) {
            best = position;
            bestStatus = status;
            value = found;
        }
    });
    return value;
}

int64_t BVTaskDescriptor::previousIdForSequence(EXBroker& broker, int64_t sequence,
                                                int64_t projectId) const
{
    return previousInMainSequence(broker, KeyPreviousIdInMainSequence, "oid", sequence,
                                  projectId);
}

int64_t BVTaskDescriptor::previousMasterIdForSequence(EXBroker& broker, int64_t sequence,
                                                      int64_t projectId) const
{
    return previousInMainSequence(broker, KeyPreviousMasterIdInMainSequence, "master_id",
                                  sequence, projectId);
}

int64_t BVTaskDescriptor::previousMasterIdForSequence(EXBroker& broker, int64_t sequence,
                                                      int64_t projectId,
                                                      MainOrderMemo& memo) const
{
    if (sequence <= 0)
        return 0;
    if (!mainOrderKept(broker, projectId, memo))
        return previousMasterIdForSequence(broker, sequence, projectId);
    const auto previous = previousOidInMainOrder(sequence, projectId, memo);
    return previous ? memo.masterIdOf(*previous) : 0;
}

std::optional<int64_t> BVTaskDescriptor::previousOidInMainOrder(int64_t sequence,
                                                                int64_t projectId,
                                                                const MainOrderMemo& memo) const
{
    if (sequence <= 0)
        return std::nullopt;
    const MainOrderMemo::Order& order = memo.orders_.at(projectId);
    // The highest position below the place; between equal positions the lower status.
    auto row = std::lower_bound(
        order.rows.begin(), order.rows.end(), sequence,
        [](const MainOrderMemo::Row& r, int64_t place) { return r.sequence < place; });
    if (row == order.rows.begin())
        return std::nullopt;
    --row;
    while (row != order.rows.begin() && std::prev(row)->sequence == row->sequence)
        --row;
    return row->oid;
}

bool BVTaskDescriptor::mainOrderKept(EXBroker& broker, int64_t projectId,
                                     MainOrderMemo& memo) const
{
    const auto found = memo.orders_.find(projectId);
    if (found != memo.orders_.end())
        return found->second.kept;
    return readMainOrder(broker, projectId, memo) && memo.orders_.at(projectId).kept;
}

namespace {

// The rows the look-up's seeks would find: undated, of a main status, placed; `first`
// columns before the ones MainOrderMemo::Rows reads, `source` the table and the rest of the
// condition.
QString mainOrderRowsQuery(const QString& first, const QString& source)
{
    QStringList statuses;
    for (int64_t status = kMainSequenceLow; status <= kMainSequenceHigh; ++status)
        statuses << QString::number(status);
    return QStringLiteral("SELECT %1bv_sequence, bv_status, bv_oid, bv_master_id, "
                          "typeof(bv_sequence) = 'integer' FROM %2 AND bv_due = 0 AND "
                          "bv_status IN (%3) AND bv_sequence > 0")
        .arg(first, source, statuses.join(QStringLiteral(", ")));
}

// A main order read takes this many projects not held yet to be read whole in one pass.
constexpr size_t kProjectsForOnePass = 32;

} // namespace

// The rows of one project's main order, as the statement reads them from its next column on:
// position, status, id, master id, whether the position is a whole number.
struct BVTaskDescriptor::MainOrderMemo::Rows {
    Order order;
    std::vector<std::pair<int64_t, int64_t>> masterIds;
    bool whole = true;

    void add(EXStatement& s)
    {
        Row row {};
        row.sequence = s.readInteger();
        row.status = s.readInteger();
        row.oid = s.readInteger();
        masterIds.emplace_back(row.oid, s.readInteger());
        whole = whole && s.readInteger() == 1;
        order.rows.push_back(row);
    }
    // Held once read whole.
    void keep(int64_t projectId, MainOrderMemo& memo)
    {
        for (const auto& [oid, masterId] : masterIds)
            memo.masterIdOfOid_[oid] = masterId;
        const auto place = [](const Row& r) { return std::pair(r.sequence, r.status); };
        std::sort(order.rows.begin(), order.rows.end(),
                  [&](const auto& a, const auto& b) { return place(a) < place(b); });
        order.kept = whole
            && std::adjacent_find(
                   order.rows.begin(), order.rows.end(),
                   [&](const auto& a, const auto& b) { return place(a) == place(b); })
                == order.rows.end();
        memo.orders_[projectId] = std::move(order);
    }
};

bool BVTaskDescriptor::readMainOrder(EXBroker& broker, int64_t projectId,
                                     MainOrderMemo& memo) const
{
    auto statement = broker.statementForDescriptor(
        *this, KeyMainOrderRows,
        mainOrderRowsQuery(QString(), QStringLiteral("bv_task WHERE bv_project_ref = ?")));
    if (!statement)
        return false;
    statement->bindInteger(projectId);
    MainOrderMemo::Rows rows;
    if (!statement->executeForEachRow([&](EXStatement& s) { rows.add(s); }))
        return false;
    rows.keep(projectId, memo);
    return true;
}

bool BVTaskDescriptor::readMainOrders(EXBroker& broker, const std::vector<int64_t>& projects,
                                      MainOrderMemo& memo) const
{
    std::unordered_set<int64_t> missing;
    for (const int64_t projectId : projects) {
        if (!memo.orders_.count(projectId))
            missing.insert(projectId);
    }
    if (missing.size() < kProjectsForOnePass)
        return true;
    // The table in its own order: through an index, each row would be a seek of its own.
    auto statement = broker.statementForDescriptor(
        *this, KeyAllMainOrderRows,
        mainOrderRowsQuery(QStringLiteral("bv_project_ref, "),
                           QStringLiteral("bv_task NOT INDEXED WHERE bv_project_ref IS NOT NULL")));
    if (!statement)
        return false;
    std::unordered_map<int64_t, MainOrderMemo::Rows> read;
    if (!statement->executeForEachRow([&](EXStatement& s) {
            const int64_t projectId = s.readInteger();
            // A project held already keeps its order (and the master ids stored since).
            if (!memo.orders_.count(projectId))
                read[projectId].add(s);
        }))
        return false;
    for (auto& [projectId, rows] : read)
        rows.keep(projectId, memo);
    for (const int64_t projectId : missing)
        memo.orders_.try_emplace(projectId);
    return true;
}

std::optional<int64_t> BVTaskDescriptor::dataVersion(EXBroker& broker) const
{
    auto statement = broker.statementForDescriptor(*this, KeyDataVersion,
                                                   QStringLiteral("PRAGMA data_version"));
    if (!statement)
        return std::nullopt;
    std::optional<int64_t> version;
    if (!statement->executeForEachRow([&](EXStatement& s) { version = s.readInteger(); }))
        return std::nullopt;
    return version;
}

bool BVTaskDescriptor::MainOrderMemo::keepUnlessOthersWrote(EXBroker& broker)
{
    const auto version = BVTask::taskDescriptor().dataVersion(broker);
    if (!version || version != dataVersion_)
        forget();
    dataVersion_ = version;
    return version.has_value();
}

void BVTaskDescriptor::MainOrderMemo::masterIdStored(int64_t oid, int64_t masterId)
{
    const auto known = masterIdOfOid_.find(oid);
    if (known != masterIdOfOid_.end())
        known->second = masterId;
}

int64_t BVTaskDescriptor::MainOrderMemo::masterIdOf(int64_t oid) const
{
    const auto masterId = masterIdOfOid_.find(oid);
    return masterId == masterIdOfOid_.end() ? 0 : masterId->second;
}

void BVTaskDescriptor::MainOrderMemo::forget()
{
    orders_.clear();
    masterIdOfOid_.clear();
}

std::optional<EXResultSet> BVTaskDescriptor::listMainSequence(EXBroker& broker, int key,
                                                              const char* column,
                                                              int64_t projectId) const
{
    const bool ordered = key != KeyMasterIdsToMainSequence;
    auto statement = broker.queryStatementForDescriptor(
        *this, key, QStringLiteral("bv_%1, bv_sequence").arg(QLatin1String(column)), tableName(),
        // The bounds are written into the text: a status bound as a parameter and compared
        // with a range is weighed against the open-task indexes' own condition, and SQLite then
        // prepares the statement again at every call.
        QStringLiteral("bv_project_ref = ? AND bv_sequence > 0 AND bv_status >= %1 AND "
                       "bv_status <= %2")
            .arg(kMainSequenceLow)
            .arg(kMainSequenceHigh),
        ordered ? QStringLiteral("bv_sequence, bv_created") : QString());
    if (!statement)
        return std::nullopt;
    statement->bindInteger(projectId);
    return readPairs(*statement);
}

std::optional<EXResultSet> BVTaskDescriptor::listAllIdsInMainSequenceWithProjectId(
    EXBroker& broker, int64_t projectId) const
{
    // Ordered in memory: the project's due index holds every column read (the bounds only
    // filter, "+"), sparing a look-up of each row in the table and a sort; only rows sharing a
    // position need their creation time, looked up one by one. Non-integer positions, or tied
    // rows created at the same time or without a creation time, take the ordered query.
    auto statement = broker.statementForDescriptor(
        *this, KeyMainOrderPositions,
        QStringLiteral("SELECT bv_oid, bv_sequence, typeof(bv_sequence) = 'integer' FROM bv_task "
                       "WHERE bv_project_ref = ? AND +bv_sequence > 0 AND +bv_status >= %1 AND "
                       "+bv_status <= %2")
            .arg(kMainSequenceLow)
            .arg(kMainSequenceHigh));
    if (!statement)
        return std::nullopt;
    statement->bindInteger(projectId);
    struct Row {
        int64_t sequence;
        double created; // read only where the position is shared
        int64_t oid;
        auto key() const { return std::pair(sequence, created); }
    };
    std::vector<Row> rows;
    bool whole = true;
    if (!statement->executeForEachRow([&](EXStatement& s) {
            const int64_t oid = s.readInteger();
            rows.push_back({s.readInteger(), 0, oid});
            whole = whole && s.readInteger() == 1;
        }))
        return std::nullopt;
    const auto ordered = [&] {
        return listMainSequence(broker, KeyIdsInMainSequence, "oid", projectId);
    };
    if (!whole)
        return ordered();
    const auto bySequence = [](const Row& a, const Row& b) { return a.sequence < b.sequence; };
    std::sort(rows.begin(), rows.end(), bySequence);
    for (auto run = rows.begin(); run != rows.end();) {
        const auto end = std::upper_bound(run, rows.end(), *run, bySequence);
        if (end - run > 1) {
            for (auto row = run; row != end; ++row) {
                auto created = broker.statementForDescriptor(
                    *this, KeyCreatedOfRow,
                    QStringLiteral("SELECT bv_created, typeof(bv_created) = 'real' FROM bv_task "
                                   "WHERE bv_oid = ?"));
                if (!created)
                    return std::nullopt;
                created->bindInteger(row->oid);
                bool real = false;
                if (!created->executeForEachRow([&](EXStatement& s) {
                        row->created = s.readDouble();
                        real = s.readInteger() == 1;
                    }))
                    return std::nullopt;
                if (!real)
                    return ordered();
            }
            std::sort(run, end, [](const Row& a, const Row& b) { return a.key() < b.key(); });
            if (std::adjacent_find(run, end, [](const Row& a, const Row& b) {
                    return a.created == b.created;
                }) != end)
                return ordered();
        }
        run = end;
    }
    EXResultSet result;
    for (const Row& r : rows) {
        EXResultRow row(2);
        row.setObject(QVariant::fromValue<qint64>(r.oid), 0);
        row.setObject(QVariant::fromValue<qint64>(r.sequence), 1);
        result.addRow(row);
    }
    return result;
}

std::optional<EXResultSet> BVTaskDescriptor::listAllMasterIdsInMainSequenceWithProjectId(
    EXBroker& broker, int64_t projectId) const
{
    return listMainSequence(broker, KeyMasterIdsInMainSequence, "master_id", projectId);
}

std::optional<BVBrivantaObjectDescriptor::IdMap> BVTaskDescriptor::
    mapMasterIdsToMainSequenceWithProjectId(EXBroker& broker, int64_t projectId) const
{
    auto rows = listMainSequence(broker, KeyMasterIdsToMainSequence, "master_id", projectId);
    if (!rows)
        return std::nullopt;
    IdMap map;
    for (const EXResultRow& row : rows->rows())
        map[row.objectForColumn(0).toLongLong()] = row.objectForColumn(1).toLongLong();
    return map;
}

std::optional<EXResultSet> BVTaskDescriptor::normalizeMainSequenceWithProjectId(
    EXBroker& broker, int64_t projectId) const
{
    return normalizeRows(broker, listAllIdsInMainSequenceWithProjectId(broker, projectId),
                         &BVBrivantaObjectDescriptor::updateSequenceForId);
}

std::optional<EXResultSet> BVTaskDescriptor::normalizeMainSequenceOfMasterIdsWithProjectId(
    EXBroker& broker, int64_t projectId) const
{
    return normalizeRows(broker, listAllMasterIdsInMainSequenceWithProjectId(broker, projectId),
                         &BVBrivantaObjectDescriptor::updateSequenceForMasterId);
}
