// BVClient: the server as a client sync run sees it, whether another desktop serving the Wi-Fi
// sync protocol or the cloud service. Every operation here answers the neutral failure value.
#pragma once

#include "storage/EXResultSet.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class BVCategory;
class BVProject;
class BVNewTaskOrder;
class BVTask;
class EXRESTConnection;

// Ids are master ids (the server's ids). Sequence tables hold two-column integer rows, named with
// each operation. Lists of ids or objects sent hold at most 100 entries (deletions excepted).
// A client is used by one thread at a time.
class BVClient {
public:
    using IdList = std::vector<int64_t>;
    using Categories = std::vector<std::shared_ptr<BVCategory>>;
    using Projects = std::vector<std::shared_ptr<BVProject>>;
    using Tasks = std::vector<std::shared_ptr<BVTask>>;

    // Holds the connection for its lifetime; all requests of this client go through it.
    explicit BVClient(std::shared_ptr<EXRESTConnection> connection);
    virtual ~BVClient();
    BVClient(const BVClient&) = delete;
    BVClient& operator=(const BVClient&) = delete;

    const std::shared_ptr<EXRESTConnection>& connection() const { return connection_; }

    // beginSyncingIsPrimaryDevice with no out-value.
    bool beginSyncing();
    // True when the server began a synchronisation for this client; *primaryDevice (when not
    // null) says whether this device is the account's primary device.
    virtual bool beginSyncingIsPrimaryDevice(bool* primaryDevice);
    // Ends the server's synchronisation without keeping it.
    virtual void cancelSyncing();
    // Ends the server's synchronisation and keeps its changes.
    virtual bool commitSyncing();
    // Empties the server's repository before an upload.
    virtual bool clearRepository();

    // The new categories' master ids in their order; nullopt on failure.
    virtual std::optional<IdList> syncClientInsertedCategories(const Categories& categories);
    // Rows of (new master id, master id of the category before it).
    virtual bool syncClientSequenceForCategoryIds(const EXResultSet& rows);
    virtual std::optional<IdList> listServerInsertedCategoryIds();
    // The categories; appends to previousIds the master id before each one.
    virtual std::optional<Categories>
    syncServerInsertedCategoriesWithIds(const IdList& ids, IdList& previousIds);
    virtual bool syncClientDeletedCategoriesWithIds(const IdList& ids);
    virtual std::optional<IdList> listServerDeletedCategoryIds();
    virtual std::optional<IdList> listServerUpdatedCategoryIds();
    virtual bool syncClientUpdatedCategories(const Categories& categories);
    virtual std::optional<Categories> syncServerUpdatedCategoriesWithIds(const IdList& ids);
    // Rows of (master id, the server's renumbered sort position).
    virtual std::optional<EXResultSet> syncNormalizedServerCategorySequence();

    virtual std::optional<IdList> syncClientInsertedProjects(const Projects& projects);
    virtual bool syncClientSequenceForProjectIds(const EXResultSet& rows);
    virtual std::optional<IdList> listServerInsertedProjectIds();
    virtual std::optional<Projects>
    syncServerInsertedProjectsWithIds(const IdList& ids, IdList& previousIds);
    virtual bool syncClientDeletedProjectsWithIds(const IdList& ids);
    virtual std::optional<IdList> listServerDeletedProjectIds();
    virtual std::optional<IdList> listServerUpdatedProjectIds();
    virtual bool syncClientUpdatedProjects(const Projects& projects);
    virtual std::optional<Projects> syncServerUpdatedProjectsWithIds(const IdList& ids);
    virtual std::optional<EXResultSet> syncNormalizedServerProjectSequence();

    virtual std::optional<IdList> syncClientInsertedTasks(const Tasks& tasks);
    // May send the request of a coming syncClientInsertedTasks(tasks), with the same objects
    // unchanged until then, as sendServerInsertedTasksWithIdsAhead does. Nothing by default.
    virtual void sendClientInsertedTasksAhead(const Tasks& tasks);
    // May write the request of a coming syncClientInsertedTasks(tasks) (or of sending it ahead)
    // now, while the server works on an earlier call; the objects are kept until that call and
    // must not change before it. Nothing by default.
    virtual void prepareClientInsertedTasks(const Tasks& tasks);
    virtual bool syncClientSequenceForTaskIds(const EXResultSet& rows);
    // The same for a coming syncClientSequenceForTaskIds(rows).
    virtual void sendClientSequenceForTaskIdsAhead(const EXResultSet& rows);
    // The same, and may send the request of the coming syncClientInsertedTasks(next) as soon as
    // that reply is in and answers true, as sendClientInsertedTasksAhead(next) would then (never
    // after any other answer). By default as without `next`.
    virtual void sendClientSequenceForTaskIdsAhead(const EXResultSet& rows, const Tasks& next);
    // May send the order call of the batch `inserted`, whose insert call went out ahead, by
    // itself as soon as that call's reply gives each of them an id, with `order`'s rows for
    // those ids, and then `next`'s insert call as sendClientSequenceForTaskIdsAhead(rows, next)
    // would. A later sendClientSequenceForTaskIdsAhead and syncClientSequenceForTaskIds of those
    // rows take it. Nothing of it ever goes out after any other reply, nor once
    // stopSendingOnReply() returned or another call was made. Whether it will go out when the
    // reply allows (false by default: never).
    virtual bool sendClientSequenceForTaskIdsOnReply(const Tasks& inserted,
                                                     const BVNewTaskOrder& order,
                                                     const Tasks* next);
    // Takes back what sendClientSequenceForTaskIdsOnReply gave: whether it went out already.
    virtual bool stopSendingOnReply();
    virtual std::optional<IdList> listServerInsertedTaskIds();
    virtual std::optional<Tasks>
    syncServerInsertedTasksWithIds(const IdList& ids, IdList& previousIds);
    // May send the request of a coming syncServerInsertedTasksWithIds(ids) now, so that the
    // server works on it while the caller works on what came before; that call then takes its
    // reply. Any other call, or another request sent ahead, first waits for it and drops its
    // reply. Nothing here by default.
    virtual void sendServerInsertedTasksWithIdsAhead(const IdList& ids);
    // Whether the reply to the request sent ahead is in, waiting for it for at most `limit`:
    // taking it then waits for no network. False by default and when nothing was sent ahead.
    virtual bool waitForReplyAhead(std::chrono::milliseconds limit);
    virtual bool syncClientDeletedTasksWithIds(const IdList& ids);
    virtual std::optional<IdList> listServerDeletedTaskIds();
    virtual std::optional<IdList> listServerUpdatedTaskIds();
    virtual bool syncClientUpdatedTasks(const Tasks& tasks);
    virtual std::optional<Tasks> syncServerUpdatedTasksWithIds(const IdList& ids);
    // Rows of (master id, sort position) of the tasks of the project with that master id.
    virtual std::optional<EXResultSet>
    syncNormalizedServerTaskSequenceForProjectWithId(int64_t projectId);
    // The same for a coming syncNormalizedServerTaskSequenceForProjectWithId(projectId).
    virtual void sendNormalizedServerTaskSequenceForProjectWithIdAhead(int64_t projectId);

private:
    std::shared_ptr<EXRESTConnection> connection_;
};
