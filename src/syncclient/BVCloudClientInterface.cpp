// BVCloudClient: the sync client interface answered with the cloud API calls.
#include "syncclient/BVCloudClient.h"

namespace {

// The two columns of a sequence table as id lists.
std::pair<BVClient::IdList, BVClient::IdList> columns(const EXResultSet& rows)
{
    // Both lists are filled in step, so entry i of each comes from row i: rows (7, 0) and (9, 7)
    // give {7, 9} and {0, 7}. No rows give two empty lists.
    std::pair<BVClient::IdList, BVClient::IdList> lists;
    for (const EXResultRow& row : rows.rows()) {
        lists.first.push_back(row.objectForColumn(0).toLongLong());
        lists.second.push_back(row.objectForColumn(1).toLongLong());
    }
    return lists;
}

// Rows of (id, sequence number); an empty table when the sequence could not be read.
EXResultSet
sequenceTable(const std::optional<BVClient::IdList>& ids, const BVClient::IdList& sequences)
{
    EXResultSet table;
    // The caller wraps this empty table in its optional, which then still holds a value; nullopt
    // is kept for a failed normalize.
    if (!ids)
        return table;
    const auto boxed = [](const BVClient::IdList& values) {
        QVariantList list;
        // Naming qint64 makes each variant hold Qt's long long type, even where int64_t is a plain
        // long.
        for (int64_t value : values)
            list.append(QVariant::fromValue<qint64>(value));
        return list;
    };
    // Ids and numbers are paired by position, so sequences has to follow the order of ids: ids {7,
    // 9} with sequences {1, 2} become the rows (7, 1) and (9, 2).
    table.setColumn(0, boxed(*ids), 2);
    table.setColumn(1, boxed(sequences), 2);
    return table;
}

} // namespace

// Stores the device name and type before the token is checked, and keeps them even when the check
// fails. The sync calls below take the device from these members, so sign-on has to come before
// beginSyncingIsPrimaryDevice.
bool BVCloudClient::signOnTrustedClientNamed(const QString& deviceName, const QString& token,
                                             int32_t deviceType)
{
    deviceName_ = deviceName;
    deviceType_ = deviceType;
    return bvUsersCheckToken(token);
}

bool BVCloudClient::beginSyncingIsPrimaryDevice(bool* primaryDevice)
{
    return beginSyncingIsPrimaryDevice(primaryDevice, nullptr);
}

bool BVCloudClient::beginSyncingIsPrimaryDevice(bool* primaryDevice, BVError* error)
{
    return bvSynchronizationsCreate(deviceName_, deviceType_, primaryDevice, error);
}

// State 2 is "canceled" in BVCloudEnvelope::stringFromSynchronizationState. The result of the
// update is dropped, so the caller isn't told whether the service took the cancellation.
void BVCloudClient::cancelSyncing()
{
    bvSynchronizationsUpdate(deviceName_, 2);
}

// State 1 is "finished" in the same table; unlike cancelling, the outcome is handed back.
bool BVCloudClient::commitSyncing()
{
    return bvSynchronizationsUpdate(deviceName_, 1);
}

bool BVCloudClient::clearSyncing()
{
    return bvSynchronizationsDestroy(deviceName_);
}

bool BVCloudClient::clearRepository()
{
    return bvUsersDeleteAllResources();
}

// ---- Categories ----------------------------------------------------------------------------

std::optional<BVClient::IdList>
BVCloudClient::syncClientInsertedCategories(const Categories& categories)
{
    return bvCategoriesInsert(categories);
}

// Column 1 is passed on as previous ids, not as sequence numbers, so this table differs from the
// one syncNormalizedServerCategorySequence returns, although both have the ids in column 0.
bool BVCloudClient::syncClientSequenceForCategoryIds(const EXResultSet& rows)
{
    const auto [ids, previousIds] = columns(rows);
    return bvCategoriesAdjustSequenceForIds(ids, previousIds);
}

// Mode 1 is "inserted" in BVCloudEnvelope::stringFromMode; the deleted and updated lists below use
// 3 and 2. The same numbers serve projects and tasks.
std::optional<BVClient::IdList> BVCloudClient::listServerInsertedCategoryIds()
{
    return bvCategoriesListIdsWithMode(1);
}

// The address of previousIds lets the list call hand back the previous ids beside the categories;
// the method for updated categories has no such output and passes null.
std::optional<BVClient::Categories>
BVCloudClient::syncServerInsertedCategoriesWithIds(const IdList& ids, IdList& previousIds)
{
    return bvCategoriesListWithIds(ids, &previousIds);
}

bool BVCloudClient::syncClientDeletedCategoriesWithIds(const IdList& ids)
{
    return bvCategoriesDestroyWithIds(ids);
}

std::optional<BVClient::IdList> BVCloudClient::listServerDeletedCategoryIds()
{
    return bvCategoriesListIdsWithMode(3);
}

std::optional<BVClient::IdList> BVCloudClient::listServerUpdatedCategoryIds()
{
    return bvCategoriesListIdsWithMode(2);
}

bool BVCloudClient::syncClientUpdatedCategories(const Categories& categories)
{
    return bvCategoriesUpdate(categories);
}

std::optional<BVClient::Categories>
BVCloudClient::syncServerUpdatedCategoriesWithIds(const IdList& ids)
{
    return bvCategoriesListWithIds(ids, nullptr);
}

// Normalizing comes first so that the numbers read next are the normalized ones. A failed
// normalize gives nullopt, while a failed read gives an empty table, so a caller must look at both
// the optional and its contents.
std::optional<EXResultSet> BVCloudClient::syncNormalizedServerCategorySequence()
{
    if (!bvCategoriesNormalizeSequence())
        return std::nullopt;
    IdList sequences;
    const auto ids = bvCategoriesGetSequence(&sequences);
    return sequenceTable(ids, sequences);
}

// ---- Projects ------------------------------------------------------------------------------

std::optional<BVClient::IdList> BVCloudClient::syncClientInsertedProjects(const Projects& projects)
{
    return bvProjectsInsert(projects);
}

bool BVCloudClient::syncClientSequenceForProjectIds(const EXResultSet& rows)
{
    const auto [ids, previousIds] = columns(rows);
    return bvProjectsAdjustSequenceForIds(ids, previousIds);
}

std::optional<BVClient::IdList> BVCloudClient::listServerInsertedProjectIds()
{
    return bvProjectsListIdsWithMode(1);
}

std::optional<BVClient::Projects>
BVCloudClient::syncServerInsertedProjectsWithIds(const IdList& ids, IdList& previousIds)
{
    return bvProjectsListWithIds(ids, &previousIds);
}

bool BVCloudClient::syncClientDeletedProjectsWithIds(const IdList& ids)
{
    return bvProjectsDestroyWithIds(ids);
}

std::optional<BVClient::IdList> BVCloudClient::listServerDeletedProjectIds()
{
    return bvProjectsListIdsWithMode(3);
}

std::optional<BVClient::IdList> BVCloudClient::listServerUpdatedProjectIds()
{
    return bvProjectsListIdsWithMode(2);
}

bool BVCloudClient::syncClientUpdatedProjects(const Projects& projects)
{
    return bvProjectsUpdate(projects);
}

std::optional<BVClient::Projects> BVCloudClient::syncServerUpdatedProjectsWithIds(const IdList& ids)
{
    return bvProjectsListWithIds(ids, nullptr);
}

// Same order as for categories: normalize, then read, with nullopt only when the first step fails.
std::optional<EXResultSet> BVCloudClient::syncNormalizedServerProjectSequence()
{
    if (!bvProjectsNormalizeSequence())
        return std::nullopt;
    IdList sequences;
    const auto ids = bvProjectsGetSequence(&sequences);
    return sequenceTable(ids, sequences);
}

// ---- Tasks ---------------------------------------------------------------------------------

std::optional<BVClient::IdList> BVCloudClient::syncClientInsertedTasks(const Tasks& tasks)
{
    return bvTasksInsert(tasks);
}

bool BVCloudClient::syncClientSequenceForTaskIds(const EXResultSet& rows)
{
    const auto [ids, previousIds] = columns(rows);
    return bvTasksAdjustSequenceForIds(ids, previousIds);
}

std::optional<BVClient::IdList> BVCloudClient::listServerInsertedTaskIds()
{
    return bvTasksListIdsWithMode(1);
}

std::optional<BVClient::Tasks>
BVCloudClient::syncServerInsertedTasksWithIds(const IdList& ids, IdList& previousIds)
{
    return bvTasksListWithIds(ids, &previousIds);
}

bool BVCloudClient::syncClientDeletedTasksWithIds(const IdList& ids)
{
    return bvTasksDestroyWithIds(ids);
}

std::optional<BVClient::IdList> BVCloudClient::listServerDeletedTaskIds()
{
    return bvTasksListIdsWithMode(3);
}

std::optional<BVClient::IdList> BVCloudClient::listServerUpdatedTaskIds()
{
    return bvTasksListIdsWithMode(2);
}

bool BVCloudClient::syncClientUpdatedTasks(const Tasks& tasks)
{
    return bvTasksUpdate(tasks);
}

std::optional<BVClient::Tasks> BVCloudClient::syncServerUpdatedTasksWithIds(const IdList& ids)
{
    return bvTasksListWithIds(ids, nullptr);
}

// The sequence is handled per project, so the same projectId has to go to both calls; otherwise
// the numbers read would belong to another project than the one just normalized.
std::optional<EXResultSet>
BVCloudClient::syncNormalizedServerTaskSequenceForProjectWithId(int64_t projectId)
{
    if (!bvTasksNormalizeSequenceWithProjectId(projectId))
        return std::nullopt;
    IdList sequences;
    const auto ids = bvTasksGetSequence(&sequences, projectId);
    return sequenceTable(ids, sequences);
}
