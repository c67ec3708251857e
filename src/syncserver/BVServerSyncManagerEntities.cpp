// BVServerSyncManager: the entity operations of a run, one family for categories, projects and
// tasks. Every write runs in its own transaction on the run's syncing broker; the lists are
// bounded by the device's last sync and the run's start.
#include "syncserver/BVServerSyncManager.h"

#include "syncserver/BVServerInsertLedger.h"
#include "syncserver/BVServerSyncState.h"

#include "model/BVCategory.h"
#include "model/BVOrderedPlacement.h"
#include "model/BVProject.h"
#include "model/BVTask.h"
#include "storage/EXBroker.h"
#include "storage/EXStatement.h"
#include "storage/EXSyncedDevice.h"

#include <cmath>
#include <map>
#include <set>
#include <type_traits>
#include <unordered_map>

namespace {

using IdList = BVServerSyncManager::IdList;
using Lock = std::lock_guard<std::recursive_mutex>;

// What a run's operation needs: the broker and the two bounds; no broker without a run.
struct Run {
    std::shared_ptr<EXBroker> broker;
    QDateTime lastSync;
    QDateTime started;
    int64_t deviceId = 0;
    double offset = 0; // server clock minus the client's
};

Run currentRun()
{
    auto& state = BVServerSyncState::instance();
    Lock lock(state.mutex);
    if (!state.runDevice || !state.syncingBroker)
        return {};
    return {state.syncingBroker, state.runDevice->synced(), state.syncStarted,
            state.runDevice->oid(), state.serverOffset};
}

// References from a client that name no object of their kind are mapped to the required ToDos
// category and Miscellaneous project, as a client does with what it receives; existence is
// looked up once per id and call.
class ReferenceMap {
public:
    explicit ReferenceMap(EXBroker& broker) : broker_(broker) { }

    int64_t category(int64_t id)
    {
        if (exists(categories_, id, [&] { return stored(BVCategory::categoryDescriptor(), id); }))
            return id;
        if (toDos_ == 0)
            toDos_ = BVCategory::lookUpToDosIdWithBroker(broker_);
        return toDos_;
    }
    int64_t project(int64_t id)
    {
        if (exists(projects_, id, [&] { return stored(BVProject::projectDescriptor(), id); }))
            return id;
        if (miscellaneous_ == 0)
            miscellaneous_ = BVProject::lookUpMiscellaneousIdWithBroker(broker_);
        return miscellaneous_;
    }

private:
    // Whether a row of `descriptor`'s table has the id, read without loading the object (a call
    // of a first sync asks once for each of its tasks' projects). A failed read counts as none,
    // as a failed load does.
    bool stored(const EXPersistentObjectDescriptor& descriptor, int64_t id)
    {
        const QString sql = QStringLiteral("SELECT 1 FROM ") + descriptor.tableName()
            + QStringLiteral(" WHERE bv_oid = ?");
        auto statement = broker_.statementForDescriptor(descriptor, kKeyExists, sql);
        if (!statement)
            return false;
        statement->bindInteger(id);
        bool found = false;
        if (!statement->executeForEachRow([&](EXStatement&) { found = true; }))
            return false;
        return found;
    }

    // Filed apart from the insert ledger's statements (1801 to 2000).
    static constexpr int kKeyExists = 1402;

    template<typename Load>
    static bool exists(std::unordered_map<int64_t, bool>& known, int64_t id, Load&& load)
    {
        if (id <= 0)
            return false;
        const auto found = known.find(id);
        if (found != known.end())
            return found->second;
        return known[id] = load();
    }

    EXBroker& broker_;
    std::unordered_map<int64_t, bool> categories_;
    std::unordered_map<int64_t, bool> projects_;
    int64_t toDos_ = 0;
    int64_t miscellaneous_ = 0;
};

// Order rows: (id, id of the object it must follow).
using Moves = std::vector<std::pair<int64_t, int64_t>>;

// How the three entities differ.
template<typename Entity>
struct Traits;

template<>
struct Traits<BVCategory> {
    static constexpr auto kind = BVServerInsertLedger::KindCategory;
    static const BVCategoryDescriptor& descriptor() { return BVCategory::categoryDescriptor(); }
    static std::shared_ptr<BVCategory> load(EXBroker& broker, int64_t id)
    {
        return BVCategory::loadCategory(broker, id);
    }
    // The server's object a client's new one stands for: the required category of the same
    // type, or the one of the same name.
    static std::shared_ptr<BVCategory> counterpart(EXBroker& broker, const BVCategory& category)
    {
        if (category.type() == BVCategory::TypeWaitingFor
            || category.type() == BVCategory::TypeToDos) {
            const auto ids = BVCategory::listWithType(broker, category.type());
            return ids && !ids->empty() ? load(broker, ids->front()) : nullptr;
        }
        return BVCategory::loadCategoryWithName(broker, category.name());
    }
    static std::shared_ptr<BVCategory> counterpart(EXBroker& broker, const BVCategory& category,
                                                   int64_t, const QDateTime&,
                                                   const std::set<int64_t>&)
    {
        return counterpart(broker, category);
    }
    static bool insert(EXBroker& broker, BVCategory& category)
    {
        return broker.persistObjectAsOwnMaster(category);
    }
    static std::optional<bool> standsInPlace(EXBroker&, int64_t, int64_t) { return std::nullopt; }
    static bool moveBehind(EXBroker& broker, BVCategory& category, int64_t predecessor)
    {
        return category.moveBehindCategoryWithId(broker, predecessor);
    }
    static bool moveBehindNow(EXBroker& broker, BVCategory& category, int64_t predecessor)
    {
        return moveBehind(broker, category, predecessor);
    }
    static std::optional<bool> moveAllBehind(EXBroker& broker, const Moves& moves)
    {
        return BVOrderedPlacement<BVCategory>::moveAllBehind(broker, descriptor(), moves,
                                                             &BVCategory::loadCategory);
    }
    static int64_t previousId(EXBroker& broker, const BVCategory& category)
    {
        return category.sequence() < 1
            ? 0
            : descriptor().previousIdForSequence(broker, category.sequence());
    }
    static void mapReferences(BVCategory&, ReferenceMap&) { }
};

template<>
struct Traits<BVProject> {
    static constexpr auto kind = BVServerInsertLedger::KindProject;
    static const BVProjectDescriptor& descriptor() { return BVProject::projectDescriptor(); }
    static std::shared_ptr<BVProject> load(EXBroker& broker, int64_t id)
    {
        return BVProject::loadProject(broker, id);
    }
    static std::shared_ptr<BVProject> counterpart(EXBroker& broker, const BVProject& project)
    {
        if (project.type() == BVProject::TypeMiscellaneous) {
            const auto ids = BVProject::listWithType(broker, BVProject::TypeMiscellaneous);
            return ids && !ids->empty() ? load(broker, ids->front()) : nullptr;
        }
        return BVProject::loadProjectWithName(broker, project.name());
    }
    static std::shared_ptr<BVProject> counterpart(EXBroker& broker, const BVProject& project,
                                                  int64_t, const QDateTime&,
                                                  const std::set<int64_t>&)
    {
        return counterpart(broker, project);
    }
    static bool insert(EXBroker& broker, BVProject& project)
    {
        return broker.persistObjectAsOwnMaster(project);
    }
    static std::optional<bool> standsInPlace(EXBroker&, int64_t, int64_t) { return std::nullopt; }
    static bool moveBehind(EXBroker& broker, BVProject& project, int64_t predecessor)
    {
        return project.moveBehindProjectWithId(broker, predecessor);
    }
    static bool moveBehindNow(EXBroker& broker, BVProject& project, int64_t predecessor)
    {
        return moveBehind(broker, project, predecessor);
    }
    static std::optional<bool> moveAllBehind(EXBroker& broker, const Moves& moves)
    {
        return BVOrderedPlacement<BVProject>::moveAllBehind(broker, descriptor(), moves,
                                                            &BVProject::loadProject);
    }
    static int64_t previousId(EXBroker& broker, const BVProject& project)
    {
        return project.sequence() < 1
            ? 0
            : descriptor().previousIdForSequence(broker, project.sequence());
    }
    static void mapReferences(BVProject& project, ReferenceMap& references)
    {
        project.setCategoryRef(references.category(project.categoryRef()));
    }
};

template<>
struct Traits<BVTask> {
    static constexpr auto kind = BVServerInsertLedger::KindTask;
    static const BVTaskDescriptor& descriptor() { return BVTask::taskDescriptor(); }
    static std::shared_ptr<BVTask> load(EXBroker& broker, int64_t id)
    {
        return BVTask::loadTask(broker, id);
    }
    // A task a client inserts is new here, whatever its name, except the record of a repeating
    // task's occurrence that this side recorded too since the device's last sync (both rolled
    // the same task over): the occurrence keeps one record.
    static std::shared_ptr<BVTask> counterpart(EXBroker& broker, const BVTask& task,
                                               int64_t projectId, const QDateTime& lastSync,
                                               const std::set<int64_t>& claimed)
    {
        if (task.status() != BVTask::StatusCompleted || task.repeat() != 0
            || !task.due().isValid())
            return nullptr;
        const auto records = BVTask::listOccurrenceRecords(broker, task.name(), projectId,
                                                           task.due());
        for (const int64_t id : records.value_or(BVTask::IdList())) {
            auto record = load(broker, id);
            if (record && !claimed.count(id) && record->created() > lastSync)
                return record;
        }
        return nullptr;
    }
    static bool insert(EXBroker& broker, BVTask& task)
    {
        return broker.persistObjectAsOwnMaster(task);
    }
    // Whether the stored task already stands directly behind its predecessor, read from the two
    // rows without loading either (nullopt when that cannot tell: a row missing, a failed read).
    // A client's first sync sends its tasks in their order: each already stands behind its
    // predecessor, and moving it would rewrite its row and the positions after it for nothing.
    static std::optional<bool> standsInPlace(EXBroker& broker, int64_t id, int64_t predecessor)
    {
        return BVTask::storedStandsDirectlyBehind(broker, id, predecessor);
    }
    static bool moveBehind(EXBroker& broker, BVTask& task, int64_t predecessor)
    {
        if (predecessor >= 1) {
            const auto before = load(broker, predecessor);
            if (before && task.standsDirectlyBehind(broker, *before))
                return true;
        }
        return moveBehindNow(broker, task, predecessor);
    }
    static bool moveBehindNow(EXBroker& broker, BVTask& task, int64_t predecessor)
    {
        return task.moveBehindTaskWithId(broker, predecessor);
    }
    static std::optional<bool> moveAllBehind(EXBroker& broker, const Moves& moves)
    {
        return BVTask::moveAllBehind(broker, moves);
    }
    static int64_t previousId(EXBroker& broker, const BVTask& task)
    {
        return descriptor().previousIdForSequence(broker, task.sequence(), task.projectRef());
    }
    static void mapReferences(BVTask& task, ReferenceMap& references)
    {
        // Moving a task to another project resets its position; the client's stays.
        const int64_t sequence = task.sequence();
        task.setProjectRef(references.project(task.projectRef()));
        task.setSequence(sequence);
        task.setCategoryRef(references.category(task.categoryRef()));
    }
};

template<typename Entity>
using Objects = std::vector<std::shared_ptr<Entity>>;

// Before a project or category goes, what refers to it moves to the required Miscellaneous
// project or ToDos category, as the client maps a reference it does not know: no object is left
// pointing at nothing, and both sides agree where it went.
bool releaseReferences(EXBroker& broker, const BVCategory& category)
{
    const int64_t toDos = BVCategory::lookUpToDosIdWithBroker(broker);
    if (toDos <= 0 || toDos == category.oid())
        return toDos > 0;
    const auto projects = BVProject::listWithCategory(broker, category.oid());
    const auto tasks = BVTask::listWithCategory(broker, category.oid());
    if (!projects || !tasks)
        return false;
    for (const int64_t id : *projects) {
        auto project = BVProject::loadProject(broker, id);
        if (!project)
            continue;
        project->setCategoryRef(toDos);
        if (!broker.saveObject(*project))
            return false;
    }
    for (const int64_t id : *tasks) {
        auto task = BVTask::loadTask(broker, id);
        if (!task)
            continue;
        task->setCategoryRef(toDos);
        if (!broker.saveObject(*task))
            return false;
    }
    return true;
}

bool releaseReferences(EXBroker& broker, const BVProject& project)
{
    const int64_t miscellaneous = BVProject::lookUpMiscellaneousIdWithBroker(broker);
    if (miscellaneous <= 0 || miscellaneous == project.oid())
        return miscellaneous > 0;
    const auto tasks = BVTask::listAllWithProject(broker, project.oid());
    if (!tasks)
        return false;
    for (const int64_t id : *tasks) {
        auto task = BVTask::loadTask(broker, id);
        if (!task)
            continue;
        task->setProjectRef(miscellaneous);
        if (!broker.saveObject(*task))
            return false;
    }
    return true;
}

bool releaseReferences(EXBroker&, const BVTask&)
{
    return true;
}

// Applies `write(i)` to items 0 to count - 1. A batch goes first in one transaction (one commit
// instead of one per item); when an item fails there, the batch is rolled back, `reset()` runs,
// and the items are applied again each in a transaction of its own, so that a failing item takes
// back only itself. With `stopAtFailure` the second pass stops at the first failing item. True
// when every item was applied.
template<typename Write, typename Reset>
bool writeBatch(EXBroker& broker, size_t count, bool stopAtFailure, Write&& write, Reset&& reset)
{
    // A writer that takes a second argument learns whether it runs in the batch's transaction.
    const auto apply = [&](size_t i, bool batched) {
        if constexpr (std::is_invocable_v<Write&, size_t, bool>)
            return write(i, batched);
        else
            return write(i);
    };
    if (count > 1 && broker.beginTransaction()) {
        bool applied = true;
        for (size_t i = 0; applied && i < count; ++i)
            applied = apply(i, true);
        if (applied)
            applied = broker.commitTransaction(); // a failed commit is rolled back
        else
            broker.rollbackTransaction();
        if (applied)
            return true;
        reset();
    }
    bool all = true;
    for (size_t i = 0; i < count; ++i) {
        if (!inTransaction(broker, [&] { return apply(i, false); })) {
            all = false;
            if (stopAtFailure)
                break;
        }
    }
    return all;
}

template<typename Entity>
IdList clientInserted(const Objects<Entity>& objects)
{
    const Run run = currentRun();
    IdList ids(objects.size(), 0);
    if (!run.broker)
        return ids;
    EXBroker& broker = *run.broker;
    std::vector<QString> fingerprints;
    for (const auto& object : objects) {
        fingerprints.push_back(
            object ? BVServerInsertLedger::fingerprint(
                object->created().addMSecs(-std::llround(run.offset * 1000.0)), object->name())
                   : QString());
    }
    // Objects this device sent before in a run it did not complete: they keep the ids they got
    // then (the reply may never have arrived), also when sent with the same name and time twice.
    BVServerInsertLedger ledger(broker, run.deviceId, Traits<Entity>::kind);
    const auto remembered = ledger.remembered(fingerprints);
    if (!remembered)
        return ids;
    // Each pass works on fresh copies, so that a rolled-back pass leaves no ids behind.
    Objects<Entity> working;
    std::optional<ReferenceMap> references;
    std::map<QString, size_t> used;
    std::set<int64_t> claimed; // server objects already answered for in this request
    auto reset = [&] {
        working.clear();
        for (const auto& object : objects)
            working.push_back(object ? std::dynamic_pointer_cast<Entity>(object->copy()) : nullptr);
        ids.assign(objects.size(), 0);
        references.emplace(broker);
        used.clear();
        claimed.clear();
    };
    reset();
    const auto write = [&](size_t i) {
        const auto& object = working[i];
        if (!object)
            return true;
        const QString& print = fingerprints[i];
        if (!print.isNull()) {
            const auto found = remembered->find(print);
            size_t& next = used[print];
            if (found != remembered->end() && next < found->second.size()) {
                const int64_t id = found->second[next++];
                // Only while the object is still here: one deleted meanwhile (or wiped with
                // the repository) is inserted anew rather than lost.
                if (Traits<Entity>::load(broker, id)) {
                    ids[i] = id;
                    return true;
                }
            }
        }
        int64_t projectId = 0;
        if constexpr (std::is_same_v<Entity, BVTask>)
            projectId = references->project(object->projectRef());
        auto target
            = Traits<Entity>::counterpart(broker, *object, projectId, run.lastSync, claimed);
        if (target) {
            claimed.insert(target->oid());
            // A matched object keeps every value of its own; it only learns its master id.
            target->setMasterId(target->oid());
            if (!broker.saveMasterId(*target))
                return false;
        } else {
            // A new object is its own master: its id is written with the row.
            Traits<Entity>::mapReferences(*object, *references);
            if (!Traits<Entity>::insert(broker, *object))
                return false;
            target = object;
        }
        if (!print.isNull())
            ledger.remember(print, target->oid());
        ids[i] = target->oid();
        return true;
    };
    // The ledger's rows of a transaction are written together just before it commits.
    writeBatch(
        broker, objects.size(), false,
        [&](size_t i, bool batched) {
            bool written = write(i);
            if (written && (!batched || i + 1 == objects.size()))
                written = ledger.write();
            if (!written)
                ledger.discard();
            return written;
        },
        reset);
    return ids;
}

template<typename Entity>
bool clientSequence(const EXResultSet& rows)
{
    const Run run = currentRun();
    if (!run.broker)
        return rows.countRows() == 0;
    EXBroker& broker = *run.broker;
    // Worked out for the whole call at once, each position read and written once; what that
    // does not cover (a missing object fails the call at its row) goes row by row.
    Moves moves;
    moves.reserve(size_t(rows.countRows()));
    for (const EXResultRow& row : rows.rows())
        moves.emplace_back(row.objectForColumn(0).toLongLong(),
                           row.objectForColumn(1).toLongLong());
    if (!moves.empty()
        && inTransaction(broker,
                         [&] { return Traits<Entity>::moveAllBehind(broker, moves) == true; }))
        return true;
    return writeBatch(
        broker, size_t(rows.countRows()), true,
        [&](size_t i) {
            const EXResultRow& row = rows.rows()[i];
            const int64_t id = row.objectForColumn(0).toLongLong();
            const int64_t predecessor = row.objectForColumn(1).toLongLong();
            const std::optional<bool> inPlace
                = Traits<Entity>::standsInPlace(broker, id, predecessor);
            if (inPlace && *inPlace)
                return true;
            auto object = Traits<Entity>::load(broker, id);
            if (!object)
                return false;
            // Known to stand elsewhere: moved without asking again.
            return inPlace ? Traits<Entity>::moveBehindNow(broker, *object, predecessor)
                           : Traits<Entity>::moveBehind(broker, *object, predecessor);
        },
        [] {});
}

template<typename Entity>
IdList listInserted()
{
    const Run run = currentRun();
    if (!run.broker)
        return {};
    return Traits<Entity>::descriptor()
        .listAllIdsCreatedAfter(*run.broker, run.lastSync, run.started)
        .value_or(IdList());
}

// The objects of `ids` in order; null where one is missing; nullopt when the load fails.
template<typename Entity>
std::optional<Objects<Entity>> loadAll(EXBroker& broker, const IdList& ids)
{
    const auto loaded = broker.loadObjectsForDescriptor(Traits<Entity>::descriptor(), ids);
    if (!loaded)
        return std::nullopt;
    Objects<Entity> objects;
    objects.reserve(loaded->size());
    for (const auto& object : *loaded)
        objects.push_back(std::dynamic_pointer_cast<Entity>(object));
    return objects;
}

template<typename Entity>
std::optional<Objects<Entity>> serverInserted(const IdList& ids, IdList& previousIds)
{
    const Run run = currentRun();
    if (!run.broker)
        return ids.empty() ? std::optional<Objects<Entity>>(Objects<Entity>()) : std::nullopt;
    EXBroker& broker = *run.broker;
    std::optional<Objects<Entity>> loaded;
    Objects<Entity> objects;
    const size_t previousCount = previousIds.size();
    auto reset = [&] {
        loaded = loadAll<Entity>(broker, ids);
        objects.clear();
        previousIds.resize(previousCount);
    };
    reset();
    if (!loaded)
        return std::nullopt;
    // Stops at the first object that is missing or cannot be saved: the answer is then nil, and
    // the predecessors of the objects before it stay.
    const bool all = writeBatch(
        broker, ids.size(), true,
        [&](size_t i) {
            const auto& object = (*loaded)[i];
            if (!object)
                return false;
            const int64_t previous = Traits<Entity>::previousId(broker, *object);
            if (object->masterId() == 0) {
                object->setMasterId(object->oid());
                if (!broker.saveMasterId(*object))
                    return false;
            }
            objects.push_back(object);
            previousIds.push_back(previous);
            return true;
        },
        [&] {
            reset();
            if (!loaded)
                loaded.emplace(ids.size(), nullptr);
        });
    if (!all)
        return std::nullopt;
    return objects;
}

template<typename Entity>
bool clientDeleted(const IdList& ids)
{
    const Run run = currentRun();
    if (!run.broker)
        return true;
    EXBroker& broker = *run.broker;
    // A missing or undeletable object is skipped.
    writeBatch(
        broker, ids.size(), false,
        [&](size_t i) {
            auto object = Traits<Entity>::load(broker, ids[i]);
            return object && releaseReferences(broker, *object) && broker.deleteObject(*object);
        },
        [] {});
    return true;
}

template<typename Entity>
IdList listDeleted()
{
    const Run run = currentRun();
    if (!run.broker)
        return {};
    return Traits<Entity>::descriptor()
        .listMasterIdsDeletedAfter(*run.broker, run.lastSync)
        .value_or(IdList());
}

template<typename Entity>
IdList listUpdated()
{
    const Run run = currentRun();
    if (!run.broker)
        return {};
    return Traits<Entity>::descriptor()
        .listMasterIdsUpdatedAfter(*run.broker, run.lastSync, run.started)
        .value_or(IdList());
}

template<typename Entity>
bool clientUpdated(const Objects<Entity>& objects)
{
    const Run run = currentRun();
    if (!run.broker)
        return true;
    EXBroker& broker = *run.broker;
    std::optional<ReferenceMap> references(std::in_place, broker);
    // An object the server no longer has (or never had) is skipped, as is one that fails.
    writeBatch(
        broker, objects.size(), false,
        [&](size_t i) {
            const auto& object = objects[i];
            auto stored = object && object->masterId() > 0
                ? Traits<Entity>::load(broker, object->masterId())
                : nullptr;
            if (!stored)
                return true;
            stored->copySyncedValuesFromObject(*object);
            Traits<Entity>::mapReferences(*stored, *references);
            return broker.saveObject(*stored);
        },
        [&] { references.emplace(broker); });
    return true;
}

template<typename Entity>
Objects<Entity> serverUpdated(const IdList& ids)
{
    const Run run = currentRun();
    Objects<Entity> objects;
    if (!run.broker)
        return objects;
    const auto loaded = loadAll<Entity>(*run.broker, ids);
    if (!loaded)
        return objects;
    for (const auto& object : *loaded) {
        if (object)
            objects.push_back(object);
    }
    return objects;
}

template<typename Normalize>
std::optional<EXResultSet> normalized(Normalize&& normalize)
{
    const Run run = currentRun();
    if (!run.broker)
        return std::nullopt;
    EXBroker& broker = *run.broker;
    std::optional<EXResultSet> rows;
    if (!inTransaction(broker, [&] {
            rows = normalize(broker);
            return rows.has_value();
        }))
        return std::nullopt;
    return rows;
}

} // namespace

// ---- Categories -----------------------------------------------------------------------------

IdList BVServerSyncManager::syncClientInsertedCategories(const Objects<BVCategory>& categories)
{
    return clientInserted<BVCategory>(categories);
}

bool BVServerSyncManager::syncClientSequenceForCategoryIds(const EXResultSet& rows)
{
    return clientSequence<BVCategory>(rows);
}

IdList BVServerSyncManager::listServerInsertedCategoryIds()
{
    return listInserted<BVCategory>();
}

std::optional<Objects<BVCategory>>
BVServerSyncManager::syncServerInsertedCategoriesWithIds(const IdList& ids, IdList& previousIds)
{
    return serverInserted<BVCategory>(ids, previousIds);
}

bool BVServerSyncManager::syncClientDeletedCategoriesWithIds(const IdList& ids)
{
    return clientDeleted<BVCategory>(ids);
}

IdList BVServerSyncManager::listServerDeletedCategoryIds()
{
    return listDeleted<BVCategory>();
}

IdList BVServerSyncManager::listServerUpdatedCategoryIds()
{
    return listUpdated<BVCategory>();
}

bool BVServerSyncManager::syncClientUpdatedCategories(const Objects<BVCategory>& categories)
{
    return clientUpdated<BVCategory>(categories);
}

Objects<BVCategory> BVServerSyncManager::syncServerUpdatedCategoriesWithIds(const IdList& ids)
{
    return serverUpdated<BVCategory>(ids);
}

std::optional<EXResultSet> BVServerSyncManager::syncNormalizedServerCategorySequence()
{
    return normalized([](EXBroker& broker) {
        return BVCategory::categoryDescriptor().normalizeSequenceWithBroker(broker);
    });
}

// ---- Projects -------------------------------------------------------------------------------

IdList BVServerSyncManager::syncClientInsertedProjects(const Objects<BVProject>& items)
{
    return clientInserted<BVProject>(items);
}

bool BVServerSyncManager::syncClientSequenceForProjectIds(const EXResultSet& rows)
{
    return clientSequence<BVProject>(rows);
}

IdList BVServerSyncManager::listServerInsertedProjectIds()
{
    return listInserted<BVProject>();
}

std::optional<Objects<BVProject>>
BVServerSyncManager::syncServerInsertedProjectsWithIds(const IdList& ids, IdList& previousIds)
{
    return serverInserted<BVProject>(ids, previousIds);
}

bool BVServerSyncManager::syncClientDeletedProjectsWithIds(const IdList& ids)
{
    return clientDeleted<BVProject>(ids);
}

IdList BVServerSyncManager::listServerDeletedProjectIds()
{
    return listDeleted<BVProject>();
}

IdList BVServerSyncManager::listServerUpdatedProjectIds()
{
    return listUpdated<BVProject>();
}

bool BVServerSyncManager::syncClientUpdatedProjects(const Objects<BVProject>& items)
{
    return clientUpdated<BVProject>(items);
}

Objects<BVProject> BVServerSyncManager::syncServerUpdatedProjectsWithIds(const IdList& ids)
{
    return serverUpdated<BVProject>(ids);
}

std::optional<EXResultSet> BVServerSyncManager::syncNormalizedServerProjectSequence()
{
    return normalized([](EXBroker& broker) {
        return BVProject::projectDescriptor().normalizeSequenceWithBroker(broker);
    });
}

// ---- Tasks ----------------------------------------------------------------------------------

IdList BVServerSyncManager::syncClientInsertedTasks(const Objects<BVTask>& items)
{
    return clientInserted<BVTask>(items);
}

bool BVServerSyncManager::syncClientSequenceForTaskIds(const EXResultSet& rows)
{
    return clientSequence<BVTask>(rows);
}

IdList BVServerSyncManager::listServerInsertedTaskIds()
{
    return listInserted<BVTask>();
}

std::optional<Objects<BVTask>>
BVServerSyncManager::syncServerInsertedTasksWithIds(const IdList& ids, IdList& previousIds)
{
    return serverInserted<BVTask>(ids, previousIds);
}

bool BVServerSyncManager::syncClientDeletedTasksWithIds(const IdList& ids)
{
    return clientDeleted<BVTask>(ids);
}

IdList BVServerSyncManager::listServerDeletedTaskIds()
{
    return listDeleted<BVTask>();
}

IdList BVServerSyncManager::listServerUpdatedTaskIds()
{
    return listUpdated<BVTask>();
}

bool BVServerSyncManager::syncClientUpdatedTasks(const Objects<BVTask>& items)
{
    return clientUpdated<BVTask>(items);
}

Objects<BVTask> BVServerSyncManager::syncServerUpdatedTasksWithIds(const IdList& ids)
{
    return serverUpdated<BVTask>(ids);
}

std::optional<EXResultSet>
BVServerSyncManager::syncNormalizedServerTaskSequenceForProjectWithId(int64_t projectId)
{
    return normalized([projectId](EXBroker& broker) {
        return BVTask::taskDescriptor().normalizeMainSequenceWithProjectId(broker, projectId);
    });
}
