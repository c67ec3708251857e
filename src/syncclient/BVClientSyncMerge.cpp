// BVClientSyncManager: the per-entity merge of a client run, written once for categories,
// projects and tasks: deletions, edits, insertions both ways and the manual order, in batches of
// at most 100 objects per server call and per local transaction.
#include "syncclient/BVClientSyncManager.h"

#include "syncclient/BVClient.h"
#include "syncclient/BVCloudClient.h"
#include "syncclient/BVNewTaskOrder.h"
#include "syncclient/EXProgressHandler.h"

#include "core/Log.h"
#include "model/BVCategory.h"
#include "model/BVProject.h"
#include "model/BVTask.h"
#include "storage/EXBroker.h"
#include "storage/EXPersistenceManager.h"
#include "storage/EXStorageError.h"
#include "values/EXLocalizable.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace {

using IdList = BVClientSyncManager::IdList;
using IdMap = std::unordered_map<int64_t, int64_t>;
using Arguments = BVClientSyncManager::MergeArguments;
constexpr size_t kBatch = BVClientSyncManager::kBatchSize;
// The local writes of up to this many consecutive batches of new objects share one transaction
// (see Merge::endBatch).
constexpr int kBatchesPerCommit = 10;
// How long the end of a batch waits, with its transaction open, for the reply the next call
// takes before it commits instead: a user's edit waits for at most that beyond the batch.
constexpr std::chrono::milliseconds kReplyAheadWait(50);
using MainOrders = BVTaskDescriptor::MainOrderMemo;

// Translation of references between local ids and master ids, built once per merge.
struct References {
    IdMap categoryToMaster;
    IdMap categoryFromMaster;
    IdMap projectToMaster;
    IdMap projectFromMaster;
    int64_t toDos = 0;
    int64_t miscellaneous = 0;

    static int64_t outgoing(const IdMap& map, int64_t id)
    {
        const auto found = map.find(id);
        return found == map.end() ? 0 : found->second;
    }
    static int64_t incoming(const IdMap& map, int64_t masterId, int64_t fallback)
    {
        const auto found = map.find(masterId);
        return found == map.end() || masterId <= 0 ? fallback : found->second;
    }
};

template<typename Entity>
struct Traits;

template<>
struct Traits<BVCategory> {
    using List = std::vector<std::shared_ptr<BVCategory>>;
    static constexpr const char* one = "category";
    static constexpr const char* plural = "categories";
    static constexpr const char* Plural = "Categories";
    static constexpr const char* Done = "INFO: Categories synced successfully.";
    static constexpr float startStep = 0.05f, deletedStep = 0.05f;
    static const BVBrivantaObjectDescriptor& descriptor()
    {
        return BVCategory::categoryDescriptor();
    }
    static std::shared_ptr<BVCategory> loadWithMasterId(EXBroker& b, int64_t id)
    {
        return BVCategory::loadCategoryWithMasterId(b, id);
    }
    static std::shared_ptr<BVCategory> load(EXBroker& b, int64_t id)
    {
        return BVCategory::loadCategory(b, id);
    }
    static bool buildReferences(EXBroker&, References&) { return true; }
    static void incoming(BVCategory&, const References&) { }
    static void outgoing(BVCategory&, const References&) { }
    static int64_t projectOf(const BVCategory&) { return 0; }
    static bool sequenceRow(const BVCategory& c) { return c.sequence() > 0; }
    static int64_t previousMasterId(EXBroker& b, const BVCategory& c, MainOrders&)
    {
        return descriptor().previousMasterIdForSequence(b, c.sequence());
    }
    // The local category a server-inserted one stands for: the required one of its type, or the
    // one of its name.
    static std::shared_ptr<BVCategory> counterpart(EXBroker& b, const BVCategory& c)
    {
        if (c.type() == BVCategory::TypeWaitingFor || c.type() == BVCategory::TypeToDos) {
            const auto ids = BVCategory::listWithType(b, c.type());
            if (ids && !ids->empty())
                return load(b, ids->front());
            platform::log(QStringLiteral("ERROR: Required category does not exist"));
            return nullptr;
        }
        return BVCategory::loadCategoryWithName(b, c.name());
    }
    static bool insertAfter(EXBroker& b, BVCategory& c, int64_t previous, BVTask::PlacementMemo&)
    {
        return c.makePersistentAfterCategoryWithMasterId(b, previous);
    }
    static auto clientDeleted() { return &BVClient::syncClientDeletedCategoriesWithIds; }
    static auto listDeleted() { return &BVClient::listServerDeletedCategoryIds; }
    static auto listUpdated() { return &BVClient::listServerUpdatedCategoryIds; }
    static auto serverUpdated() { return &BVClient::syncServerUpdatedCategoriesWithIds; }
    static auto clientUpdated() { return &BVClient::syncClientUpdatedCategories; }
    static auto clientInserted() { return &BVClient::syncClientInsertedCategories; }
    static auto clientSequence() { return &BVClient::syncClientSequenceForCategoryIds; }
    static auto listInserted() { return &BVClient::listServerInsertedCategoryIds; }
    static auto serverInserted() { return &BVClient::syncServerInsertedCategoriesWithIds; }
    static auto cloudGetSequence() { return &BVCloudClient::bvCategoriesGetSequence; }
    static auto cloudApplySequence() { return &BVCloudClient::bvCategoriesApplySequence; }
};

template<>
struct Traits<BVProject> {
    using List = std::vector<std::shared_ptr<BVProject>>;
    static constexpr const char* one = "project";
    static constexpr const char* plural = "projects";
    static constexpr const char* Plural = "Projects";
    static constexpr const char* Done = "INFO: Projects synced successfully.";
    static constexpr float startStep = 0.05f, deletedStep = 0.05f;
    static const BVBrivantaObjectDescriptor& descriptor() { return BVProject::projectDescriptor(); }
    static std::shared_ptr<BVProject> loadWithMasterId(EXBroker& b, int64_t id)
    {
        return BVProject::loadProjectWithMasterId(b, id);
    }
    static std::shared_ptr<BVProject> load(EXBroker& b, int64_t id)
    {
        return BVProject::loadProject(b, id);
    }
    static bool buildReferences(EXBroker& b, References& r)
    {
        const auto& categories = BVCategory::categoryDescriptor();
        auto to = categories.mapAllIdsToMasterIdsWithBroker(b);
        auto from = categories.mapAllMasterIdsToIdsWithBroker(b);
        r.toDos = BVCategory::lookUpToDosIdWithBroker(b);
        if (!to || !from)
            return false;
        r.categoryToMaster = std::move(*to);
        r.categoryFromMaster = std::move(*from);
        return true;
    }
    static void incoming(BVProject& p, const References& r)
    {
        p.setCategoryRef(References::incoming(r.categoryFromMaster, p.categoryRef(), r.toDos));
    }
    static void outgoing(BVProject& p, const References& r)
    {
        p.setCategoryRef(References::outgoing(r.categoryToMaster, p.categoryRef()));
    }
    static int64_t projectOf(const BVProject&) { return 0; }
    static bool sequenceRow(const BVProject& p) { return p.sequence() > 0; }
    static int64_t previousMasterId(EXBroker& b, const BVProject& p, MainOrders&)
    {
        return descriptor().previousMasterIdForSequence(b, p.sequence());
    }
    static std::shared_ptr<BVProject> counterpart(EXBroker& b, const BVProject& p)
    {
        if (p.type() == BVProject::TypeMiscellaneous) {
            const auto ids = BVProject::listWithType(b, BVProject::TypeMiscellaneous);
            return ids && !ids->empty() ? load(b, ids->front()) : nullptr;
        }
        return BVProject::loadProjectWithName(b, p.name());
    }
    static bool insertAfter(EXBroker& b, BVProject& p, int64_t previous, BVTask::PlacementMemo&)
    {
        return p.makePersistentAfterProjectWithMasterId(b, previous);
    }
    static auto clientDeleted() { return &BVClient::syncClientDeletedProjectsWithIds; }
    static auto listDeleted() { return &BVClient::listServerDeletedProjectIds; }
    static auto listUpdated() { return &BVClient::listServerUpdatedProjectIds; }
    static auto serverUpdated() { return &BVClient::syncServerUpdatedProjectsWithIds; }
    static auto clientUpdated() { return &BVClient::syncClientUpdatedProjects; }
    static auto clientInserted() { return &BVClient::syncClientInsertedProjects; }
    static auto clientSequence() { return &BVClient::syncClientSequenceForProjectIds; }
    static auto listInserted() { return &BVClient::listServerInsertedProjectIds; }
    static auto serverInserted() { return &BVClient::syncServerInsertedProjectsWithIds; }
    static auto cloudGetSequence() { return &BVCloudClient::bvProjectsGetSequence; }
    static auto cloudApplySequence() { return &BVCloudClient::bvProjectsApplySequence; }
};

template<>
struct Traits<BVTask> {
    using List = std::vector<std::shared_ptr<BVTask>>;
    static constexpr const char* one = "task";
    static constexpr const char* plural = "tasks";
    static constexpr const char* Plural = "Tasks";
    static constexpr const char* Done = "INFO: Tasks synced successfully.";
    static constexpr float startStep = 0.1f, deletedStep = 0.1f;
    static const BVTaskDescriptor& descriptor() { return BVTask::taskDescriptor(); }
    static std::shared_ptr<BVTask> loadWithMasterId(EXBroker& b, int64_t id)
    {
        return BVTask::loadTaskWithMasterId(b, id);
    }
    static std::shared_ptr<BVTask> load(EXBroker& b, int64_t id) { return BVTask::loadTask(b, id); }
    static bool buildReferences(EXBroker& b, References& r)
    {
        if (!Traits<BVProject>::buildReferences(b, r))
            return false;
        const auto& projects = BVProject::projectDescriptor();
        auto to = projects.mapAllIdsToMasterIdsWithBroker(b);
        auto from = projects.mapAllMasterIdsToIdsWithBroker(b);
        r.miscellaneous = BVProject::lookUpMiscellaneousIdWithBroker(b);
        if (!to || !from)
            return false;
        r.projectToMaster = std::move(*to);
        r.projectFromMaster = std::move(*from);
        return true;
    }
    static void incoming(BVTask& t, const References& r)
    {
        // Setting the project resets the position; the server's position stays.
        const int64_t sequence = t.sequence();
        t.setProjectRef(References::incoming(r.projectFromMaster, t.projectRef(), r.miscellaneous));
        t.setSequence(sequence);
        t.setCategoryRef(References::incoming(r.categoryFromMaster, t.categoryRef(), r.toDos));
    }
    static void outgoing(BVTask& t, const References& r)
    {
        const int64_t sequence = t.sequence();
        t.setProjectRef(References::outgoing(r.projectToMaster, t.projectRef()));
        t.setSequence(sequence);
        t.setCategoryRef(References::outgoing(r.categoryToMaster, t.categoryRef()));
    }
    static int64_t projectOf(const BVTask& t) { return t.projectRef(); }
    static bool sequenceRow(const BVTask&) { return true; }
    static int64_t previousMasterId(EXBroker& b, const BVTask& t, MainOrders& orders)
    {
        return descriptor().previousMasterIdForSequence(b, t.sequence(), t.projectRef(), orders);
    }
    static std::shared_ptr<BVTask> counterpart(EXBroker&, const BVTask&) { return nullptr; }
    static bool insertAfter(EXBroker& b, BVTask& t, int64_t previous,
                            BVTask::PlacementMemo& placements)
    {
        return t.makePersistentAfterTaskWithMasterId(b, previous, placements);
    }
    static auto clientDeleted() { return &BVClient::syncClientDeletedTasksWithIds; }
    static auto listDeleted() { return &BVClient::listServerDeletedTaskIds; }
    static auto listUpdated() { return &BVClient::listServerUpdatedTaskIds; }
    static auto serverUpdated() { return &BVClient::syncServerUpdatedTasksWithIds; }
    static auto clientUpdated() { return &BVClient::syncClientUpdatedTasks; }
    static auto clientInserted() { return &BVClient::syncClientInsertedTasks; }
    static auto clientSequence() { return &BVClient::syncClientSequenceForTaskIds; }
    static auto listInserted() { return &BVClient::listServerInsertedTaskIds; }
    static auto serverInserted() { return &BVClient::syncServerInsertedTasksWithIds; }
};

// A count line of the merge, indented under the "INFO: " lines.
void logCount(const char* format, size_t count, const char* plural)
{
    platform::log(QStringLiteral("         ")
                  + QString::fromLatin1(format).arg(qulonglong(count)).arg(QLatin1String(plural)));
}

void logIndented(const QString& line)
{
    platform::log(QStringLiteral("         ") + line);
}

template<typename Entity>
class Merge {
public:
    using T = Traits<Entity>;
    using List = typename T::List;

    explicit Merge(const Arguments& a)
        : a_(a),
          client_(*a.client),
          broker_(*a.syncingBroker),
          cloud_(dynamic_cast<BVCloudClient*>(a.client))
    {
    }

    bool run()
    {
        platform::log(QStringLiteral("INFO: Syncing %1...").arg(QLatin1String(T::plural)));
        step(T::startStep);
        if (!T::buildReferences(broker_, references_))
            return fail(BVClientSyncManager::StatusPersistence);
        const int32_t mode = a_.syncingMode;
        if (mode == 0 && !deleted())
            return false;
        step(T::deletedStep);
        if (mode == 0 && !edited())
            return false;
        if (!isTask)
            step(0.05f, "Added");
        if ((mode == 0 || mode == 2) && !clientInserted())
            return false;
        if (isTask)
            step(0.05f);
        if ((mode == 0 || mode == 1) && !serverInserted())
            return false;
        if (isTask) {
            step(0.05f);
            step(0.1f);
        } else {
            step(0.05f);
        }
        if (mode == 0 && changed_ && !order())
            return false;
        platform::log(QLatin1String(T::Done));
        return true;
    }

private:
    static constexpr bool isTask = std::is_same_v<Entity, BVTask>;

    // The pattern with %1 as the plural ("categories"), respectively the singular ("category").
    static QString name(const char* pattern)
    {
        return QString::fromLatin1(pattern).arg(QLatin1String(T::plural));
    }
    static QString single(const char* pattern)
    {
        return QString::fromLatin1(pattern).arg(QLatin1String(T::one));
    }

    void step(float amount, const char* message = nullptr)
    {
        *a_.progress += amount;
        report(message);
    }
    void report(const char* message)
    {
        if (!a_.progressHandler)
            return;
        if (!message) {
            a_.progressHandler->progressDidChange(*a_.progress);
            return;
        }
        const QString title = QStringLiteral("Syncing") + QLatin1String(T::Plural);
        a_.progressHandler->progressDidChange(
            *a_.progress, EXLocalizable::localize(title),
            EXLocalizable::localize(title + QLatin1String(message)));
    }

    bool fail(int64_t status, const QString& line = QString())
    {
        // Batches stored before a failure stay, as when each had its own transaction.
        if (broker_.transactionCount() > 0 && !broker_.commitTransaction())
            status = BVClientSyncManager::StatusPersistence;
        if (!line.isEmpty())
            platform::log(line);
        if (status != BVClientSyncManager::StatusNone)
            BVClientSyncManager::setErrorStatus(status);
        return false;
    }
    bool failLocal()
    {
        if (broker_.transactionCount() > 0)
            broker_.rollbackTransaction();
        return fail(BVClientSyncManager::StatusPersistence);
    }
    bool failServer(const QString& line)
    {
        return fail(BVClientSyncManager::StatusConnection, line);
    }

    bool commit() { return broker_.commitTransaction() || failLocal(); }

    // The stores of consecutive batches of new objects share a transaction: at 100,000 tasks one
    // batch's commit writes some 800 pages of the task table's indexes to the log and syncs it,
    // and the next batches change mostly the same pages again. What they store is its own
    // bookmark: a run broken off before the commit loses only those batches' local writes, and
    // the next run finds them missing and does them again (the server's new objects are asked
    // for by what is not stored here; new objects sent again get the ids the server gave them
    // the first time). The transaction ends after kBatchesPerCommit batches, at the end of the
    // phase, at a failure, at the first batch's end at which another broker waits to begin one,
    // and at every batch's end after which the run would wait for the network (`nextReplyIn`:
    // the reply its next call takes came within kReplyAheadWait). So a user's edit waits for at
    // most the batch being stored and that wait, never for a slow or stalled peer. New tasks
    // sent to the server keep the same rule at each reply they wait for (awaitReplyAhead), and
    // their group is committed right after the next batch goes out (commitGroupWhenFull), so
    // that the commit's sync overlaps the server's work on that batch.
    bool beginBatch()
    {
        if (broker_.transactionCount() > 0)
            return true;
        batchesInTransaction_ = 0;
        return broker_.beginTransaction() || fail(BVClientSyncManager::StatusPersistence);
    }
    bool endBatch(bool nextReplyIn)
    {
        if (nextReplyIn && ++batchesInTransaction_ < kBatchesPerCommit
            && !EXPersistenceManager::transactionBeginsWaiting())
            return true;
        return commit();
    }
    bool endBatches() { return broker_.transactionCount() == 0 || commit(); }
    // Before the run takes a reply sent ahead while it holds stored batches: they stay
    // uncommitted only when the reply comes within kReplyAheadWait and no other broker waits.
    // `orderHolds` (optional) turns false when the transaction ends before the reply and the
    // order call given to the client for that reply has not gone out: from the commit on, it
    // never does.
    bool awaitReplyAhead(bool* orderHolds = nullptr)
    {
        if (broker_.transactionCount() == 0
            || (client_.waitForReplyAhead(kReplyAheadWait)
                && !EXPersistenceManager::transactionBeginsWaiting()))
            return true;
        const bool sent = client_.stopSendingOnReply();
        if (orderHolds)
            *orderHolds = sent;
        return commit();
    }
    bool commitGroupWhenFull()
    {
        return broker_.transactionCount() == 0 || batchesInTransaction_ < kBatchesPerCommit
            || commit();
    }
    // Whether a load that found nothing failed to read rather than found no row: such an
    // object must fail the run, not be skipped as gone (its change would be lost for good).
    bool unreadable() const
    {
        return !EXStorageError::is(broker_.lastError(), EXStorageError::NotFound);
    }

    // Every local object the run touches for tasks: its project's order is compared.
    void touch(const Entity& object)
    {
        if (isTask)
            touchedProjects_.insert(T::projectOf(object));
    }

    // ---- Deleted ----
    bool deleted()
    {
        report("Deleted");
        const auto local = T::descriptor().listMasterIdsDeletedAfter(broker_, a_.lastSynced);
        if (!local)
            return fail(BVClientSyncManager::StatusPersistence);
        if (!local->empty() && !(client_.*T::clientDeleted())(*local))
            return failServer(name("ERROR: Could not delete client-deleted %1 on server."));
        logCount("Synced %1 client-deleted %2.", local->size(), T::plural);
        if (a_.useOptimizedSyncing && a_.serverDeletedCount == 0) {
            logIndented(name("Optimizing: No server-deleted %1 to sync."));
            return true;
        }
        const auto server = (client_.*T::listDeleted())();
        if (!server)
            return failServer(single("ERROR: Could not fetch server-deleted %1 ids from server."));
        if (!broker_.beginTransaction())
            return fail(BVClientSyncManager::StatusPersistence);
        for (const int64_t id : *server) {
            auto object = T::loadWithMasterId(broker_, id);
            if (!object && unreadable())
                return failLocal();
            // No deletion record: the deletion is not sent back. What refers to the object
            // here goes where the server puts what refers to nothing.
            if (object
                && (!releaseReferences(*object) || !broker_.deleteObject(*object, false)))
                return failLocal();
        }
        if (!commit())
            return false;
        if (!isTask)
            logCount("Synced %1 server-deleted %2.", server->size(), T::plural);
        return true;
    }

    // Moves what refers to a category or project about to go to the required ToDos category or
    // Miscellaneous project, as the server maps a reference it does not know.
    bool releaseReferences(const BVCategory& category)
    {
        const int64_t toDos = BVCategory::lookUpToDosIdWithBroker(broker_);
        if (toDos <= 0 || toDos == category.oid())
            return toDos > 0;
        const auto projects = BVProject::listWithCategory(broker_, category.oid());
        const auto tasks = BVTask::listWithCategory(broker_, category.oid());
        if (!projects || !tasks)
            return false;
        for (const int64_t id : *projects) {
            auto project = BVProject::loadProject(broker_, id);
            if (project) {
                project->setCategoryRef(toDos);
                if (!broker_.saveObject(*project))
                    return false;
            }
        }
        for (const int64_t id : *tasks) {
            auto task = BVTask::loadTask(broker_, id);
            if (task) {
                task->setCategoryRef(toDos);
                if (!broker_.saveObject(*task))
                    return false;
            }
        }
        return true;
    }
    bool releaseReferences(const BVProject& project)
    {
        const int64_t miscellaneous = BVProject::lookUpMiscellaneousIdWithBroker(broker_);
        if (miscellaneous <= 0 || miscellaneous == project.oid())
            return miscellaneous > 0;
        const auto tasks = BVTask::listAllWithProject(broker_, project.oid());
        if (!tasks)
            return false;
        for (const int64_t id : *tasks) {
            auto task = BVTask::loadTask(broker_, id);
            if (task) {
                task->setProjectRef(miscellaneous);
                if (!broker_.saveObject(*task))
                    return false;
            }
        }
        return true;
    }
    bool releaseReferences(const BVTask&) { return true; }

    // ---- Edited ----
    bool edited()
    {
        report("Edited");
        const auto local
            = T::descriptor().listMasterIdsUpdatedAfter(broker_, a_.lastSynced, a_.syncStarted);
        if (!local)
            return fail(BVClientSyncManager::StatusPersistence);
        IdList server;
        if (a_.useOptimizedSyncing && a_.serverUpdatedCount == 0) {
            logIndented(single("Optimizing: No server-edited %1 ids to sync."));
        } else {
            const auto listed = (client_.*T::listUpdated())();
            if (!listed)
                return failServer(
                    single("ERROR: Could not fetch server-updated %1 ids from server."));
            server = *listed;
        }
        if (!local->empty() || !server.empty())
            changed_ = true;
        const std::unordered_set<int64_t> localSet(local->begin(), local->end());
        IdList both;
        IdList serverOnly;
        for (const int64_t id : server)
            (localSet.count(id) ? both : serverOnly).push_back(id);

        // Both edited: the later change wins, paired by master id.
        if (!pullServerUpdated(both, name("ERROR: Could not fetch server-updated %1 from server."),
                               [](Entity& object, const Entity& received) {
                                   object.mergeValuesWithObject(received);
                               }))
            return false;
        logCount("Merged %1 client and server-edited %2.", both.size(), T::plural);

        // Every local change goes up, the merged ones included.
        List pending;
        size_t pushed = 0;
        for (const int64_t id : *local) {
            auto object = T::loadWithMasterId(broker_, id);
            if (!object && unreadable())
                return failLocal();
            if (!object)
                continue;
            touch(*object);
            T::outgoing(*object, references_);
            pending.push_back(std::move(object));
            if (pending.size() == kBatch) {
                if (!(client_.*T::clientUpdated())(pending))
                    return failServer(name("ERROR: Could not sync client-updated %1 to server."));
                pushed += pending.size();
                pending.clear();
            }
        }
        if (!pending.empty()) {
            if (!(client_.*T::clientUpdated())(pending))
                return failServer(name("ERROR: Could not sync client-updated %1 to server."));
            pushed += pending.size();
        }
        logCount("Synced %1 client-edited %2.", pushed, T::plural);

        // Server-only edits come down.
        if (!pullServerUpdated(
                serverOnly,
                name(isTask ? "ERROR: Could not sync server-updated %1 from server."
                            : "ERROR: Could not fetch server-updated %1 from server."),
                [](Entity& object, const Entity& received) {
                    object.copySyncedValuesFromObject(received);
                }))
            return false;
        logCount("Synced %1 server-only edited %2.", serverOnly.size(), T::plural);
        return true;
    }

    // Fetches the server's objects of `ids` in batches and applies each to the local object of
    // its master id, one transaction per batch; objects not held here are skipped.
    template <typename Apply>
    bool pullServerUpdated(const IdList& ids, const QString& error, Apply apply)
    {
        for (size_t start = 0; start < ids.size(); start += kBatch) {
            IdList batch;
            BVClientSyncManager::fillBulkArray(batch, ids, start);
            const auto objects = (client_.*T::serverUpdated())(batch);
            if (!objects)
                return failServer(error);
            if (!broker_.beginTransaction())
                return fail(BVClientSyncManager::StatusPersistence);
            for (const auto& received : *objects) {
                if (!received)
                    continue;
                auto object = T::loadWithMasterId(broker_, received->masterId());
                if (!object && unreadable())
                    return failLocal();
                if (!object)
                    continue;
                T::incoming(*received, references_);
                apply(*object, *received);
                if (!broker_.saveObject(*object))
                    return failLocal();
                touch(*object);
            }
            if (!commit())
                return false;
        }
        return true;
    }

    // ---- Client-inserted ----
    bool clientInserted()
    {
        const auto ids
            = T::descriptor().listUnsyncedIdsCreatedAfter(broker_, a_.lastSynced, a_.syncStarted);
        if (!ids)
            return fail(BVClientSyncManager::StatusPersistence);
        if (!ids->empty())
            changed_ = true;
        size_t sent = 0;
        MainOrders orders;
        // Tasks: the next batch is read, and its request written, while the server stores this
        // one (its request went out ahead); a failed read fails the phase where reading it then
        // would have.
        std::optional<Outgoing> ahead;
        bool readAhead = false;
        for (size_t start = 0; start < ids->size(); start += kBatch) {
            const std::optional<Outgoing> loaded
                = readAhead ? std::move(ahead) : readOutgoing(*ids, start);
            readAhead = false;
            if (!loaded)
                return fail(BVClientSyncManager::StatusPersistence);
            const List& objects = loaded->objects;
            const List& copies = loaded->copies;
            if (objects.empty())
                continue;
            // The batch's order rows, worked out before its master ids are in (see newTaskOrder).
            std::optional<BVNewTaskOrder> order;
            if constexpr (isTask) {
                client_.sendClientInsertedTasksAhead(copies);
                if (!commitGroupWhenFull())
                    return false;
                const List* next = nullptr;
                if (start + kBatch < ids->size()) {
                    ahead = readOutgoing(*ids, start + kBatch);
                    readAhead = true;
                    if (ahead && !ahead->copies.empty()) {
                        client_.prepareClientInsertedTasks(ahead->copies);
                        next = &ahead->copies;
                    }
                }
                // While the server stores the batch, its order rows are made with this run's
                // transaction open, so that the thread reading the insert's reply can send the
                // order call at once. They hold while the transaction does: when it is committed
                // before the reply (awaitReplyAhead), they stand only if they went out already,
                // else they are made again once the ids are in.
                if (!beginBatch())
                    return false;
                order = newTaskOrder(objects, orders);
                if (order)
                    client_.sendClientSequenceForTaskIdsOnReply(copies, *order, next);
                bool orderHolds = true;
                if (!awaitReplyAhead(&orderHolds))
                    return false;
                if (!orderHolds)
                    order.reset();
            }
            const auto masterIds = (client_.*T::clientInserted())(copies);
            if (!masterIds)
                return failServer(clientInsertFailure());
            // An answer short of ids, or with a 0 for an object the server could not store, would
            // leave objects that no later run sends: the phase fails and the next run retries.
            if (!BVNewTaskOrder::answersEach(*masterIds, objects.size()))
                return failServer(clientInsertFailure());
            EXResultSet sequence;
            const auto addSequenceRow = [&](const Entity& object) {
                if (!T::sequenceRow(object))
                    return;
                EXResultRow row(2);
                row.setObject(qint64(object.masterId()), 0);
                row.setObject(qint64(T::previousMasterId(broker_, object, orders)), 1);
                sequence.addRow(row);
            };
            if (!beginBatch())
                return false;
            if constexpr (isTask) {
                // Tasks whose places the memo answers by itself: the order call goes out before
                // the master ids are stored, with the rows it would have had after each one, so
                // the server places the batch while they are written here.
                if (!order)
                    order = newTaskOrder(objects, orders);
                else
                    orders.keepUnlessOthersWrote(broker_);
                if (order) {
                    for (size_t i = 0; i < objects.size(); ++i)
                        orders.masterIdStored(objects[i]->oid(), (*masterIds)[i]);
                    sequence = order->rows(*masterIds);
                    sendSequenceAhead(sequence, readAhead ? &ahead : nullptr);
                }
            }
            for (size_t i = 0; i < objects.size(); ++i) {
                Entity& object = *objects[i];
                object.setMasterId((*masterIds)[i]);
                if (!broker_.saveMasterId(object))
                    return failLocal();
                if constexpr (isTask)
                    orders.masterIdStored(object.oid(), object.masterId());
                touch(object);
                if (!order)
                    addSequenceRow(object);
            }
            if constexpr (isTask) {
                if (!order)
                    sendSequenceAhead(sequence, readAhead ? &ahead : nullptr);
                ++batchesInTransaction_;
                if (!awaitReplyAhead())
                    return false;
            } else if (!endBatch(false)) {
                return false;
            }
            sent += objects.size();
            if (!(client_.*T::clientSequence())(sequence))
                return fail(BVClientSyncManager::StatusNone, clientSequenceFailure());
        }
        if (!endBatches())
            return false;
        logCount("Synced %1 client-inserted %2.", sent, T::plural);
        return true;
    }

    // The order rows of a batch of new tasks made before its master ids are stored, when the
    // memo of main orders answers every place by itself (only this run may have written tasks
    // since the transaction began); nullopt otherwise, and for other kinds.
    std::optional<BVNewTaskOrder> newTaskOrder(const List& objects, MainOrders& orders)
    {
        if constexpr (isTask) {
            orders.keepUnlessOthersWrote(broker_);
            return BVNewTaskOrder::make(broker_, objects, orders);
        }
        return std::nullopt;
    }

    // A batch of new objects as stored here and the copies sent for them (with the server's
    // references); nullopt when the read fails.
    struct Outgoing {
        List objects;
        List copies;
    };
    std::optional<Outgoing> readOutgoing(const IdList& ids, size_t start)
    {
        IdList batch;
        BVClientSyncManager::fillBulkArray(batch, ids, start);
        const auto loaded = broker_.loadObjectsForDescriptor(T::descriptor(), batch);
        if (!loaded)
            return std::nullopt;
        Outgoing result;
        for (const auto& stored : *loaded) {
            auto object = std::dynamic_pointer_cast<Entity>(stored);
            if (!object)
                continue;
            auto copy = std::static_pointer_cast<Entity>(object->copy());
            T::outgoing(*copy, references_);
            result.objects.push_back(std::move(object));
            result.copies.push_back(std::move(copy));
        }
        return result;
    }

    // A batch's order call sent ahead. The next batch's insert call, read and written already,
    // goes out as soon as the order's reply answers true, from the thread that reads that
    // reply: neither the stores of this batch's ids nor this thread's wake-up come between
    // the two calls. After any other answer it never goes out.
    void sendSequenceAhead(const EXResultSet& sequence, const std::optional<Outgoing>* next)
    {
        if constexpr (isTask) {
            if (next && *next && !(*next)->copies.empty())
                client_.sendClientSequenceForTaskIdsAhead(sequence, (*next)->copies);
            else
                client_.sendClientSequenceForTaskIdsAhead(sequence);
        }
    }

    QString clientInsertFailure() const
    {
        if (std::is_same_v<Entity, BVProject>)
            return QStringLiteral("ERROR: Could not bulk-insert projects on server");
        if (isTask)
            return QStringLiteral("ERROR: Could not sync client-inserted tasks to server.");
        return QStringLiteral("ERROR: Could sync client-inserted categories to server.");
    }
    QString clientSequenceFailure() const
    {
        if (std::is_same_v<Entity, BVProject>)
            return QStringLiteral("ERROR: Could not sync client-sequence for newly inserted "
                                  "projects");
        if (isTask)
            return QStringLiteral("ERROR: Could not sync client-sequence of tasks to server.");
        return QStringLiteral("ERROR: Could not sync category client sequence to server");
    }

    // ---- Server-inserted ----
    bool serverInserted()
    {
        IdList ids;
        if (a_.useOptimizedSyncing && a_.serverInsertedCount == 0) {
            logIndented(name("Optimizing: No server-inserted %1 to sync."));
        } else {
            const auto listed = (client_.*T::listInserted())();
            if (!listed)
                return failServer(
                    single("ERROR: Could not fetch server-inserted %1 ids from server."));
            ids = *listed;
        }
        if (!ids.empty())
            changed_ = true;
        List merged;
        size_t inserted = 0;
        NewIds pending(ids);
        std::optional<IdList> batch = pending.take(broker_, {});
        while (batch && !batch->empty()) {
            IdList previous;
            const auto objects = (client_.*T::serverInserted())(*batch, previous);
            if (!objects)
                return failServer(serverInsertFailure());
            // The server leaves out what it could not hand out: those would never come again.
            if (objects->size() != batch->size() || previous.size() != batch->size())
                return failServer(serverInsertFailure());
            // The next batch is asked for now, so the server works on it while this one is
            // stored: it leaves out the master ids this batch is about to store, as it would once
            // they are. When the look-up fails it is made again after this batch, as before.
            std::optional<IdList> following;
            if constexpr (isTask) {
                IdList arriving;
                for (const auto& object : *objects)
                    arriving.push_back(object->masterId());
                following = pending.take(broker_, arriving);
                if (following && !following->empty())
                    client_.sendServerInsertedTasksWithIdsAhead(*following);
            }
            if (!beginBatch())
                return false;
            // Within a batch only this run writes; between batches someone else may have.
            if (isTask)
                placements_.keepUnlessOthersWrote(broker_);
            size_t pure = 0;
            for (size_t i = 0; i < objects->size(); ++i) {
                Entity& received = *(*objects)[i];
                T::incoming(received, references_);
                if (auto counterpart = T::counterpart(broker_, received)) {
                    const int64_t masterId = received.masterId();
                    counterpart->copySyncedValuesFromObject(received);
                    counterpart->setMasterId(masterId);
                    if (!broker_.saveObject(*counterpart))
                        return failLocal();
                    touch(*counterpart);
                    merged.push_back(std::move(counterpart));
                } else {
                    if (!T::insertAfter(broker_, received, previous[i], placements_))
                        return failLocal();
                    touch(received);
                    ++pure;
                }
            }
            if (!endBatch(client_.waitForReplyAhead(kReplyAheadWait)))
                return false;
            inserted += pure;
            if (!isTask)
                logCount("Synced %1 pure server-inserted %2.", pure, T::plural);
            batch = following ? std::move(following) : pending.take(broker_, {});
        }
        if (!batch)
            return fail(BVClientSyncManager::StatusPersistence);
        if (!endBatches())
            return false;
        if (isTask) {
            logCount("Synced %1 server-inserted %2.", inserted, T::plural);
            return true;
        }
        // What this side already had goes back with the server's ids.
        for (auto& object : merged)
            T::outgoing(*object, references_);
        for (size_t start = 0; start == 0 || start < merged.size(); start += kBatch) {
            const List batch(merged.begin() + qsizetype(start),
                             merged.begin() + qsizetype(std::min(merged.size(), start + kBatch)));
            if (!(client_.*T::clientUpdated())(batch))
                return failServer(
                    name(std::is_same_v<Entity, BVProject>
                             ? "ERROR: Could not sync client-updated %1 to server."
                             : "ERROR: Could not sync client-updated %1 with server."));
        }
        logCount("Synced %1 client-merged, server-inserted %2.", merged.size(), T::plural);
        return true;
    }

    // The server's new ids in batches of at most 100 not stored here yet: what an earlier,
    // broken-off run already brought stays.
    class NewIds {
    public:
        explicit NewIds(const IdList& ids) : ids_(ids) { }
        // The next batch, leaving out `stored` too; empty at the end; nullopt when the look-up
        // fails (nothing is taken then).
        std::optional<IdList> take(EXBroker& broker, const IdList& stored)
        {
            const std::unordered_set<int64_t> also(stored.begin(), stored.end());
            IdList batch;
            size_t next = next_;
            while (next < ids_.size() && batch.size() < kBatch) {
                const size_t count = std::min(kBatch - batch.size(), ids_.size() - next);
                const IdList chunk(ids_.begin() + qsizetype(next),
                                   ids_.begin() + qsizetype(next + count));
                const auto known = T::descriptor().storedMasterIds(broker, chunk);
                if (!known)
                    return std::nullopt;
                for (const int64_t id : chunk) {
                    if (!known->count(id) && !also.count(id))
                        batch.push_back(id);
                }
                next += count;
            }
            next_ = next;
            return batch;
        }

    private:
        const IdList& ids_;
        size_t next_ = 0;
    };

    QString serverInsertFailure() const
    {
        if (isTask)
            return QStringLiteral("ERROR: Could not sync server-inserted tasks from server.");
        return single("ERROR: Could not fetch server-inserted %1 ids from server.");
    }

    // ---- Order ----
    bool order()
    {
        report("Order");
        if constexpr (isTask) {
            if (touchedProjects_.empty())
                return true;
            const auto listed = BVProject::listNotArchivedWithBroker(broker_);
            if (!listed)
                return fail(BVClientSyncManager::StatusPersistence);
            std::vector<std::shared_ptr<BVProject>> projects;
            for (const int64_t projectId : *listed) {
                if (!touchedProjects_.count(projectId))
                    continue;
                if (auto project = BVProject::loadProject(broker_, projectId))
                    projects.push_back(std::move(project));
            }
            for (size_t p = 0; p < projects.size(); ++p) {
                const auto& project = projects[p];
                const int64_t projectId = project->oid();
                platform::log(QStringLiteral("INFO: Syncing order of tasks for project '%1'")
                                  .arg(project->name()));
                if (cloud_ && a_.primaryDevice) {
                    if (!broker_.beginTransaction())
                        return fail(BVClientSyncManager::StatusPersistence);
                    const auto rows
                        = BVTask::taskDescriptor().normalizeMainSequenceOfMasterIdsWithProjectId(
                            broker_, projectId);
                    if (!rows || !commit())
                        return rows ? false : failLocal();
                    IdList sequences;
                    const auto ids = cloud_->bvTasksGetSequence(&sequences, project->masterId());
                    if (!ids || ids->size() != sequences.size())
                        return failServer(QStringLiteral(
                            "ERROR: Could not get normalized task sequence from server."));
                    if (!applyToCloud(
                            *rows, *ids, sequences, &BVCloudClient::bvTasksApplySequence,
                            QStringLiteral(
                                "ERROR: Could not apply client task sequence on server.")))
                        return false;
                    continue;
                }
                const auto rows
                    = client_.syncNormalizedServerTaskSequenceForProjectWithId(project->masterId());
                if (!rows)
                    return failServer(
                        single("ERROR: Could not get normalized %1 sequence from server."));
                // The server normalises the next project while this one's order is written.
                if (p + 1 < projects.size())
                    client_.sendNormalizedServerTaskSequenceForProjectWithIdAhead(
                        projects[p + 1]->masterId());
                const auto local = BVTask::taskDescriptor().mapMasterIdsToMainSequenceWithProjectId(
                    broker_, projectId);
                if (!local || !apply(*rows, *local))
                    return false;
            }
            logIndented(QStringLiteral("Synced order of tasks."));
        } else if (cloud_ && a_.primaryDevice) {
            // The primary device's order is the account's: local positions go up.
            if (!broker_.beginTransaction())
                return fail(BVClientSyncManager::StatusPersistence);
            const auto rows = T::descriptor().normalizeSequenceWithMasterIdsWithBroker(broker_);
            if (!rows || !commit())
                return rows ? false : failLocal();
            IdList sequences;
            const auto ids = (cloud_->*T::cloudGetSequence())(&sequences);
            if (!ids || ids->size() != sequences.size())
                return failServer(
                    single("ERROR: Could not get normalized %1 sequence from server."));
            if (!applyToCloud(*rows, *ids, sequences, T::cloudApplySequence(),
                              single("ERROR: Could not apply %1 sequence on server.")))
                return false;
            logIndented(name("Synced order of %1."));
        } else {
            const auto rows = std::is_same_v<Entity, BVCategory>
                ? client_.syncNormalizedServerCategorySequence()
                : client_.syncNormalizedServerProjectSequence();
            if (!rows)
                return failServer(
                    single("ERROR: Could not get normalized %1 sequence from server."));
            const auto local = T::descriptor().mapAllMasterIdsToSequencesWithBroker(broker_);
            if (!local)
                return fail(BVClientSyncManager::StatusPersistence);
            if (!apply(*rows, *local))
                return false;
            logIndented(name("Synced order of %1."));
        }
        return true;
    }

    // Sends the local position of every object the service lists with another one.
    bool applyToCloud(const EXResultSet& local, const IdList& ids, const IdList& sequences,
                      bool (BVCloudClient::*applySequence)(const IdList&, const IdList&),
                      const QString& failure)
    {
        IdMap server;
        for (size_t i = 0; i < ids.size(); ++i)
            server.emplace(ids[i], sequences[i]);
        IdList changedIds;
        IdList changedSequences;
        for (const EXResultRow& row : local.rows()) {
            const int64_t masterId = row.objectForColumn(0).toLongLong();
            const int64_t sequence = row.objectForColumn(1).toLongLong();
            const auto found = server.find(masterId);
            if (found != server.end() && found->second != sequence) {
                changedIds.push_back(masterId);
                changedSequences.push_back(sequence);
            }
        }
        if (!changedIds.empty() && !(cloud_->*applySequence)(changedIds, changedSequences))
            return failServer(failure);
        return true;
    }

    // Writes every server position that differs from the local one.
    bool apply(const EXResultSet& rows, const IdMap& local)
    {
        // Most projects' orders already agree after a first sync: no transaction for those (an
        // empty one still takes and drops the database's locks).
        std::vector<std::pair<int64_t, int64_t>> changed;
        for (const EXResultRow& row : rows.rows()) {
            const int64_t masterId = row.objectForColumn(0).toLongLong();
            const int64_t sequence = row.objectForColumn(1).toLongLong();
            const auto found = local.find(masterId);
            if (found != local.end() && found->second != sequence)
                changed.emplace_back(masterId, sequence);
        }
        if (changed.empty())
            return true;
        if (!broker_.beginTransaction())
            return fail(BVClientSyncManager::StatusPersistence);
        if (!T::descriptor().updateSequencesForMasterIds(broker_, changed))
            return failLocal();
        return commit();
    }

    const Arguments& a_;
    BVClient& client_;
    EXBroker& broker_;
    // The cloud client, for the primary device's order; null for a peer.
    BVCloudClient* const cloud_;
    References references_;
    bool changed_ = false;
    int batchesInTransaction_ = 0;
    std::unordered_set<int64_t> touchedProjects_;
    // What placing the server's tasks one behind another learnt; used by that phase alone.
    BVTask::PlacementMemo placements_;
};

} // namespace

bool BVClientSyncManager::syncCategoriesWithClient(const MergeArguments& arguments)
{
    return Merge<BVCategory>(arguments).run();
}

bool BVClientSyncManager::syncProjectsWithClient(const MergeArguments& arguments)
{
    return Merge<BVProject>(arguments).run();
}

bool BVClientSyncManager::syncTasksWithClient(const MergeArguments& arguments)
{
    return Merge<BVTask>(arguments).run();
}
