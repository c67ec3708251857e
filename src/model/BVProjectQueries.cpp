// BVProject: the project queries, each prepared once per broker under its key.
#include "model/BVProject.h"

#include "model/BVIdQuery.h"
#include "model/BVTask.h"
#include "storage/EXStatement.h"

#include <unordered_map>

namespace {

// A key stands for one fixed SQL text, so two queries must not share a number, and anything that
// varies between calls has to be bound to a "?" rather than written into the condition.
enum Key {
    KeyAll = 34,
    KeyNotArchived = 35,
    KeyWithStatus = 36,
    KeyBySequenceWithStatus = 37,
    KeyByNameWithStatus = 38,
    KeyWithCategory = 39,
    KeyWithType = 40,
    KeyMaxSequence = 41,
    KeyIdForName = 42,
    KeyCountAll = 43,
    KeyAllButChecklists = 44,
};

const QString kOid = QStringLiteral("bv_oid");

const BVProjectDescriptor& d()
{
    return BVProject::projectDescriptor();
}

// The value is captured by copy, so the returned function stays usable after this call has ended.
BVIdQuery::Bind bindInteger(int64_t value)
{
    return [value](EXStatement& s) { s.bindInteger(value); };
}

// One record (project id, next task id or 0) per project of `ids`, in that order.
std::optional<std::vector<BVOidRecord>> withNextTask(EXBroker& broker,
                                                     const std::optional<BVProject::IdList>& ids)
{
    // A failed project query is passed on before the task query runs; an empty list is not a
    // failure and gives an empty result.
    if (!ids)
        return std::nullopt;
    const auto next = BVTask::listFirstNextOfEachProject(broker);
    if (!next)
        return std::nullopt;
    // Matched by project id: the list of projects may run in another order than the next tasks
    // (a status list runs by status-change time), and every project still finds its own.
    std::unordered_map<int64_t, int64_t> nextByProject;
    // These rows hold the task id in column 0 and the project id in column 1, the reverse of the
    // records built below. emplace keeps the first task should a project turn up twice.
    for (const BVOidRecord& row : *next)
        nextByProject.emplace(row.getOidForColumn(1), row.getOidForColumn(0));
    std::vector<BVOidRecord> records;
    records.reserve(ids->size());
    // With ids 7, 3 and a single next-task row (task 40, project 3), the result is (7, 0), (3,
    // 40): the order of the ids is kept and a project without a next task gets 0 instead of being
    // dropped.
    for (int64_t projectId : *ids) {
        BVOidRecord record(2);
        record.setOid(projectId, 0);
        const auto found = nextByProject.find(projectId);
        record.setOid(found != nextByProject.end() ? found->second : 0, 1);
        records.push_back(record);
    }
    return records;
}

} // namespace

std::optional<BVProject::IdList> BVProject::listAllWithBroker(EXBroker& broker)
{
    // No condition, so archived projects, checklists and the "Miscellaneous" project are included.
    return BVIdQuery::list(broker, d(), KeyAll, kOid, QString(), QStringLiteral("bv_sequence"));
}

std::optional<BVProject::IdList> BVProject::listNotArchivedWithBroker(EXBroker& broker)
{
    // "< 2" relies on the numbering of the status codes: it keeps 0 and 1 and leaves out
    // checklists (9) along with the archived 2 and 3.
    return BVIdQuery::list(broker, d(), KeyNotArchived, kOid, QStringLiteral("bv_status < 2"),
                           QStringLiteral("bv_sequence"));
}

std::optional<BVProject::IdList> BVProject::listWithStatus(EXBroker& broker, int64_t status)
{
    // Projects with the same change time come in no defined order.
    return BVIdQuery::list(broker, d(), KeyWithStatus, kOid, QStringLiteral("bv_status = ?"),
                           QStringLiteral("bv_status_changed DESC"), bindInteger(status));
}

std::optional<BVProject::IdList> BVProject::listBySequenceWithStatus(EXBroker& broker,
                                                                     int64_t status)
{
    return BVIdQuery::list(broker, d(), KeyBySequenceWithStatus, kOid,
                           QStringLiteral("bv_status = ?"), QStringLiteral("bv_sequence"),
                           bindInteger(status));
}

std::optional<BVProject::IdList> BVProject::listByNameWithStatus(EXBroker& broker,
                                                                 int64_t status)
{
    return BVIdQuery::list(broker, d(), KeyByNameWithStatus, kOid,
                           QStringLiteral("bv_status = ?"), QStringLiteral("bv_name"),
                           bindInteger(status));
}

std::optional<BVProject::IdList> BVProject::listWithCategory(EXBroker& broker,
                                                             int64_t categoryId)
{
    // No sort order is given, so callers must not rely on the order of these ids; the same holds
    // for listWithType().
    return BVIdQuery::list(broker, d(), KeyWithCategory, kOid,
                           QStringLiteral("bv_category_ref = ?"), QString(),
                           bindInteger(categoryId));
}

std::optional<BVProject::IdList> BVProject::listWithType(EXBroker& broker, int64_t type)
{
    return BVIdQuery::list(broker, d(), KeyWithType, kOid, QStringLiteral("bv_type = ?"),
                           QString(), bindInteger(type));
}

std::optional<BVProject::IdList> BVProject::listAllButChecklistsWithBroker(EXBroker& broker)
{
    // Unlike listNotArchivedWithBroker(), this keeps completed and cancelled projects; code 9
    // alone is excluded.
    return BVIdQuery::list(broker, d(), KeyAllButChecklists, kOid,
                           QStringLiteral("bv_status != ?"), QStringLiteral("bv_sequence"),
                           bindInteger(StatusChecklist));
}

int64_t BVProject::maxSequenceWithBroker(EXBroker& broker)
{
    // The last two arguments are the answers for "no row" and for failure. An aggregate without
    // grouping yields one row even for an empty table, so -1 here points to a failure, as it does
    // in countAllWithBroker().
    return BVIdQuery::first(broker, d(), KeyMaxSequence, QStringLiteral("max(bv_sequence)"),
                            QString(), -1, -1);
}

int64_t BVProject::getIdForName(EXBroker& broker, const QString& name)
{
    // Here the two answers differ: 0 means the name is free, -1 that the query failed, so a caller
    // testing for a hit must check for an id above 0. The name is captured by reference, which
    // holds as long as the binding happens within this call.
    return BVIdQuery::first(broker, d(), KeyIdForName, kOid, QStringLiteral("bv_name = ?"), 0,
                            -1, [&name](EXStatement& s) { s.bindString(name); });
}

int64_t BVProject::countAllWithBroker(EXBroker& broker)
{
    return BVIdQuery::first(broker, d(), KeyCountAll, QStringLiteral("count(bv_oid)"),
                            QString(), -1, -1);
}

std::optional<std::vector<BVOidRecord>> BVProject::listNotArchivedAndNextTaskWithBroker(
    EXBroker& broker)
{
    return withNextTask(broker, listNotArchivedWithBroker(broker));
}

std::optional<std::vector<BVOidRecord>> BVProject::listWithStatusAndNextTask(EXBroker& broker,
                                                                             int64_t status)
{
    // Keeps the order of listWithStatus(), latest status change first, which is why the tasks are
    // matched by id and not by row.
    return withNextTask(broker, listWithStatus(broker, status));
}
