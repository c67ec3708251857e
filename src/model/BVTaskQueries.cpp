// BVTask: the task queries. Each statement is prepared once per broker, cached under its key,
// bound, read and reset; lists answer nullopt and counts 0 when a statement fails.
#include "model/BVTask.h"

#include "storage/EXBroker.h"
#include "storage/EXPersistenceManager.h"
#include "storage/EXStatement.h"
#include "values/EXCalendar.h"

#include <unicode/brkiter.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace {

enum Key {
    KeyInsertGapStamped = 34,
    KeyInsertGap = 35,
    KeyMaxSequence = 36,
    KeyMyDue = 37,
    KeyMyNextPerProject = 38,
    KeyNextAndProject = 39,
    KeyDueWithProject = 40,
    KeyNextWithProject = 41,
    KeyDueWithCategory = 42,
    KeyNextWithCategory = 43,
    KeyCategoryAndNextCount = 44,
    KeyCategoryAndDueCount = 45,
    KeyWithCategory = 46,
    KeyCountWithCategory = 47,
    KeyWithStatus = 48,
    KeyAscendingWithStatus = 49,
    KeyWithStatusInProject = 50,
    KeyBySequenceWithStatusInProject = 51,
    KeyCountWithStatus = 52,
    KeyRepeatingWithStatus = 53,
    KeyCountAll = 54,
    KeyCountWithStatusInProject = 55,
    KeyAll = 56,
    KeyAllWithProject = 57,
    KeyOpenWithReminder = 58,
    KeyDueWithPriority = 64,
    KeyNextWithPriority = 65,
    KeyDueByAssigned = 66,
    KeyNextByAssigned = 67,
    KeyFlaggedDue = 68,
    KeyFlaggedNextPerProject = 69,
    KeyDueMatching = 70,
    KeyNextMatching = 74,
    KeyExternalReminders = 78,
    KeyMyFirstNextPerProject = 82,
    KeyOccurrenceRecords = 90,
    KeyOtherAtSequence = 91,
    KeyIdsMatching = 100, // plus the search category, 0 to 3
    KeyDueInSearchOrder = 104,
    KeyNextInSearchOrder = 105,
    KeyCountMyDue = 106,
    KeyProjectsWithNext = 107,
    KeyActiveProjects = 108,
    KeyOpenPlacedTasks = 109,
    KeyDueCountByCategory = 110,
    KeyStoredPlace = 111,
    KeyPlaceConflicts = 112,
    KeyProjectsAtPosition = 113,
    KeyShiftRangeStamped = 114,
    KeyShiftRange = 115,
    KeyInsertGapStampedOwnStatus = 120,
    KeyInsertGapOwnStatus = 121,
    KeyMaxSequenceOwnStatus = 122,
    KeyPlacesOfTwo = 123,
    KeySequenceAndStatus = 124,
    KeyFullTextTableSql = 125,
    KeyFillSearchWindow = 126,
    KeyPruneSearchWindow = 127,
    KeyMatchesInWindow = 130, // plus the search category, 0 to 3
};

// A project's positions live in its index of due date, status and position. The undated tasks of
// a group are sought there status by status; the dated ones (which stand at position 0 unless
// written otherwise) are read from the same index without their rows. Statuses 2 to 5 are
// written into the text: a status bound as a parameter and compared with a range is weighed
// against the open-task indexes' own condition, and SQLite then prepares the statement again for
// every new value.
const char* const kDatedOrUnknown[] = {"bv_due > 0", "bv_due < 0", "bv_due IS NULL"};

QString groupTerm(bool mainGroup, const char* statusParameter)
{
    return mainGroup ? QStringLiteral("bv_status IN (2, 3, 4, 5)")
                     : QStringLiteral("bv_status = %1").arg(QLatin1String(statusParameter));
}

// The same group where the status only filters rows already found (the dated arms, sought by
// project and due date). A list of four would be built into a temporary table at every run;
// statuses are whole numbers, so the range picks the same rows.
QString filterGroupTerm(bool mainGroup, const char* statusParameter)
{
    return mainGroup ? QStringLiteral("bv_status >= 2 AND bv_status <= 5")
                     : groupTerm(false, statusParameter);
}

// Adds `shift` to the positions of a project's tasks of one group that `range` picks, reached
// through the project's index one due arm at a time (`status` seeks the undated rows,
// `datedStatus` filters the others): ?1 project, then the stamps at ?5 (and ?6).
QString shiftRowsStatement(const QString& status, const QString& datedStatus, const char* range,
                           const char* shift, bool stamp)
{
    QStringList rows;
    rows << QStringLiteral("SELECT bv_oid FROM bv_task WHERE bv_project_ref = ?1 AND bv_due = 0 "
                           "AND %1 AND %2")
                .arg(status, QLatin1String(range));
    for (const char* dated : kDatedOrUnknown)
        rows << QStringLiteral("SELECT bv_oid FROM bv_task WHERE bv_project_ref = ?1 AND %1 AND "
                               "%2 AND %3")
                    .arg(QLatin1String(dated), datedStatus, QLatin1String(range));
    return QStringLiteral("UPDATE bv_task SET bv_sequence = bv_sequence + %1, %2 WHERE bv_oid IN "
                          "(%3)")
        .arg(QLatin1String(shift),
             stamp ? QStringLiteral("bv_modified = ?5, bv_modified_locally = ?6")
                   : QStringLiteral("bv_modified_locally = ?5"),
             rows.join(QStringLiteral(" UNION ALL ")));
}

// Shifts the group's positions from a place on: ?1 project, ?2 place, ?3 status (its own group
// only), ?4 gap, then the stamps.
QString gapStatement(bool stamp, bool mainGroup)
{
    return shiftRowsStatement(groupTerm(mainGroup, "?3"), filterGroupTerm(mainGroup, "?3"),
                              "bv_sequence >= ?2", "?4", stamp);
}

// Shifts the main group's positions from one place to another, both included, by ?3: ?1
// project, ?2 first place, ?4 last place, then the stamps.
QString shiftStatement(bool stamp)
{
    return shiftRowsStatement(groupTerm(true, nullptr), filterGroupTerm(true, nullptr),
                              "bv_sequence >= ?2 AND bv_sequence <= ?4", "?3", stamp);
}

// The group's largest position: ?1 project, ?2 status (its own group only).
QString maxSequenceStatement(bool mainGroup)
{
    QStringList parts;
    const char* const undated = "SELECT max(bv_sequence) AS m FROM bv_task WHERE bv_project_ref "
                                "= ?1 AND bv_due = 0 AND %1";
    if (mainGroup) {
        for (int status = 2; status <= 5; ++status)
            parts << QString::fromLatin1(undated).arg(QStringLiteral("bv_status = %1").arg(status));
    } else {
        parts << QString::fromLatin1(undated).arg(groupTerm(false, "?2"));
    }
    for (const char* dated : kDatedOrUnknown)
        parts << QStringLiteral("SELECT max(bv_sequence) AS m FROM bv_task WHERE bv_project_ref "
                                "= ?1 AND %1 AND %2")
                     .arg(QLatin1String(dated), filterGroupTerm(mainGroup, "?2"));
    return QStringLiteral("SELECT max(m) FROM (%1)").arg(parts.join(QStringLiteral(" UNION ALL ")));
}

using Bind = std::function<void(EXStatement&)>;
using Row = std::function<void(EXStatement&)>;

const BVTaskDescriptor& d()
{
    return BVTask::taskDescriptor();
}

// Runs the cached statement `sql` under `key`, handing each row to `row`; false on failure.
bool run(EXBroker& broker, int key, const char* sql, const Bind& bind, const Row& row)
{
    auto statement = broker.statementForDescriptor(d(), key, QString::fromLatin1(sql));
    if (!statement)
        return false;
    bind(*statement);
    return statement->executeForEachRow(row);
}

// A task's place from the next columns of a row: oid, project, status, sequence, due.
template <typename Place>
void readPlace(EXStatement& row, Place& place)
{
    place.oid = row.readInteger();
    place.project = row.readInteger();
    place.status = row.readInteger();
    place.sequence = row.readInteger();
    place.dated = row.readTimestamp().isValid();
}

std::optional<BVTask::IdList> ids(EXBroker& broker, int key, const char* sql,
                                  const Bind& bind = [](EXStatement&) {})
{
    auto statement = broker.statementForDescriptor(d(), key, QString::fromLatin1(sql));
    if (!statement)
        return std::nullopt;
    bind(*statement);
    return statement->executeAndReadIntegers();
}

// The count, or none when the statement failed.
std::optional<int64_t> countIfRan(EXBroker& broker, int key, const char* sql,
                                  const Bind& bind = [](EXStatement&) {})
{
    int64_t value = 0;
    if (!run(broker, key, sql, bind, [&](EXStatement& s) { value = s.readInteger(); }))
        return std::nullopt;
    return value;
}

int64_t count(EXBroker& broker, int key, const char* sql, const Bind& bind = [](EXStatement&) {})
{
    return countIfRan(broker, key, sql, bind).value_or(0);
}

std::optional<std::vector<BVOidRecord>> records(EXBroker& broker, int key, const char* sql,
                                                const Bind& bind = [](EXStatement&) {})
{
    std::vector<BVOidRecord> result;
    const bool ran = run(broker, key, sql, bind, [&](EXStatement& s) {
        BVOidRecord record(2);
        record.setOid(s.readInteger(), 0);
        record.setOid(s.readInteger(), 1);
        result.push_back(record);
    });
    if (!ran)
        return std::nullopt;
    return result;
}

Bind window(const QDateTime& from, const QDateTime& to)
{
    return [from, to](EXStatement& s) {
        s.bindTimestamp(from);
        s.bindTimestamp(to);
    };
}

// Statuses 2 to 5 share one group; any other status is a group of its own.
std::pair<int64_t, int64_t> statusGroup(int64_t status)
{
    if (status >= 2 && status <= 5)
        return {2, 5};
    return {status, status};
}

// Whether the status belongs to the shared group of 2 to 5 rather than a group of its own.
bool inMainGroup(int64_t status)
{
    const auto group = statusGroup(status);
    return group.first != group.second;
}

// The first n rows of each project, plus every further flagged row; rows are
// (task id, flagged, project id) in project order.
std::optional<BVTask::IdList> cutPerProject(EXBroker& broker, int key, const char* sql, int64_t n)
{
    BVTask::IdList result;
    int64_t counter = 0;
    int64_t project = 0;
    bool first = true;
    const bool ran = run(broker, key, sql, [](EXStatement&) {}, [&](EXStatement& s) {
        const int64_t task = s.readInteger();
        const bool flagged = s.readBoolean();
        const int64_t projectId = s.readInteger();
        if (first || projectId != project)
            counter = 0;
        first = false;
        project = projectId;
        if (flagged || counter < n)
            result.push_back(task);
        ++counter;
    });
    if (!ran)
        return std::nullopt;
    return result;
}

std::optional<std::vector<BVTask::AssigneeGroup>> assigneeGroups(EXBroker& broker, int key,
                                                                 const char* sql)
{
    std::vector<BVTask::AssigneeGroup> groups;
    const bool ran = run(
        broker, key, sql,
        [](EXStatement& s) {
            s.bindInteger(2);
            s.bindInteger(3);
        },
        [&](EXStatement& s) {
            const int64_t task = s.readInteger();
            const QString name = s.readString();
            if (groups.empty() || groups.back().title != name)
                groups.push_back({name, {}});
            groups.back().taskIds.push_back(task);
        });
    if (!ran)
        return std::nullopt;
    return groups;
}

// The ids of the projects `sql` selects (there are few projects, so a set of them is small).
std::optional<std::unordered_set<int64_t>> projectSet(EXBroker& broker, int key, const char* sql)
{
    const auto projects = ids(broker, key, sql);
    if (!projects)
        return std::nullopt;
    return std::unordered_set<int64_t>(projects->begin(), projects->end());
}

// Every open task with a position above 0, as (task id, position, category id, project id), by
// status and position: the order of the index that holds all four (no table row is read).
bool forEachOpenPlacedTask(EXBroker& broker,
                           const std::function<void(int64_t, int64_t, int64_t, int64_t)>& each)
{
    return run(broker, KeyOpenPlacedTasks,
               "SELECT bv_oid, bv_sequence, bv_category_ref, bv_project_ref FROM bv_task WHERE "
               "bv_sequence > 0 AND bv_status >= 2 AND bv_status < 4 ORDER BY bv_status, bv_sequence",
               [](EXStatement&) {}, [&](EXStatement& s) {
                   const int64_t task = s.readInteger();
                   const int64_t sequence = s.readInteger();
                   const int64_t category = s.readInteger();
                   each(task, sequence, category, s.readInteger());
               });
}

// The largest position among a project's rows of one group (0 when it has none); nothing when
// the read fails.
std::optional<int64_t> groupMaximum(EXBroker& broker, int64_t projectId, int64_t status)
{
    const bool main = inMainGroup(status);
    static const QString mainGroup = maxSequenceStatement(true);
    static const QString ownStatus = maxSequenceStatement(false);
    auto statement = broker.statementForDescriptor(
        d(), main ? KeyMaxSequence : KeyMaxSequenceOwnStatus, main ? mainGroup : ownStatus);
    if (!statement)
        return std::nullopt;
    statement->bindInteger(projectId);
    if (!main)
        statement->bindInteger(status);
    int64_t max = 0;
    if (!statement->executeForEachRow([&](EXStatement& s) { max = s.readInteger(); }))
        return std::nullopt;
    return max;
}

std::vector<BVOidRecord> recordsOf(const std::map<int64_t, int64_t>& pairs, bool keyFirst)
{
    std::vector<BVOidRecord> result;
    result.reserve(pairs.size());
    for (const auto& [key, value] : pairs) {
        BVOidRecord record(2);
        record.setOid(keyFirst ? key : value, 0);
        record.setOid(keyFirst ? value : key, 1);
        result.push_back(record);
    }
    return result;
}

} // namespace

// ---- Sequence ----------------------------------------------------------------------------------

bool BVTask::insertGap(EXBroker& broker, int64_t gap, int64_t projectId, int64_t status,
                       int64_t sequence)
{
    // A gap past the group's last position moves nothing. Asking first spares the update (which
    // opens a cursor on every index holding a position or a stamp) each task placed at the end of
    // its order, as every task of a first sync is.
    const std::optional<int64_t> last = groupMaximum(broker, projectId, status);
    if (!last)
        return false;
    if (*last < sequence)
        return true;
    return shiftGroup(broker, gap, projectId, status, sequence);
}

int64_t BVTask::groupKey(int64_t status)
{
    return inMainGroup(status) ? -1 : status;
}

bool BVTask::shiftGroup(EXBroker& broker, int64_t gap, int64_t projectId, int64_t status,
                        int64_t sequence)
{
    const bool main = inMainGroup(status);
    const bool stamp = broker.autoMaintainModified();
    const QDateTime now = EXCalendar::now();
    static const QString stamped = gapStatement(true, true);
    static const QString stampedOwn = gapStatement(true, false);
    static const QString plain = gapStatement(false, true);
    static const QString plainOwn = gapStatement(false, false);
    auto statement = broker.statementForDescriptor(
        d(), stamp ? (main ? KeyInsertGapStamped : KeyInsertGapStampedOwnStatus)
                   : (main ? KeyInsertGap : KeyInsertGapOwnStatus),
        stamp ? (main ? stamped : stampedOwn) : (main ? plain : plainOwn));
    if (!statement)
        return false;
    statement->bindInteger(projectId);
    statement->bindInteger(sequence);
    statement->bindInteger(status); // unused by the main group's statement
    statement->bindInteger(gap);
    statement->bindTimestamp(now);
    if (stamp)
        statement->bindTimestamp(now);
    return statement->executeForEachRow([](EXStatement&) {});
}

std::optional<int64_t> BVTask::shiftForMove(EXBroker& broker, const BVTask& task,
                                            int64_t sequence)
{
    if (sequence < 1 || task.oid() <= 0)
        return 0;
    // Where the row stands now; only an undated task of the same project and group moves within
    // its order.
    bool found = false;
    int64_t project = 0, status = 0, old = 0;
    if (!run(
            broker, KeyStoredPlace,
            "SELECT bv_project_ref, bv_status, bv_sequence FROM bv_task WHERE bv_oid = ? AND "
            "bv_due = 0",
            [&](EXStatement& s) { s.bindInteger(task.oid()); },
            [&](EXStatement& s) {
                found = true;
                project = s.readInteger();
                status = s.readInteger();
                old = s.readInteger();
            }))
        return std::nullopt;
    // Only the main group (actionable to cancelled) is ordered by hand in practice.
    const auto group = statusGroup(task.status());
    if (!found || old < 1 || project != task.projectRef() || statusGroup(status) != group
        || group.first == group.second)
        return 0;
    // A gap moves every later task of the group, so their positions keep their distance to
    // those of other groups, of other projects at the same position and of a task sharing the
    // old place. Shifting fewer would change how such tasks interleave: then the gap it is.
    bool conflict = false;
    if (!run(
            broker, KeyPlaceConflicts,
            "SELECT bv_oid FROM bv_task WHERE bv_project_ref = ? AND bv_sequence > 0 AND bv_oid "
            "!= ? AND (bv_status NOT IN (2, 3, 4, 5) OR bv_sequence = ?) LIMIT 1",
            [&](EXStatement& s) {
                s.bindInteger(project);
                s.bindInteger(task.oid());
                s.bindInteger(old);
            },
            [&](EXStatement&) { conflict = true; }))
        return std::nullopt;
    if (conflict)
        return 0;
    const int64_t projectsThere
        = count(broker, KeyProjectsAtPosition,
                "SELECT count(*) FROM bv_project AS own INNER JOIN bv_project AS other ON "
                "other.bv_sequence = own.bv_sequence WHERE own.bv_oid = ?",
                [&](EXStatement& s) { s.bindInteger(project); });
    if (projectsThere != 1)
        return 0;
    // Up: the tasks from the target to the old place move down one; down: those between the old
    // place and the target move up one, and the task goes in just before the target (unless
    // fewer tasks follow the target than lie between: the gap then writes fewer rows).
    const bool up = sequence <= old;
    const int64_t from = up ? sequence : old + 1;
    const int64_t to = up ? old - 1 : sequence - 1;
    if (!up) {
        const int64_t last = maxSequenceWithProject(broker, project, status);
        if (last >= 0 && last - sequence + 1 < to - from + 1)
            return 0;
    }
    if (from <= to) {
        const bool stamp = broker.autoMaintainModified();
        static const QString stamped = shiftStatement(true);
        static const QString plain = shiftStatement(false);
        auto statement = broker.statementForDescriptor(
            d(), stamp ? KeyShiftRangeStamped : KeyShiftRange, stamp ? stamped : plain);
        if (!statement)
            return std::nullopt;
        const QDateTime now = EXCalendar::now();
        statement->bindInteger(project);
        statement->bindInteger(from);
        statement->bindInteger(up ? 1 : -1);
        statement->bindInteger(to);
        statement->bindTimestamp(now);
        if (stamp)
            statement->bindTimestamp(now);
        if (!statement->executeForEachRow([](EXStatement&) {}))
            return std::nullopt;
    }
    return up ? sequence : sequence - 1;
}

bool BVTask::standsDirectlyBehind(EXBroker& broker, const BVTask& predecessor) const
{
    return standsDirectlyBehind(broker, place(), predecessor.place());
}

BVTask::Place BVTask::place() const
{
    return {oid(), projectRef_, status_, sequence(), due_.isValid()};
}

bool BVTask::placedDirectlyBehind(const Place& task, const Place& predecessor)
{
    return !task.dated && task.status >= 2 && task.status <= 5 && !predecessor.dated
        && predecessor.project == task.project
        && statusGroup(predecessor.status) == statusGroup(task.status)
        && task.sequence == predecessor.sequence + 1 && predecessor.sequence >= 1;
}

bool BVTask::standsDirectlyBehind(EXBroker& broker, const Place& task, const Place& predecessor)
{
    if (!placedDirectlyBehind(task, predecessor))
        return false;
    // Dated tasks stand in no order (their position is 0); the undated ones of the main order
    // are found through the project's index of due date, status and position, one seek per
    // status (a list of statuses would be built into a temporary table at every run).
    bool shared = false;
    const bool ran = run(
        broker, KeyOtherAtSequence,
        "SELECT bv_oid FROM bv_task WHERE bv_project_ref = ?1 AND bv_due = 0 AND bv_status = 2 "
        "AND bv_sequence = ?2 AND bv_oid != ?3 UNION ALL SELECT bv_oid FROM bv_task WHERE "
        "bv_project_ref = ?1 AND bv_due = 0 AND bv_status = 3 AND bv_sequence = ?2 AND bv_oid != "
        "?3 UNION ALL SELECT bv_oid FROM bv_task WHERE bv_project_ref = ?1 AND bv_due = 0 AND "
        "bv_status = 4 AND bv_sequence = ?2 AND bv_oid != ?3 UNION ALL SELECT bv_oid FROM bv_task "
        "WHERE bv_project_ref = ?1 AND bv_due = 0 AND bv_status = 5 AND bv_sequence = ?2 AND "
        "bv_oid != ?3 LIMIT 1",
        [&](EXStatement& s) {
            s.bindInteger(task.project);
            s.bindInteger(task.sequence);
            s.bindInteger(task.oid);
        },
        [&](EXStatement&) { shared = true; });
    return ran && !shared;
}

std::optional<std::pair<int64_t, int64_t>> BVTask::storedSequenceAndStatus(EXBroker& broker,
                                                                           int64_t oid)
{
    std::optional<std::pair<int64_t, int64_t>> found;
    const bool ran = run(
        broker, KeySequenceAndStatus, "SELECT bv_sequence, bv_status FROM bv_task WHERE bv_oid = ?",
        [&](EXStatement& s) { s.bindInteger(oid); },
        [&](EXStatement& s) {
            const int64_t sequence = s.readInteger();
            found.emplace(sequence, s.readInteger());
        });
    return ran ? found : std::nullopt;
}

bool BVTask::PlacementMemo::keepUnlessOthersWrote(EXBroker& broker)
{
    const std::optional<int64_t> version = d().dataVersion(broker);
    if (!version) {
        forget();
        dataVersion_.reset();
        return false;
    }
    if (version != dataVersion_)
        forget();
    dataVersion_ = version;
    return true;
}

std::optional<bool> BVTask::storedStandsDirectlyBehind(EXBroker& broker, int64_t taskId,
                                                       int64_t predecessorId)
{
    if (taskId < 1 || predecessorId < 1)
        return std::nullopt;
    // Both rows in one run, each by its id; the columns read as a load reads them.
    std::optional<Place> places[2];
    const bool ran = run(
        broker, KeyPlacesOfTwo,
        "SELECT 0, bv_oid, bv_project_ref, bv_status, bv_sequence, bv_due FROM bv_task WHERE "
        "bv_oid = ?1 UNION ALL SELECT 1, bv_oid, bv_project_ref, bv_status, bv_sequence, bv_due "
        "FROM bv_task WHERE bv_oid = ?2",
        [&](EXStatement& s) {
            s.bindInteger(taskId);
            s.bindInteger(predecessorId);
        },
        [&](EXStatement& s) {
            const int64_t which = s.readInteger();
            Place place;
            readPlace(s, place);
            if (which == 0 || which == 1)
                places[which] = place;
        });
    if (!ran || !places[0] || !places[1])
        return std::nullopt;
    return standsDirectlyBehind(broker, *places[0], *places[1]);
}

bool BVTask::StoredPlaces::read(EXBroker& broker, const IdList& moved, const IdList& others)
{
    // Whether another task shares a row's position is asked only of undated rows of the main
    // order, through the project's index one status at a time, as a single look-up does. It is
    // most of a row's cost, and only a moved task's answer is used: the others' rows leave it out.
    static const QString shared = [] {
        QStringList arms;
        for (int status = 2; status <= 5; ++status)
            arms << QStringLiteral("SELECT 1 FROM bv_task AS other WHERE other.bv_project_ref = "
                                   "task.bv_project_ref AND other.bv_due = 0 AND other.bv_status "
                                   "= %1 AND other.bv_sequence = task.bv_sequence AND "
                                   "other.bv_oid != task.bv_oid")
                        .arg(status);
        return QStringLiteral("CASE WHEN task.bv_due = 0 AND task.bv_status >= 2 AND "
                              "task.bv_status <= 5 THEN EXISTS (%1) ELSE 0 END")
            .arg(arms.join(QStringLiteral(" UNION ALL ")));
    }();
    constexpr size_t kChunk = 100;
    // Plus the number of ids, 1 to 100: with whether the position is shared, and without.
    constexpr int kKeyPlacesOfMany = 1500;
    constexpr int kKeyPlainPlacesOfMany = 2100;
    const auto readAll = [&](const IdList& oids, bool withShared) {
        for (size_t start = 0; start < oids.size(); start += kChunk) {
            const size_t count = std::min(kChunk, oids.size() - start);
            // The ids come as rows joined to the table one by one: a list after IN is first
            // copied into a temporary index, whose page cache SQLite sets up (fresh memory,
            // page by page) and frees again at every run, a good part of an order call's time.
            QString rows = QStringLiteral("(?), ").repeated(qsizetype(count));
            rows.chop(2);
            auto statement = broker.statementForDescriptor(
                d(), (withShared ? kKeyPlacesOfMany : kKeyPlainPlacesOfMany) + int(count),
                QStringLiteral("SELECT task.bv_oid, task.bv_project_ref, task.bv_status, "
                               "task.bv_sequence, task.bv_due, ")
                    + (withShared ? shared : QStringLiteral("0"))
                    + QStringLiteral(" FROM (VALUES ") + rows
                    + QStringLiteral(") AS wanted CROSS JOIN bv_task AS task ON task.bv_oid = "
                                     "wanted.column1"));
            if (!statement)
                return false;
            for (size_t i = 0; i < count; ++i)
                statement->bindInteger(oids[start + i]);
            const bool ran = statement->executeForEachRow([&](EXStatement& s) {
                Place place;
                readPlace(s, place);
                const bool others = s.readInteger() != 0;
                places_.try_emplace(place.oid, place, withShared && others);
            });
            if (!ran)
                return false;
        }
        return true;
    };
    places_.clear();
    if (readAll(moved, true) && readAll(others, false))
        return true;
    places_.clear();
    return false;
}

int64_t BVTask::maxSequenceWithProject(EXBroker& broker, int64_t projectId, int64_t status)
{
    return groupMaximum(broker, projectId, status).value_or(-1);
}

// ---- Date windows ------------------------------------------------------------------------------

std::optional<BVTask::IdList> BVTask::listMyDueFromDate(EXBroker& broker, const QDateTime& from,
                                                        const QDateTime& to)
{
    return ids(broker, KeyMyDue,
               "SELECT task.bv_oid FROM bv_task AS task INNER JOIN bv_project AS project ON "
               "project.bv_oid = task.bv_project_ref WHERE task.bv_due != 0 AND task.bv_status "
               ">= 2 AND task.bv_status < 4 AND task.bv_due >= ? AND task.bv_due <= ? AND "
               "project.bv_status = 1 ORDER BY task.bv_due, task.bv_priority, task.bv_oid",
               window(from, to));
}

std::optional<BVTask::IdList> BVTask::listFlaggedDueFromDate(EXBroker& broker,
                                                             const QDateTime& from,
                                                             const QDateTime& to)
{
    return ids(broker, KeyFlaggedDue,
               "SELECT task.bv_oid FROM bv_task AS task INNER JOIN bv_project AS project ON "
               "project.bv_oid = task.bv_project_ref WHERE task.bv_due != 0 AND task.bv_status "
               ">= 2 AND task.bv_status < 4 AND task.bv_due >= ? AND task.bv_due <= ? AND "
               "task.bv_flagged = 1 AND project.bv_status = 1 ORDER BY task.bv_due, "
               "task.bv_priority, task.bv_oid",
               window(from, to));
}

int64_t BVTask::countMyDueFromDate(EXBroker& broker, const QDateTime& from, const QDateTime& to)
{
    // The rows of listMyDueFromDate counted where they are found: no sort, no list of ids.
    return count(broker, KeyCountMyDue,
                 "SELECT COUNT(*) FROM bv_task AS task INNER JOIN bv_project AS project ON "
                 "project.bv_oid = task.bv_project_ref WHERE task.bv_due != 0 AND "
                 "task.bv_status >= 2 AND task.bv_status < 4 AND task.bv_due >= ? AND "
                 "task.bv_due <= ? AND project.bv_status = 1",
                 window(from, to));
}

std::optional<BVTask::IdList> BVTask::listDueWithProject(EXBroker& broker, int64_t projectId,
                                                         const QDateTime& from,
                                                         const QDateTime& to)
{
    return ids(broker, KeyDueWithProject,
               "SELECT bv_oid FROM bv_task WHERE bv_project_ref = ? AND bv_status >= 2 AND "
               "bv_status < 4 AND bv_sequence = 0 AND bv_due >= ? AND bv_due <= ? ORDER BY "
               "bv_due, bv_priority, bv_oid",
               [&](EXStatement& s) {
                   s.bindInteger(projectId);
                   s.bindTimestamp(from);
                   s.bindTimestamp(to);
               });
}

std::optional<BVTask::IdList> BVTask::listDueWithCategory(EXBroker& broker, int64_t categoryId,
                                                          const QDateTime& from,
                                                          const QDateTime& to)
{
    return ids(broker, KeyDueWithCategory,
               "SELECT task.bv_oid FROM bv_task AS task INNER JOIN bv_project as project ON "
               "project.bv_oid = task.bv_project_ref WHERE task.bv_category_ref = ? AND "
               "task.bv_due != 0 AND task.bv_status >= 2 AND task.bv_status < 4 AND "
               "task.bv_due >= ? AND task.bv_due <= ? AND project.bv_status = 1 ORDER BY "
               "task.bv_due, task.bv_priority, task.bv_oid",
               [&](EXStatement& s) {
                   s.bindInteger(categoryId);
                   s.bindTimestamp(from);
                   s.bindTimestamp(to);
               });
}

std::optional<std::vector<BVOidRecord>> BVTask::listCategoryAndDueCountFromDate(
    EXBroker& broker, const QDateTime& from, const QDateTime& to)
{
    return records(broker, KeyCategoryAndDueCount,
                   "SELECT category.bv_oid, count(task.bv_oid) FROM bv_task AS task INNER JOIN "
                   "bv_category as category ON category.bv_oid = task.bv_category_ref INNER JOIN "
                   "bv_project as project ON project.bv_oid = task.bv_project_ref WHERE "
                   "task.bv_due != 0 AND task.bv_status >= 2 AND task.bv_status < 4 AND "
                   "task.bv_due >= ? AND task.bv_due <= ? AND project.bv_status = 1 GROUP BY "
                   "category.bv_oid ORDER BY category.bv_sequence",
                   window(from, to));
}

// ---- Next tasks --------------------------------------------------------------------------------

std::optional<BVTask::IdList> BVTask::listMyNextPerProject(EXBroker& broker, int64_t n)
{
    // A few per project: one seek per active project for its first n (the open-task index keeps
    // them in order) and the flagged ones beside them; reading every next task to keep a few
    // cost Today's focus most of its time.
    if (n < std::numeric_limits<int64_t>::max())
        return ids(broker, KeyMyFirstNextPerProject,
                   "SELECT task.bv_oid, project.bv_sequence, project.bv_oid, task.bv_sequence "
                   "FROM bv_project AS project INNER JOIN bv_task AS task WHERE "
                   "project.bv_status = 1 AND task.bv_oid IN (SELECT first.bv_oid FROM bv_task "
                   "AS first WHERE first.bv_project_ref = project.bv_oid AND first.bv_due = 0 "
                   "AND first.bv_status >= 2 AND first.bv_status < 4 ORDER BY "
                   "first.bv_sequence LIMIT ?) UNION SELECT task.bv_oid, project.bv_sequence, "
                   "project.bv_oid, task.bv_sequence FROM bv_task AS task INNER JOIN bv_project "
                   "AS project ON project.bv_oid = task.bv_project_ref WHERE task.bv_flagged = 1 "
                   "AND task.bv_due = 0 AND task.bv_status >= 2 AND task.bv_status < 4 AND "
                   "project.bv_status = 1 ORDER BY 2, 3, 4",
                   [&](EXStatement& s) { s.bindInteger(std::max<int64_t>(n, 0)); });
    return cutPerProject(broker, KeyMyNextPerProject,
                         "SELECT task.bv_oid, task.bv_flagged, project.bv_oid FROM bv_task AS "
                         "task INNER JOIN bv_project as project ON project.bv_oid = "
                         "task.bv_project_ref WHERE task.bv_status >= 2 AND task.bv_status < 4 "
                         "AND task.bv_due == 0 AND project.bv_status = 1 ORDER BY "
                         "project.bv_sequence, task.bv_sequence",
                         n);
}

std::optional<BVTask::IdList> BVTask::listFlaggedNextPerProject(EXBroker& broker, int64_t n)
{
    return cutPerProject(broker, KeyFlaggedNextPerProject,
                         "SELECT task.bv_oid, task.bv_flagged, project.bv_oid FROM bv_task AS "
                         "task INNER JOIN bv_project as project ON project.bv_oid = "
                         "task.bv_project_ref WHERE task.bv_status >= 2 AND task.bv_status < 4 "
                         "AND task.bv_due == 0 AND task.bv_flagged = 1 AND project.bv_status = 1 "
                         "ORDER BY project.bv_sequence, task.bv_sequence",
                         n);
}

std::optional<std::vector<BVOidRecord>> BVTask::listNextAndProject(EXBroker& broker, int64_t n)
{
    auto rows = records(broker, KeyNextAndProject,
                        "SELECT task.bv_oid, project.bv_oid FROM bv_task AS task INNER JOIN "
                        "bv_project as project ON project.bv_oid = task.bv_project_ref WHERE "
                        "task.bv_sequence > 0 AND task.bv_status >= 2 AND task.bv_status < 4 AND "
                        "project.bv_status <= 1 ORDER BY project.bv_sequence, task.bv_sequence");
    if (!rows)
        return std::nullopt;
    std::vector<BVOidRecord> result;
    int64_t run = 0;
    for (size_t i = 0; i < rows->size(); ++i) {
        const int64_t project = (*rows)[i].getOidForColumn(1);
        run = (i > 0 && (*rows)[i - 1].getOidForColumn(1) == project) ? run + 1 : 0;
        if (run < n)
            result.push_back((*rows)[i]);
    }
    return result;
}

std::optional<BVTask::IdList> BVTask::listNextWithProject(EXBroker& broker, int64_t projectId)
{
    return ids(broker, KeyNextWithProject,
               "SELECT bv_oid FROM bv_task WHERE bv_project_ref = ? AND bv_due = 0 AND bv_status "
               ">= 2 AND bv_status < 4 ORDER BY bv_sequence",
               [&](EXStatement& s) { s.bindInteger(projectId); });
}

std::optional<BVTask::IdList> BVTask::listNextWithCategory(EXBroker& broker, int64_t categoryId)
{
    return ids(broker, KeyNextWithCategory,
               "SELECT task.bv_oid FROM bv_task AS task INNER JOIN bv_project as project ON "
               "project.bv_oid = task.bv_project_ref WHERE task.bv_category_ref = ? AND "
               "task.bv_due = 0 AND task.bv_status >= 2 AND task.bv_status < 4 AND "
               "project.bv_status = 1 ORDER BY project.bv_sequence, task.bv_sequence",
               [&](EXStatement& s) { s.bindInteger(categoryId); });
}

std::optional<std::vector<BVOidRecord>> BVTask::listCategoryAndNextCountWithBroker(
    EXBroker& broker)
{
    return records(broker, KeyCategoryAndNextCount,
                   "SELECT category.bv_oid, count(task.bv_oid) FROM bv_task AS task INNER JOIN "
                   "bv_category as category ON category.bv_oid = task.bv_category_ref INNER JOIN "
                   "bv_project as project ON project.bv_oid = task.bv_project_ref WHERE "
                   "task.bv_sequence > 0 AND task.bv_status >= 2 AND task.bv_status < 4 AND "
                   "project.bv_status = 1 GROUP BY category.bv_oid ORDER BY "
                   "category.bv_sequence");
}

std::optional<std::vector<BVOidRecord>> BVTask::listFirstNextOfEachProject(EXBroker& broker)
{
    // One pass over the open placed tasks through their covering index, keeping the lowest
    // position of each project: no join per task and no sort of every next task, which cost the
    // Projects list most of its time. Of equal positions the one met first stays (the lower
    // status), as the stable sort of the same rows keeps it first.
    const auto projects = projectSet(broker, KeyProjectsWithNext,
                                     "SELECT bv_oid FROM bv_project WHERE bv_status <= 1");
    if (!projects)
        return std::nullopt;
    std::unordered_map<int64_t, std::pair<int64_t, int64_t>> first; // project: position, task
    const bool ran = forEachOpenPlacedTask(broker, [&](int64_t task, int64_t sequence, int64_t,
                                                       int64_t project) {
        if (!projects->count(project))
            return;
        auto [it, added] = first.try_emplace(project, sequence, task);
        if (!added && sequence < it->second.first)
            it->second = {sequence, task};
    });
    if (!ran)
        return std::nullopt;
    std::map<int64_t, int64_t> byProject;
    for (const auto& [project, found] : first)
        byProject.emplace(project, found.second);
    return recordsOf(byProject, false);
}

std::optional<std::vector<BVOidRecord>> BVTask::countNextByCategory(EXBroker& broker)
{
    // The same pass as above: the index holds each task's category and project.
    const auto projects = projectSet(broker, KeyActiveProjects,
                                     "SELECT bv_oid FROM bv_project WHERE bv_status = 1");
    if (!projects)
        return std::nullopt;
    std::map<int64_t, int64_t> counts;
    const bool ran = forEachOpenPlacedTask(
        broker, [&](int64_t, int64_t, int64_t category, int64_t project) {
            if (projects->count(project))
                ++counts[category];
        });
    if (!ran)
        return std::nullopt;
    return recordsOf(counts, true);
}

std::optional<std::vector<BVOidRecord>> BVTask::countDueByCategoryFromDate(EXBroker& broker,
                                                                          const QDateTime& from,
                                                                          const QDateTime& to)
{
    // Category by category through the index on category and due date, which holds the status
    // and the project too; led by the due date the count read every task's row.
    return records(broker, KeyDueCountByCategory,
                   "SELECT category.bv_oid, count(task.bv_oid) FROM bv_category AS category "
                   "CROSS JOIN bv_task AS task ON task.bv_category_ref = category.bv_oid INNER "
                   "JOIN bv_project AS project ON project.bv_oid = task.bv_project_ref WHERE "
                   "task.bv_due != 0 AND task.bv_status >= 2 AND task.bv_status < 4 AND "
                   "task.bv_due >= ? AND task.bv_due <= ? AND project.bv_status = 1 GROUP BY "
                   "category.bv_oid ORDER BY category.bv_oid",
                   window(from, to));
}

// ---- Priority and assignee ---------------------------------------------------------------------

std::optional<BVTask::IdList> BVTask::listDueWithPriority(EXBroker& broker, int64_t priority)
{
    return ids(broker, KeyDueWithPriority,
               "SELECT bv_oid FROM bv_task WHERE bv_priority = ? AND bv_due > 0 AND bv_status >= "
               "? AND bv_status <= ? ORDER BY bv_due, bv_oid",
               [&](EXStatement& s) {
                   s.bindInteger(priority);
                   s.bindInteger(2);
                   s.bindInteger(3);
               });
}

std::optional<BVTask::IdList> BVTask::listNextWithPriority(EXBroker& broker, int64_t priority)
{
    return ids(broker, KeyNextWithPriority,
               "SELECT task.bv_oid FROM bv_task AS task INNER JOIN bv_project as project ON "
               "project.bv_oid = task.bv_project_ref WHERE task.bv_priority = ? AND task.bv_due "
               "= 0 AND task.bv_status >= ? AND task.bv_status <= ? ORDER BY "
               "project.bv_sequence, task.bv_sequence",
               [&](EXStatement& s) {
                   s.bindInteger(priority);
                   s.bindInteger(2);
                   s.bindInteger(3);
               });
}

std::optional<std::vector<BVTask::AssigneeGroup>> BVTask::listDueByAssignedWithBroker(
    EXBroker& broker)
{
    return assigneeGroups(broker, KeyDueByAssigned,
                          "SELECT bv_oid, bv_assigned_to_name FROM bv_task WHERE "
                          "bv_assigned_to_name NOT NULL AND length(bv_assigned_to_name) > 0 AND "
                          "bv_due > 0 AND bv_status >= ? AND bv_status <= ? ORDER BY "
                          "bv_assigned_to_name, bv_due, bv_oid");
}

std::optional<std::vector<BVTask::AssigneeGroup>> BVTask::listNextByAssignedWithBroker(
    EXBroker& broker)
{
    return assigneeGroups(broker, KeyNextByAssigned,
                          "SELECT task.bv_oid, task.bv_assigned_to_name FROM bv_task AS task "
                          "INNER JOIN bv_project as project ON project.bv_oid = "
                          "task.bv_project_ref WHERE task.bv_assigned_to_name NOT NULL AND "
                          "length(task.bv_assigned_to_name) > 0 AND task.bv_due = 0 AND "
                          "task.bv_status >= ? AND task.bv_status <= ? ORDER BY "
                          "task.bv_assigned_to_name, project.bv_sequence, task.bv_sequence");
}

// ---- Status lists and counts -------------------------------------------------------------------

std::optional<BVTask::IdList> BVTask::listWithStatus(EXBroker& broker, int64_t status)
{
    return ids(broker, KeyWithStatus,
               "SELECT bv_oid FROM bv_task WHERE bv_status = ? ORDER BY bv_status_changed DESC",
               [&](EXStatement& s) { s.bindInteger(status); });
}

std::optional<BVTask::IdList> BVTask::listAscendingWithStatus(EXBroker& broker, int64_t status)
{
    return ids(broker, KeyAscendingWithStatus,
               "SELECT bv_oid FROM bv_task WHERE bv_status = ? ORDER BY bv_status_changed",
               [&](EXStatement& s) { s.bindInteger(status); });
}

std::optional<BVTask::IdList> BVTask::listWithStatusInProject(EXBroker& broker, int64_t status,
                                                              int64_t projectId)
{
    return ids(broker, KeyWithStatusInProject,
               "SELECT bv_oid FROM bv_task WHERE bv_project_ref = ? AND bv_status = ? ORDER BY "
               "bv_status_changed DESC",
               [&](EXStatement& s) {
                   s.bindInteger(projectId);
                   s.bindInteger(status);
               });
}

std::optional<BVTask::IdList> BVTask::listBySequenceWithStatusInProject(EXBroker& broker,
                                                                        int64_t status,
                                                                        int64_t projectId)
{
    return ids(broker, KeyBySequenceWithStatusInProject,
               "SELECT bv_oid FROM bv_task WHERE bv_project_ref = ? AND bv_status = ? ORDER BY "
               "bv_sequence ASC, bv_due ASC, bv_priority DESC",
               [&](EXStatement& s) {
                   s.bindInteger(projectId);
                   s.bindInteger(status);
               });
}

int64_t BVTask::countWithStatus(EXBroker& broker, int64_t status)
{
    return countWithStatusIfRead(broker, status).value_or(0);
}

std::optional<int64_t> BVTask::countWithStatusIfRead(EXBroker& broker, int64_t status)
{
    return countIfRan(broker, KeyCountWithStatus,
                      "SELECT count(bv_oid) FROM bv_task WHERE bv_status = ?",
                      [&](EXStatement& s) { s.bindInteger(status); });
}

int64_t BVTask::countWithStatusInProject(EXBroker& broker, int64_t status, int64_t projectId)
{
    return count(broker, KeyCountWithStatusInProject,
                 "SELECT count(bv_oid) FROM bv_task WHERE bv_project_ref = ? AND bv_status = ?",
                 [&](EXStatement& s) {
                     s.bindInteger(projectId);
                     s.bindInteger(status);
                 });
}

std::optional<BVTask::IdList> BVTask::listRepeatingWithStatus(EXBroker& broker, int64_t status)
{
    return ids(broker, KeyRepeatingWithStatus,
               "SELECT bv_oid FROM bv_task WHERE bv_status = ? AND bv_repeat > 0",
               [&](EXStatement& s) { s.bindInteger(status); });
}

// ---- Whole table, project and category -----------------------------------------------------

std::optional<BVTask::IdList> BVTask::listWithCategory(EXBroker& broker, int64_t categoryId)
{
    return ids(broker, KeyWithCategory, "SELECT bv_oid FROM bv_task WHERE bv_category_ref = ?",
               [&](EXStatement& s) { s.bindInteger(categoryId); });
}

int64_t BVTask::countAllWithCategory(EXBroker& broker, int64_t categoryId)
{
    return count(broker, KeyCountWithCategory,
                 "SELECT count(bv_oid) FROM bv_task WHERE bv_category_ref = ?",
                 [&](EXStatement& s) { s.bindInteger(categoryId); });
}

int64_t BVTask::countAllWithBroker(EXBroker& broker)
{
    return count(broker, KeyCountAll, "SELECT count(bv_oid) FROM bv_task");
}

std::optional<BVTask::IdList> BVTask::listAllWithBroker(EXBroker& broker)
{
    return ids(broker, KeyAll, "SELECT bv_oid FROM bv_task ORDER BY bv_sequence");
}

std::optional<BVTask::IdList> BVTask::listOccurrenceRecords(EXBroker& broker, const QString& name,
                                                            int64_t projectId,
                                                            const QDateTime& due)
{
    const auto candidates = ids(broker, KeyOccurrenceRecords,
                                "SELECT bv_oid FROM bv_task WHERE bv_repeat = 0 AND bv_status = ? "
                                "AND bv_project_ref = ? AND bv_name = ? ORDER BY bv_oid",
                                [&](EXStatement& s) {
                                    s.bindInteger(StatusCompleted);
                                    s.bindInteger(projectId);
                                    s.bindString(name);
                                });
    if (!candidates || !due.isValid())
        return candidates ? std::optional<IdList>(IdList()) : std::nullopt;
    IdList found;
    for (const int64_t id : *candidates) {
        const auto task = loadTask(broker, id);
        // Stored and travelled times agree to within the sub-second rounding of the wire.
        if (task && task->due().isValid() && std::llabs(task->due().msecsTo(due)) < 1000)
            found.push_back(id);
    }
    return found;
}

std::optional<BVTask::IdList> BVTask::listAllWithProject(EXBroker& broker, int64_t projectId)
{
    return ids(broker, KeyAllWithProject,
               "SELECT bv_oid FROM bv_task WHERE bv_project_ref = ? ORDER BY bv_sequence",
               [&](EXStatement& s) { s.bindInteger(projectId); });
}

std::optional<BVTask::IdList> BVTask::listOpenWithReminderAfter(EXBroker& broker,
                                                                const QDateTime& after,
                                                                const QDateTime& until)
{
    return ids(broker, KeyOpenWithReminder,
               "SELECT bv_oid FROM bv_task WHERE bv_status >= 2 AND bv_status <= 3 AND "
               "bv_reminder > ? AND bv_reminder <= ? ORDER BY bv_reminder",
               window(after, until));
}

std::optional<std::unordered_set<int64_t>> BVTask::allForExternalReminderSyncingWithBroker(
    EXBroker& broker)
{
    auto list = ids(broker, KeyExternalReminders,
                    "SELECT bv_oid FROM bv_task WHERE bv_status = ? OR bv_status = ? OR "
                    "bv_status = ? OR bv_status = ? ORDER BY bv_created",
                    [](EXStatement& s) {
                        for (int64_t status : {-1, 2, 3, 4})
                            s.bindInteger(status);
                    });
    if (!list)
        return std::nullopt;
    return std::unordered_set<int64_t>(list->begin(), list->end());
}

// ---- Full-text search --------------------------------------------------------------------------

QString BVTask::sqlForSearchCategory(int64_t category)
{
    switch (category) {
    case 0:
        return EXPersistenceManager::sqlFullTextTableForDescriptor(d());
    case 1:
        return EXPersistenceManager::sqlFullTextFieldForName(QStringLiteral("name"), d());
    case 2:
        return EXPersistenceManager::sqlFullTextFieldForName(QStringLiteral("notes"), d());
    case 3:
        return EXPersistenceManager::sqlFullTextFieldForName(QStringLiteral("assigned_to_name"),
                                                             d());
    default:
        return QString();
    }
}

QString BVTask::matchExpressionForSearchText(const QString& text)
{
    // Words by the locale's word boundaries; each becomes a quoted prefix phrase, so operator
    // words, quotes and parentheses are only ever searched for as text.
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> words(
        icu::BreakIterator::createWordInstance(icu::Locale::getDefault(), status));
    if (U_FAILURE(status))
        return QString();
    const icu::UnicodeString source(reinterpret_cast<const UChar*>(text.utf16()),
                                    int32_t(text.size()));
    words->setText(source);
    QString expression;
    int32_t start = words->first();
    for (int32_t end = words->next(); end != icu::BreakIterator::DONE;
         start = end, end = words->next()) {
        if (words->getRuleStatus() == UBRK_WORD_NONE)
            continue;
        QString word = text.mid(start, end - start);
        word.remove(QLatin1Char('"'));
        if (word.isEmpty())
            continue;
        expression += QLatin1Char('"') + word + QStringLiteral("*\" ");
    }
    return expression;
}

namespace {

std::optional<BVTask::IdList> searchIds(EXBroker& broker, int key, const char* format,
                                        const QString& match, int64_t category)
{
    const QString side = BVTask::sqlForSearchCategory(category);
    if (side.isNull())
        return std::nullopt;
    auto statement = EXPersistenceManager::cachedStatement(
        broker, d(), key + int(category),
        [&] { return QString::fromLatin1(format).arg(side); });
    if (!statement)
        return std::nullopt;
    statement->bindString(match);
    return statement->executeAndReadIntegers();
}

} // namespace

std::optional<BVTask::IdList> BVTask::listDueMatching(EXBroker& broker, const QString& match,
                                                      int64_t category)
{
    return searchIds(broker, KeyDueMatching,
                     "SELECT task_fts.docid FROM bv_task_fts as task_fts INNER JOIN bv_task AS "
                     "task ON task.bv_oid = task_fts.docid WHERE %1 MATCH ? AND task.bv_due > 0 "
                     "ORDER BY task.bv_due, task.bv_priority, task.bv_oid",
                     match, category);
}

std::optional<BVTask::IdList> BVTask::listNextMatching(EXBroker& broker, const QString& match,
                                                       int64_t category)
{
    return searchIds(broker, KeyNextMatching,
                     "SELECT task_fts.docid FROM bv_task_fts as task_fts INNER JOIN bv_task AS "
                     "task ON task.bv_oid = task_fts.docid INNER JOIN bv_project as project ON "
                     "project.bv_oid = task.bv_project_ref WHERE %1 MATCH ? AND task.bv_due = 0 "
                     "ORDER BY project.bv_sequence, task.bv_sequence",
                     match, category);
}

std::optional<BVTask::IdList> BVTask::listIdsMatching(EXBroker& broker, const QString& match,
                                                      int64_t category)
{
    auto found = searchIds(broker, KeyIdsMatching,
                           "SELECT task_fts.docid FROM bv_task_fts as task_fts WHERE %1 MATCH ?",
                           match, category);
    if (found && !std::is_sorted(found->begin(), found->end()))
        std::sort(found->begin(), found->end());
    return found;
}

namespace {

// The searches' own orders, with the id last where they leave ties (the order SQLite gives them
// from the full-text side): dated tasks walk the due index, undated ones each project's tasks in
// project order.
const char* const kDueInSearchOrder =
    "SELECT bv_oid FROM bv_task WHERE bv_due > 0 ORDER BY bv_due, bv_priority, bv_oid";
const char* const kNextInSearchOrder =
    "SELECT task.bv_oid FROM bv_project AS project CROSS JOIN bv_task AS task ON "
    "task.bv_project_ref = project.bv_oid WHERE task.bv_due = 0 ORDER BY project.bv_sequence, "
    "task.bv_sequence, task.bv_oid";

// Steps through the ids `sql` answers, handing each to `keep`, until `full` answers true
// (asked before each row). False when the statement fails; `ended` tells whether its rows ran
// out.
template <typename Full, typename Keep>
bool walkInOrder(EXBroker& broker, int key, const char* sql, bool& ended, Full&& full,
                 Keep&& keep)
{
    ended = false;
    auto statement = broker.statementForDescriptor(d(), key, QString::fromLatin1(sql));
    if (!statement)
        return false;
    bool ok = statement->execute();
    if (ok) {
        bool stopped = full();
        while (!stopped && statement->nextResult()) {
            keep(statement->readInteger());
            stopped = full();
        }
        ended = statement->rowsEnded();
        ok = stopped || ended;
    }
    statement->reset();
    return ok;
}

// Appends the ids of `sql` that are in `matches` to `found` until it holds `limit` ids (-1: no
// limit) or every match.
bool keepMatchesInOrder(EXBroker& broker, int key, const char* sql,
                        const BVTask::IdList& matches, int64_t limit, BVTask::IdList& found,
                        bool& ended)
{
    return walkInOrder(
        broker, key, sql, ended,
        [&] {
            return found.size() >= matches.size()
                || (limit >= 0 && int64_t(found.size()) >= limit);
        },
        [&](int64_t id) {
            if (std::binary_search(matches.begin(), matches.end(), id))
                found.push_back(id);
        });
}

} // namespace

std::optional<BVTask::IdList> BVTask::listMatchesInSearchOrder(EXBroker& broker,
                                                                const IdList& matches,
                                                                int64_t limit, bool* complete)
{
    IdList found;
    bool dueEnded = false;
    bool nextEnded = false;
    if (!keepMatchesInOrder(broker, KeyDueInSearchOrder, kDueInSearchOrder, matches, limit, found,
                            dueEnded))
        return std::nullopt;
    if (dueEnded
        && !keepMatchesInOrder(broker, KeyNextInSearchOrder, kNextInSearchOrder, matches, limit,
                               found, nextEnded))
        return std::nullopt;
    if (complete)
        *complete = (dueEnded && nextEnded) || found.size() >= matches.size();
    return found;
}

namespace {

// `count` placeholders for ids, and their binding (null past the ids given).
QString idMarks(int64_t count)
{
    QStringList marks;
    for (int64_t i = 0; i < count; ++i)
        marks << QStringLiteral("?");
    return marks.join(QLatin1Char(','));
}

void bindIds(EXStatement& statement, const BVTask::IdList& ids, int64_t count)
{
    for (int64_t i = 0; i < count; ++i) {
        if (i < int64_t(ids.size()))
            statement.bindInteger(ids[size_t(i)]);
        else
            statement.bindNil();
    }
}

bool runOnce(EXStatement& statement)
{
    const bool ran = statement.execute();
    statement.reset();
    return ran;
}

// Makes the temporary full-text table `window` hold the stored full-text rows of `candidates`
// (at most kSearchWindowRows) and nothing else, as they are stored now. It is made with the
// stored table's own definition (columns, tokenizer and its options), so that a MATCH there
// answers for each row what it answers on the stored table. It stays on the connection between
// searches: rows that left the candidates or whose stored text changed are dropped, the missing
// ones copied, so that a search that keeps its first tasks copies none and changes no schema
// (which would have every statement of the connection prepared again). False when the stored
// table is missing or a statement fails.
bool fillSearchWindow(EXBroker& broker, const QString& stored, const QString& window,
                      const BVTask::IdList& candidates)
{
    auto definitions = EXPersistenceManager::cachedStatement(broker, d(), KeyFullTextTableSql, [] {
        return QStringLiteral(
            "SELECT (SELECT sql FROM main.sqlite_master WHERE type = 'table' AND name = ?1), "
            "(SELECT sql FROM temp.sqlite_master WHERE type = 'table' AND name = ?2)");
    });
    if (!definitions)
        return false;
    definitions->bindString(stored);
    definitions->bindString(window);
    QString storedSql;
    QString windowSql;
    if (!definitions->executeForEachRow([&](EXStatement& row) {
            storedSql = row.readString();
            windowSql = row.readString();
        }))
        return false;
    const qsizetype module = storedSql.indexOf(QStringLiteral(" USING "), 0, Qt::CaseInsensitive);
    if (module < 0)
        return false;
    const QString made = QStringLiteral("CREATE VIRTUAL TABLE ") + window + storedSql.mid(module);
    if (windowSql != made) {
        auto table = broker.createStatement();
        if (!table->prepareAndExecute(QStringLiteral("DROP TABLE IF EXISTS temp.") + window)
            || !table->prepareAndExecute(QStringLiteral("CREATE VIRTUAL TABLE temp.") + window
                                         + storedSql.mid(module)))
            return false;
    }
    QStringList columns;
    for (const auto& field : d().fields())
        if (field.isFullTextIndexed())
            columns << EXPersistenceManager::sqlFullTextFieldForName(field.name(), d());
    const int64_t rows = BVTask::kSearchWindowRows;
    auto prune = EXPersistenceManager::cachedStatement(broker, d(), KeyPruneSearchWindow, [&] {
        QStringList same;
        for (const QString& column : columns)
            same << QStringLiteral("stored.%1 IS %2.%1").arg(column, window);
        return QStringLiteral("DELETE FROM temp.%1 WHERE docid NOT IN (%2) OR NOT EXISTS (SELECT "
                              "1 FROM main.%3 AS stored WHERE stored.docid = %1.docid AND %4)")
            .arg(window, idMarks(rows), stored, same.join(QStringLiteral(" AND ")));
    });
    if (!prune)
        return false;
    bindIds(*prune, candidates, rows);
    if (!runOnce(*prune))
        return false;
    auto fill = EXPersistenceManager::cachedStatement(broker, d(), KeyFillSearchWindow, [&] {
        const QString names = columns.join(QStringLiteral(", "));
        return QStringLiteral("INSERT INTO temp.%1(docid, %2) SELECT docid, %2 FROM main.%3 AS "
                              "stored WHERE stored.docid IN (%4) AND NOT EXISTS (SELECT 1 FROM "
                              "temp.%1 AS kept WHERE kept.docid = stored.docid)")
            .arg(window, names, stored, idMarks(rows));
    });
    if (!fill)
        return false;
    bindIds(*fill, candidates, rows);
    return runOnce(*fill);
}

} // namespace

namespace {

const QString& searchWindowName()
{
    static const QString name =
        EXPersistenceManager::sqlFullTextTableForDescriptor(d()) + QStringLiteral("_window");
    return name;
}

// The first kSearchWindowRows tasks of the searches' order, copied into the window; `whole`
// tells whether they are every task of the order.
bool readySearchWindow(EXBroker& broker, BVTask::IdList& candidates, bool& whole)
{
    const auto full = [&] { return int64_t(candidates.size()) >= BVTask::kSearchWindowRows; };
    const auto keep = [&](int64_t id) { candidates.push_back(id); };
    bool dueEnded = false;
    bool nextEnded = false;
    if (!walkInOrder(broker, KeyDueInSearchOrder, kDueInSearchOrder, dueEnded, full, keep))
        return false;
    if (dueEnded
        && !walkInOrder(broker, KeyNextInSearchOrder, kNextInSearchOrder, nextEnded, full, keep))
        return false;
    whole = dueEnded && nextEnded;
    return fillSearchWindow(broker, EXPersistenceManager::sqlFullTextTableForDescriptor(d()),
                            searchWindowName(), candidates);
}

} // namespace

bool BVTask::prepareSearchWindow(EXBroker& broker)
{
    IdList candidates;
    bool whole = false;
    return readySearchWindow(broker, candidates, whole);
}

std::optional<BVTask::IdList> BVTask::listFirstMatchesInWindow(EXBroker& broker,
                                                                const QString& match,
                                                                int64_t category, int64_t limit,
                                                                bool* complete)
{
    const QString& window = searchWindowName();
    QString side = sqlForSearchCategory(category);
    if (side.isNull() || limit < 0 || limit > kSearchWindowRows)
        return std::nullopt;
    if (category == 0)
        side = window;
    IdList candidates;
    bool whole = false;
    if (!readySearchWindow(broker, candidates, whole))
        return std::nullopt;
    auto matching = EXPersistenceManager::cachedStatement(
        broker, d(), KeyMatchesInWindow + int(category), [&] {
            return QStringLiteral("SELECT docid FROM temp.%1 WHERE %2 MATCH ?").arg(window, side);
        });
    if (!matching)
        return std::nullopt;
    matching->bindString(match);
    auto matched = matching->executeAndReadIntegers();
    if (!matched)
        return std::nullopt;
    std::sort(matched->begin(), matched->end());
    IdList found;
    for (int64_t id : candidates) {
        if (int64_t(found.size()) >= limit)
            break;
        if (std::binary_search(matched->begin(), matched->end(), id))
            found.push_back(id);
    }
    // Every task of the order was in the window, or the window already holds the first rows.
    if (!whole && int64_t(found.size()) < limit)
        return std::nullopt;
    if (complete)
        *complete = whole && int64_t(matched->size()) <= limit;
    return found;
}
