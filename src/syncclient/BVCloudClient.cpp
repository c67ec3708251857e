// BVCloudClient: the envelope, the account, device and synchronisation calls, and the entity
// calls of the three kinds.
#include "syncclient/BVCloudClient.h"

#include "syncclient/BVCloudServiceLocation.h"
#include "syncclient/EXRESTConnection.h"

#include "core/Log.h"
#include "rest/EXRESTContent.h"
#include "values/EXCalendar.h"

#include <QDateTime>

// Complete only in this source file; the header just declares it. It is public there because the
// constants below, which lie outside the class, have to name the type. The list name serves twice:
// it is put into the method name and it names the element that wraps the objects sent or read.
struct BVCloudClient::Entity {
    QString list; // "categories", the name in the method and of the list element
    QString item; // "category"
};

namespace {

const BVCloudClient::Entity kCategories {QStringLiteral("categories"), QStringLiteral("category")};
const BVCloudClient::Entity kProjects {QStringLiteral("projects"), QStringLiteral("project")};
const BVCloudClient::Entity kTasks {QStringLiteral("tasks"), QStringLiteral("task")};

// "<name><id>1</id>...</name>": the integer lists of "data".
void appendIdList(EXRESTContent& content, const QString& name, const std::vector<int64_t>& ids,
                  const QString& item = QStringLiteral("id"))
{
    // The item name defaults to "id"; applySequence passes "sq" to write sequence numbers in the
    // same form.
    content.appendArrayElementIntegerValues(name, ids, item);
}

} // namespace

// Fills the counts with -1 because 0 is a real answer (nothing changed), so a caller can tell "not
// known yet" from "no changes".
BVCloudClient::BVCloudClient(std::shared_ptr<EXRESTConnection> connection)
    : BVClient(std::move(connection))
{
    counts_.fill(-1);
}

// Answers null before any connection is made when there is no usable location, so callers must
// check the result. The constructor expects a secure connection that already has its service path,
// so both are settled here before the connection is moved into the client.
std::shared_ptr<BVCloudClient> BVCloudClient::createForService()
{
    const auto location = BVCloudServiceLocation::current();
    if (!location)
        return nullptr;
    auto connection = std::make_shared<EXRESTConnection>(location->host(), location->port(), true);
    connection->setServicePath(BVCloudServiceLocation::servicePath());
    return std::make_shared<BVCloudClient>(std::move(connection));
}

// This getter and the eight after it read one slot each of the counts stored by the last
// successful bvSynchronizationsCreate. They send nothing, so the numbers do not follow changes
// made on the service since then.
int64_t BVCloudClient::categoriesInsertedSinceLastSynchronization() const
{
    return counts_[BVCloudReply::CategoriesInserted];
}
int64_t BVCloudClient::categoriesUpdatedSinceLastSynchronization() const
{
    return counts_[BVCloudReply::CategoriesUpdated];
}
int64_t BVCloudClient::categoriesDeletedSinceLastSynchronization() const
{
    return counts_[BVCloudReply::CategoriesDeleted];
}
int64_t BVCloudClient::projectsInsertedSinceLastSynchronization() const
{
    return counts_[BVCloudReply::ProjectsInserted];
}
int64_t BVCloudClient::projectsUpdatedSinceLastSynchronization() const
{
    return counts_[BVCloudReply::ProjectsUpdated];
}
int64_t BVCloudClient::projectsDeletedSinceLastSynchronization() const
{
    return counts_[BVCloudReply::ProjectsDeleted];
}
int64_t BVCloudClient::tasksInsertedSinceLastSynchronization() const
{
    return counts_[BVCloudReply::TasksInserted];
}
int64_t BVCloudClient::tasksUpdatedSinceLastSynchronization() const
{
    return counts_[BVCloudReply::TasksUpdated];
}
int64_t BVCloudClient::tasksDeletedSinceLastSynchronization() const
{
    return counts_[BVCloudReply::TasksDeleted];
}

// ---- Envelope ------------------------------------------------------------------------------

EXRESTRequest BVCloudClient::bvCreateRequestForMethod(const QString& method) const
{
    // The token is taken at this moment. A request created before a sign-on does not pick up the
    // token that the sign-on stores.
    return BVCloudEnvelope::createRequest(method, token_);
}

std::unique_ptr<EXRESTResponse>
BVCloudClient::bvSignRequestAndWaitForResponse(EXRESTRequest& request)
{
    // Signing comes last: the callers have added all their arguments by now, and an argument added
    // afterwards would not be part of what was signed.
    BVCloudEnvelope::sign(request, BVCloudEnvelope::Digest::SHA1);
    return connection()->waitForResponseToRequest(request, true);
}

// The one place where a request becomes a parsed reply. The digest picks the signing routine,
// SHA-1 for the "bv." calls and MD5 for the legacy ones. A missing response is caught here, before
// parsing; the status of the reply is not judged, which is left to okRoot or to callers that need
// the error code.
std::unique_ptr<EXRESTNode>
BVCloudClient::call(EXRESTRequest& request, BVCloudEnvelope::Digest digest)
{
    const auto response = digest == BVCloudEnvelope::Digest::MD5
        ? tlSignRequestAndWaitForResponse(request)
        : bvSignRequestAndWaitForResponse(request);
    return response ? response->parseData() : nullptr;
}

std::unique_ptr<EXRESTNode> BVCloudClient::okRoot(EXRESTRequest& request)
{
    auto root = call(request, BVCloudEnvelope::Digest::SHA1);
    // The condition is evaluated before the move, so the check still sees the tree. A reply that
    // is not ok is dropped here together with its error code; calls that must explain a failure
    // therefore use call and do the check themselves.
    return bvResponseIsValidAndOk(root.get()) ? std::move(root) : nullptr;
}

// For methods that need no arguments beyond the envelope and whose reply matters only as success
// or failure.
bool BVCloudClient::okCall(const QString& method)
{
    EXRESTRequest request = bvCreateRequestForMethod(method);
    return okRoot(request) != nullptr;
}

// ---- Accounts and devices ------------------------------------------------------------------

QString BVCloudClient::bvUsersAuthenticate(const QString& login, const QString& password)
{
    EXRESTRequest request = bvCreateRequestForMethod(QStringLiteral("bv.users.authenticate"));
    request.addArgumentStringValue(QStringLiteral("login"), login);
    request.addArgumentStringValue(QStringLiteral("password"), password);
    // The temporary root lives until the end of this full statement, long enough for the token to
    // be read from it. Keeping the raw pointer for a later line would leave it dangling.
    const QString token = BVCloudReply::token(okRoot(request).get());
    // Tests for null, not for empty: null is the sign of failure, and the token held so far must
    // survive a failed attempt.
    if (!token.isNull())
        token_ = token;
    return token;
}

// Uses call instead of okRoot because the reply's parts are used before its status is judged. The
// token and the login can therefore change even when the result is false, for instance when the
// reply has "auth" but no "user". Callers should take the result, not a held token, as the answer.
bool BVCloudClient::bvUsersCheckToken(const QString& token)
{
    EXRESTRequest request = bvCreateRequestForMethod(QStringLiteral("bv.users.check_token"));
    request.addArgumentStringValue(QStringLiteral("auth_token"), token);
    const auto root = call(request, BVCloudEnvelope::Digest::SHA1);
    const BVCloudReply::TokenCheck check = BVCloudReply::tokenCheck(root.get());
    if (check.hasAuth)
        token_ = token;
    if (!check.hasUser)
        return false;
    login_ = check.login;
    return bvResponseIsValidAndOk(root.get());
}

QString BVCloudClient::bvUsersCreateUser(const QString& login, const QString& password,
                                         const QString& confirmPassword, const QString& email,
                                         BVError* error)
{
    // The token in the reply is returned but not stored, so the client goes on with the token it
    // held before; using the new account takes a separate authentication or token check.
    EXRESTRequest request = bvCreateRequestForMethod(QStringLiteral("bv.users.create"));
    request.addArgumentStringValue(QStringLiteral("user_name"), login);
    request.addArgumentStringValue(QStringLiteral("password"), password);
    request.addArgumentStringValue(QStringLiteral("password_confirmation"), confirmPassword);
    request.addArgumentStringValue(QStringLiteral("email"), email);
    const auto root = call(request, BVCloudEnvelope::Digest::SHA1);
    // Starts at 0 so that createUserError gets a defined value even when the check stores no code,
    // as may happen without a usable reply.
    int64_t code = 0;
    const QString token
        = bvResponseIsValidAndOk(root.get(), &code) ? BVCloudReply::token(root.get()) : QString();
    // Every failure is explained, also a reply that is ok but carries no token.
    if (token.isNull() && error)
        *error = BVCloudEnvelope::createUserError(code);
    return token;
}

QString BVCloudClient::bvReflectionProtocolInfo()
{
    EXRESTRequest request = bvCreateRequestForMethod(QStringLiteral("bv.reflection.protocol_info"));
    return BVCloudReply::version(okRoot(request).get());
}

std::optional<std::vector<BVCloudDevice>> BVCloudClient::bvDevicesList()
{
    EXRESTRequest request = bvCreateRequestForMethod(QStringLiteral("bv.devices.list"));
    // The adaptor goes along so that the device fields can be found under the service's element
    // names.
    return BVCloudReply::devices(okRoot(request).get(), adaptor_);
}

std::optional<BVCloudDevice> BVCloudClient::bvDevicesShow(const QString& deviceName)
{
    EXRESTRequest request = bvCreateRequestForMethod(QStringLiteral("bv.devices.show"));
    request.addArgumentStringValue(QStringLiteral("name"), deviceName);
    return BVCloudReply::device(okRoot(request).get(), adaptor_);
}

bool BVCloudClient::bvDevicesUpdate(int64_t deviceId, bool setPrimary)
{
    EXRESTRequest request = bvCreateRequestForMethod(QStringLiteral("bv.devices.update"));
    request.addArgumentIntegerValue(QStringLiteral("id"), deviceId);
    // The flag travels as the integer 1 or 0, not as a word.
    request.addArgumentIntegerValue(QStringLiteral("is_primary"), setPrimary ? 1 : 0);
    return okRoot(request) != nullptr;
}

bool BVCloudClient::bvDevicesDestroy(int64_t deviceId)
{
    EXRESTRequest request = bvCreateRequestForMethod(QStringLiteral("bv.devices.destroy"));
    request.addArgumentIntegerValue(QStringLiteral("id"), deviceId);
    return okRoot(request) != nullptr;
}

// The start has to be checked with call, since okRoot would lose the code that
// synchronizationError turns into the reported reason. On failure the method returns before
// touching *isPrimaryDevice or the counts, so both keep their earlier values and the caller must
// look at the result first.
bool BVCloudClient::bvSynchronizationsCreate(const QString& deviceName, int32_t deviceType,
                                             bool* isPrimaryDevice, BVError* error)
{
    EXRESTRequest request = bvCreateRequestForMethod(QStringLiteral("bv.synchronizations.create"));
    request.addArgumentStringValue(QStringLiteral("device_name"), deviceName);
    request.addArgumentIntegerValue(QStringLiteral("device_type"), deviceType);
    // The client's own clock at the time of the call, as the argument's name tells the service.
    request.addArgumentDateValue(QStringLiteral("started_at_client_time"),
                                 EXCalendar::now());
    const auto root = call(request, BVCloudEnvelope::Digest::SHA1);
    int64_t code = 0;
    if (!bvResponseIsValidAndOk(root.get(), &code)) {
        if (error)
            *error = BVCloudEnvelope::synchronizationError(code);
        return false;
    }
    const BVCloudReply::Synchronization synchronization = BVCloudReply::synchronization(root.get());
    if (isPrimaryDevice)
        *isPrimaryDevice = synchronization.primaryDevice;
    // All nine counts are replaced together, so numbers from two synchronisations never mix.
    counts_ = synchronization.counts;
    return true;
}

bool BVCloudClient::bvSynchronizationsUpdate(const QString& deviceName, int64_t state)
{
    EXRESTRequest request = bvCreateRequestForMethod(QStringLiteral("bv.synchronizations.update"));
    request.addArgumentStringValue(QStringLiteral("device_name"), deviceName);
    // An unknown state does not stop the call; it only leaves the argument out. State 1 sends
    // "finished", while state 7 sends the request without "state".
    const QString word = stringFromSynchronizationState(state);
    if (!word.isNull())
        request.addArgumentStringValue(QStringLiteral("state"), word);
    return okRoot(request) != nullptr;
}

bool BVCloudClient::bvSynchronizationsDestroy(const QString& deviceName)
{
    platform::log(QStringLiteral("==> REST: bv.synchronizations.destroy"));
    EXRESTRequest request = bvCreateRequestForMethod(QStringLiteral("bv.synchronizations.destroy"));
    request.addArgumentStringValue(QStringLiteral("device_name"), deviceName);
    return okRoot(request) != nullptr;
}

bool BVCloudClient::bvUsersDeleteAllResources()
{
    return okCall(QStringLiteral("bv.users.delete_all_resources"));
}

// ---- Entities ------------------------------------------------------------------------------

std::unique_ptr<EXRESTNode>
BVCloudClient::entityRequest(const Entity& entity, const QString& verb,
                             const std::function<void(EXRESTRequest&)>& arguments)
{
    // The method name is put together from the kind and the verb: kTasks with "list_ids" gives
    // "bv.tasks.list_ids". A change to an entity's list name thus changes every method name of
    // that kind.
    EXRESTRequest request
        = bvCreateRequestForMethod(QStringLiteral("bv.%1.%2").arg(entity.list, verb));
    // Calling an empty std::function would throw, so a verb without arguments may pass none.
    if (arguments)
        arguments(request);
    return okRoot(request);
}

// Writes the objects through the adaptor into one element named after the kind and sends it as
// "data". The returned ids match the objects by position, so the caller must keep its own order to
// assign them. These templates are defined in this source file, so the types they work with are
// those instantiated here.
template<typename T>
std::optional<BVCloudClient::IdList>
BVCloudClient::insert(const Entity& entity, const std::vector<std::shared_ptr<T>>& objects)
{
    EXRESTContent data;
    data.appendArrayElementObjectValues(entity.list, objects, adaptor_);
    return BVCloudReply::integerList(entityRequest(entity, QStringLiteral("insert"),
                                                   [&](EXRESTRequest& request) {
                                                       // Capturing the local data by reference is fine
                                                       // because entityRequest runs the function before it
                                                       // returns; it must not be stored for later use.
                                                       request.addArgumentContent(
                                                           QStringLiteral("data"), data);
                                                   })
                                         .get(),
                                     QStringLiteral("ids"));
}

// Sends the same form as insert, but nothing is read from the reply beyond its status, so the
// result covers the whole batch and does not tell which object failed.
template<typename T>
bool BVCloudClient::update(const Entity& entity, const std::vector<std::shared_ptr<T>>& objects)
{
    EXRESTContent data;
    data.appendArrayElementObjectValues(entity.list, objects, adaptor_);
    return entityRequest(entity, QStringLiteral("update"),
                         [&](EXRESTRequest& request) {
                             request.addArgumentContent(QStringLiteral("data"), data);
                         })
        != nullptr;
}

// Fetches objects by id. T appears only in the return type, so callers must name it, as in
// list<BVCategory>. Passing previousIds does two things: it asks the service for the order
// information and makes that information required in the reply.
template<typename T>
std::optional<std::vector<std::shared_ptr<T>>>
BVCloudClient::list(const Entity& entity, const IdList& ids, IdList* previousIds)
{
    EXRESTContent data;
    appendIdList(data, QStringLiteral("ids"), ids);
    const auto root = entityRequest(entity, QStringLiteral("list"), [&](EXRESTRequest& request) {
        request.addArgumentContent(QStringLiteral("data"), data);
        if (previousIds)
            request.addArgumentIntegerValue(QStringLiteral("include_sequence"), 1);
    });
    auto objects = BVCloudReply::objects<T>(root.get(), entity.list, adaptor_);
    if (previousIds) {
        // Emptied before the reply is examined, so a failed call cannot leave ids from an earlier
        // one in the caller's list.
        previousIds->clear();
        const auto previous = BVCloudReply::integerList(root.get(), QStringLiteral("previous_ids"));
        // Objects that were read are given up here, because a caller that asked for positions
        // could not place them without the previous ids.
        if (!previous)
            return std::nullopt;
        *previousIds = *previous;
    }
    return objects;
}

// Sends two lists inside one "sequence" element, each id paired by position with the id it
// follows. With ids 7, 8 and previous ids 3, 7, object 7 goes after 3 and object 8 after 7. The
// lengths are not compared here, so the caller has to keep them equal.
bool BVCloudClient::adjustSequence(const Entity& entity, const IdList& ids,
                                   const IdList& previousIds)
{
    EXRESTContent data;
    data.appendStartElement(QStringLiteral("sequence"));
    appendIdList(data, QStringLiteral("ids"), ids);
    appendIdList(data, QStringLiteral("previous_ids"), previousIds);
    data.appendEndElement(QStringLiteral("sequence"));
    return entityRequest(entity, QStringLiteral("adjust_sequence"),
                         [&](EXRESTRequest& request) {
                             request.addArgumentContent(QStringLiteral("data"), data);
                         })
        != nullptr;
}

// Here the id list stands directly in "data", without the "sequence" element that the ordering
// calls put around theirs.
bool BVCloudClient::destroy(const Entity& entity, const IdList& ids)
{
    EXRESTContent data;
    appendIdList(data, QStringLiteral("ids"), ids);
    return entityRequest(entity, QStringLiteral("destroy"),
                         [&](EXRESTRequest& request) {
                             request.addArgumentContent(QStringLiteral("data"), data);
                         })
        != nullptr;
}

// Both filters are optional. A mode without a word is left out and the request is still sent, and
// a project id counts only above 0, so 0 and an absent id produce the same request.
std::optional<BVCloudClient::IdList>
BVCloudClient::listIds(const Entity& entity, int64_t mode, std::optional<int64_t> projectId)
{
    const auto root
        = entityRequest(entity, QStringLiteral("list_ids"), [&](EXRESTRequest& request) {
              const QString word = stringFromMode(mode);
              if (!word.isNull())
                  request.addArgumentStringValue(QStringLiteral("mode"), word);
              if (projectId && *projectId > 0)
                  request.addArgumentIntegerValue(QStringLiteral("project_id"), *projectId);
          });
    return BVCloudReply::integerList(root.get(), QStringLiteral("ids"));
}

// Unlike listIds, a project id is sent whenever one is given, including 0; only an absent one is
// left out. Ids and sequence numbers come from the same reply and belong together by position.
std::optional<BVCloudClient::IdList> BVCloudClient::getSequence(const Entity& entity,
                                                                IdList* sequences,
                                                                std::optional<int64_t> projectId)
{
    const auto root
        = entityRequest(entity, QStringLiteral("get_sequence"), [&](EXRESTRequest& request) {
              if (projectId)
                  request.addArgumentIntegerValue(QStringLiteral("project_id"), *projectId);
          });
    auto ids = BVCloudReply::sequenceIds(root.get());
    if (sequences) {
        sequences->clear();
        const auto numbers = BVCloudReply::sequenceNumbers(root.get());
        // Once the numbers are asked for, they are required: ids without them answer none, with
        // the caller's list already emptied.
        if (!numbers)
            return std::nullopt;
        *sequences = *numbers;
    }
    return ids;
}

// Sends the order as two parallel lists. Ids 4, 9 with sequences 1, 2 become "id" items 4 and 9
// under "ids" and "sq" items 1 and 2 under "sqs", so entry n of one belongs to entry n of the
// other. Equal lengths are up to the caller.
bool BVCloudClient::applySequence(const Entity& entity, const IdList& ids, const IdList& sequences)
{
    EXRESTContent data;
    data.appendStartElement(QStringLiteral("sequence"));
    appendIdList(data, QStringLiteral("ids"), ids);
    appendIdList(data, QStringLiteral("sqs"), sequences, QStringLiteral("sq"));
    data.appendEndElement(QStringLiteral("sequence"));
    return entityRequest(entity, QStringLiteral("apply_sequence"),
                         [&](EXRESTRequest& request) {
                             request.addArgumentContent(QStringLiteral("data"), data);
                         })
        != nullptr;
}

// Reports success only; a caller that needs the resulting order has to fetch it with getSequence
// afterwards.
bool BVCloudClient::normalizeSequence(const Entity& entity, std::optional<int64_t> projectId)
{
    return entityRequest(entity, QStringLiteral("normalize_sequence"),
                         [&](EXRESTRequest& request) {
                             if (projectId)
                                 request.addArgumentIntegerValue(QStringLiteral("project_id"),
                                                                 *projectId);
                         })
        != nullptr;
}

// The operations of each kind: one line each over the shared forms above.

std::optional<BVCloudClient::IdList> BVCloudClient::bvCategoriesInsert(const Categories& objects)
{
    return insert(kCategories, objects);
}
bool BVCloudClient::bvCategoriesAdjustSequenceForIds(const IdList& ids, const IdList& previousIds)
{
    return adjustSequence(kCategories, ids, previousIds);
}
bool BVCloudClient::bvCategoriesUpdate(const Categories& objects)
{
    return update(kCategories, objects);
}
bool BVCloudClient::bvCategoriesDestroyWithIds(const IdList& ids)
{
    return destroy(kCategories, ids);
}
std::optional<BVCloudClient::IdList> BVCloudClient::bvCategoriesListIdsWithMode(int64_t mode)
{
    // Categories belong to no project, so this and the other category calls pass an absent project
    // id, which keeps "project_id" out of the request.
    return listIds(kCategories, mode, std::nullopt);
}
std::optional<BVCloudClient::Categories>
BVCloudClient::bvCategoriesListWithIds(const IdList& ids, IdList* previousIds)
{
    return list<BVCategory>(kCategories, ids, previousIds);
}
std::optional<BVCloudClient::IdList> BVCloudClient::bvCategoriesGetSequence(IdList* sequences)
{
    return getSequence(kCategories, sequences, std::nullopt);
}
bool BVCloudClient::bvCategoriesApplySequence(const IdList& ids, const IdList& sequences)
{
    return applySequence(kCategories, ids, sequences);
}
bool BVCloudClient::bvCategoriesNormalizeSequence()
{
    return normalizeSequence(kCategories, std::nullopt);
}

std::optional<BVCloudClient::IdList> BVCloudClient::bvProjectsInsert(const Projects& objects)
{
    return insert(kProjects, objects);
}
bool BVCloudClient::bvProjectsAdjustSequenceForIds(const IdList& ids, const IdList& previousIds)
{
    return adjustSequence(kProjects, ids, previousIds);
}
bool BVCloudClient::bvProjectsUpdate(const Projects& objects)
{
    return update(kProjects, objects);
}
bool BVCloudClient::bvProjectsDestroyWithIds(const IdList& ids)
{
    return destroy(kProjects, ids);
}
std::optional<BVCloudClient::IdList> BVCloudClient::bvProjectsListIdsWithMode(int64_t mode)
{
    return listIds(kProjects, mode, std::nullopt);
}
std::optional<BVCloudClient::Projects>
BVCloudClient::bvProjectsListWithIds(const IdList& ids, IdList* previousIds)
{
    // The type named here and the entity must agree: the entity decides which elements are
    // requested and looked for, the type what they are read into.
    return list<BVProject>(kProjects, ids, previousIds);
}
std::optional<BVCloudClient::IdList> BVCloudClient::bvProjectsGetSequence(IdList* sequences)
{
    return getSequence(kProjects, sequences, std::nullopt);
}
bool BVCloudClient::bvProjectsApplySequence(const IdList& ids, const IdList& sequences)
{
    return applySequence(kProjects, ids, sequences);
}
bool BVCloudClient::bvProjectsNormalizeSequence()
{
    return normalizeSequence(kProjects, std::nullopt);
}

std::optional<BVCloudClient::IdList> BVCloudClient::bvTasksInsert(const Tasks& objects)
{
    return insert(kTasks, objects);
}
bool BVCloudClient::bvTasksAdjustSequenceForIds(const IdList& ids, const IdList& previousIds)
{
    return adjustSequence(kTasks, ids, previousIds);
}
bool BVCloudClient::bvTasksUpdate(const Tasks& objects)
{
    return update(kTasks, objects);
}
bool BVCloudClient::bvTasksDestroyWithIds(const IdList& ids)
{
    return destroy(kTasks, ids);
}
std::optional<BVCloudClient::IdList>
BVCloudClient::bvTasksListIdsWithMode(int64_t mode, int64_t projectId)
{
    // The project id always arrives as a present value, so the test for above 0 in listIds is what
    // drops the 0 that the overload without a project passes.
    return listIds(kTasks, mode, projectId);
}
std::optional<BVCloudClient::Tasks>
BVCloudClient::bvTasksListWithIds(const IdList& ids, IdList* previousIds)
{
    return list<BVTask>(kTasks, ids, previousIds);
}
std::optional<BVCloudClient::IdList>
BVCloudClient::bvTasksGetSequence(IdList* sequences, int64_t projectId)
{
    // Here a 0 does reach the service, because getSequence tests only whether a value is present.
    // The same id can therefore give different requests in this call and in
    // bvTasksListIdsWithMode.
    return getSequence(kTasks, sequences, projectId);
}
bool BVCloudClient::bvTasksApplySequence(const IdList& ids, const IdList& sequences)
{
    return applySequence(kTasks, ids, sequences);
}
bool BVCloudClient::bvTasksNormalizeSequenceWithProjectId(int64_t projectId)
{
    // As with bvTasksGetSequence, "project_id" is part of every such request, 0 included.
    return normalizeSequence(kTasks, projectId);
}
