// BVClient: the neutral answers of a server that supports nothing.
#include "syncclient/BVClient.h"

#include "model/BVCategory.h"
#include "model/BVProject.h"
#include "model/BVTask.h"
#include "syncclient/EXRESTConnection.h"

// Supplies a fallback body for each virtual operation, so a derived client overrides just the
// calls its server supports. The fallbacks ignore their arguments and send nothing over the
// connection: calls with a result report failure, and the ahead-of-time calls do nothing. Two
// methods forward instead, beginSyncing() and the two-argument
// sendClientSequenceForTaskIdsAhead(), and both reach the derived class through virtual dispatch.
BVClient::BVClient(std::shared_ptr<EXRESTConnection> connection)
    : connection_(std::move(connection))
{
}

// The connection is shared, so this releases only the client's own reference to it.
BVClient::~BVClient() = default;

bool BVClient::beginSyncing()
{
    // Overrides receive a null pointer on this path and must check it before writing the
    // out-value.
    return beginSyncingIsPrimaryDevice(nullptr);
}

bool BVClient::beginSyncingIsPrimaryDevice(bool*)
{
    // The out-value stays unwritten, so a caller must not read it after false.
    return false;
}
void BVClient::cancelSyncing()
{
}
bool BVClient::commitSyncing()
{
    return false;
}
bool BVClient::clearRepository()
{
    return false;
}

std::optional<BVClient::IdList> BVClient::syncClientInsertedCategories(const Categories&)
{
    // nullopt means the call failed, while an engaged but empty list would mean it succeeded with
    // no ids.
    return std::nullopt;
}
bool BVClient::syncClientSequenceForCategoryIds(const EXResultSet&)
{
    return false;
}
std::optional<BVClient::IdList> BVClient::listServerInsertedCategoryIds()
{
    return std::nullopt;
}
std::optional<BVClient::Categories>
BVClient::syncServerInsertedCategoriesWithIds(const IdList&, IdList&)
{
    // Nothing is appended to previousIds, so it keeps whatever the caller had in it.
    return std::nullopt;
}
bool BVClient::syncClientDeletedCategoriesWithIds(const IdList&)
{
    return false;
}
std::optional<BVClient::IdList> BVClient::listServerDeletedCategoryIds()
{
    return std::nullopt;
}
std::optional<BVClient::IdList> BVClient::listServerUpdatedCategoryIds()
{
    return std::nullopt;
}
bool BVClient::syncClientUpdatedCategories(const Categories&)
{
    return false;
}
std::optional<BVClient::Categories> BVClient::syncServerUpdatedCategoriesWithIds(const IdList&)
{
    return std::nullopt;
}
std::optional<EXResultSet> BVClient::syncNormalizedServerCategorySequence()
{
    return std::nullopt;
}

std::optional<BVClient::IdList> BVClient::syncClientInsertedProjects(const Projects&)
{
    return std::nullopt;
}
bool BVClient::syncClientSequenceForProjectIds(const EXResultSet&)
{
    return false;
}
std::optional<BVClient::IdList> BVClient::listServerInsertedProjectIds()
{
    return std::nullopt;
}
std::optional<BVClient::Projects>
BVClient::syncServerInsertedProjectsWithIds(const IdList&, IdList&)
{
    return std::nullopt;
}
bool BVClient::syncClientDeletedProjectsWithIds(const IdList&)
{
    // An empty id list gets false as well.
    return false;
}
std::optional<BVClient::IdList> BVClient::listServerDeletedProjectIds()
{
    return std::nullopt;
}
std::optional<BVClient::IdList> BVClient::listServerUpdatedProjectIds()
{
    return std::nullopt;
}
bool BVClient::syncClientUpdatedProjects(const Projects&)
{
    return false;
}
std::optional<BVClient::Projects> BVClient::syncServerUpdatedProjectsWithIds(const IdList&)
{
    return std::nullopt;
}
std::optional<EXResultSet> BVClient::syncNormalizedServerProjectSequence()
{
    return std::nullopt;
}

std::optional<BVClient::IdList> BVClient::syncClientInsertedTasks(const Tasks&)
{
    return std::nullopt;
}
bool BVClient::syncClientSequenceForTaskIds(const EXResultSet&)
{
    return false;
}
std::optional<BVClient::IdList> BVClient::listServerInsertedTaskIds()
{
    return std::nullopt;
}
std::optional<BVClient::Tasks> BVClient::syncServerInsertedTasksWithIds(const IdList&, IdList&)
{
    return std::nullopt;
}
// Ignoring the hint loses no data, because the later syncClientInsertedTasks() call is still the
// one that yields the ids.
void BVClient::sendClientInsertedTasksAhead(const Tasks&) { }
void BVClient::prepareClientInsertedTasks(const Tasks&) { }
void BVClient::sendServerInsertedTasksWithIdsAhead(const IdList&) { }
// Returns at once without using up the limit, so a loop that repeats until true would never end
// here.
bool BVClient::waitForReplyAhead(std::chrono::milliseconds) { return false; }
void BVClient::sendClientSequenceForTaskIdsAhead(const EXResultSet&) { }
void BVClient::sendClientSequenceForTaskIdsAhead(const EXResultSet& rows, const Tasks&)
{
    // Drops the second batch, whose insert then waits for its own call. A subclass that overrides
    // only the one-argument form still gets the rows through here.
    sendClientSequenceForTaskIdsAhead(rows);
}
bool BVClient::sendClientSequenceForTaskIdsOnReply(const Tasks&, const BVNewTaskOrder&,
                                                   const Tasks*)
{
    // With false, the caller has to send the order rows itself once the ids are known.
    return false;
}
// False fits the refusal above: nothing was armed, so nothing can have gone out.
bool BVClient::stopSendingOnReply() { return false; }
void BVClient::sendNormalizedServerTaskSequenceForProjectWithIdAhead(int64_t) { }
bool BVClient::syncClientDeletedTasksWithIds(const IdList&)
{
    return false;
}
std::optional<BVClient::IdList> BVClient::listServerDeletedTaskIds()
{
    return std::nullopt;
}
std::optional<BVClient::IdList> BVClient::listServerUpdatedTaskIds()
{
    return std::nullopt;
}
bool BVClient::syncClientUpdatedTasks(const Tasks&)
{
    return false;
}
std::optional<BVClient::Tasks> BVClient::syncServerUpdatedTasksWithIds(const IdList&)
{
    return std::nullopt;
}
std::optional<EXResultSet> BVClient::syncNormalizedServerTaskSequenceForProjectWithId(int64_t)
{
    // An empty table here would look like a project without tasks.
    return std::nullopt;
}
