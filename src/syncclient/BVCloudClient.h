// BVCloudClient: the client of the cloud service's signed REST API: one operation per API
// method (accounts, devices, synchronisations, and the entity calls of categories, projects and
// tasks), the legacy "tl." calls, and the cloud side of the sync client interface.
#pragma once

#include "syncclient/BVClient.h"
#include "syncclient/BVCloudAdaptor.h"
#include "syncclient/BVCloudDevice.h"
#include "syncclient/BVCloudEnvelope.h"
#include "syncclient/BVCloudReply.h"

#include "model/BVCategory.h"
#include "model/BVProject.h"
#include "model/BVTask.h"
#include "rest/EXRESTRequest.h"
#include "rest/EXRESTResponse.h"
#include "storage/EXResultSet.h"
#include "values/BVError.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class EXRESTConnection;

// Every call blocks the calling thread for its HTTP exchange; one thread at a time. Calls answer
// false, null or none on any failure (no reply, a reply that is no XML, a reply not "ok", a
// missing result); only the account creation and the start of a synchronisation say why.
class BVCloudClient : public BVClient {
public:
    // Over a connection its creator made secure with the service path "api".
    explicit BVCloudClient(std::shared_ptr<EXRESTConnection> connection);
    // A client over a new connection to the service's location (BVCloudServiceLocation); null
    // when the location is refused.
    static std::shared_ptr<BVCloudClient> createForService();

    BVCloudAdaptor& adaptor() { return adaptor_; }
    // Null until an authentication or a token check sets it.
    const QString& token() const { return token_; }
    // The user name a token check learned; null before.
    const QString& login() const { return login_; }
    // Set at sign-on.
    const QString& deviceName() const { return deviceName_; }
    int32_t deviceType() const { return deviceType_; }

    // Changes since this device's last synchronisation, from the last successful start of a
    // synchronisation; -1 before one and for any count its reply left out.
    int64_t categoriesInsertedSinceLastSynchronization() const;
    int64_t categoriesUpdatedSinceLastSynchronization() const;
    int64_t categoriesDeletedSinceLastSynchronization() const;
    int64_t projectsInsertedSinceLastSynchronization() const;
    int64_t projectsUpdatedSinceLastSynchronization() const;
    int64_t projectsDeletedSinceLastSynchronization() const;
    int64_t tasksInsertedSinceLastSynchronization() const;
    int64_t tasksUpdatedSinceLastSynchronization() const;
    int64_t tasksDeletedSinceLastSynchronization() const;

    // ---- Envelope ------------------------------------------------------------------------
    // "method", "api_key" and, with a token, "auth_token".
    EXRESTRequest bvCreateRequestForMethod(const QString& method) const;
    // Signs with SHA-1 and sends as a form POST; null when no reply came.
    std::unique_ptr<EXRESTResponse> bvSignRequestAndWaitForResponse(EXRESTRequest& request);
    static bool bvResponseIsValidAndOk(const EXRESTNode* root, int64_t* errorCode = nullptr)
    {
        return BVCloudEnvelope::responseIsValidAndOk(root, errorCode);
    }
    static QString stringFromSynchronizationState(int64_t state)
    {
        return BVCloudEnvelope::stringFromSynchronizationState(state);
    }
    static QString stringFromMode(int64_t mode) { return BVCloudEnvelope::stringFromMode(mode); }

    // ---- Accounts and devices ----------------------------------------------------------------
    // The token, which the client then holds; null on failure (the held token stays).
    QString bvUsersAuthenticate(const QString& login, const QString& password);
    // Whether the service accepts the token; a reply with "auth" makes it the held token, and
    // one with "user" sets the login.
    bool bvUsersCheckToken(const QString& token);
    // The new account's token (not held); null on failure, with *error (when given) saying why.
    QString bvUsersCreateUser(const QString& login, const QString& password,
                              const QString& confirmPassword, const QString& email, BVError* error);
    // "1.0" for the protocol this client speaks; null on failure.
    QString bvReflectionProtocolInfo();
    std::optional<std::vector<BVCloudDevice>> bvDevicesList();
    std::optional<BVCloudDevice> bvDevicesShow(const QString& deviceName);
    bool bvDevicesUpdate(int64_t deviceId, bool setPrimary);
    bool bvDevicesDestroy(int64_t deviceId);
    // Starts a synchronisation for the device; on success *isPrimaryDevice (when given) and the
    // nine counts are read from the reply. On failure *error (when given) says why: 5 when one
    // is already in progress, 6 when the device has no name, else the unknown error.
    bool bvSynchronizationsCreate(const QString& deviceName, int32_t deviceType,
                                  bool* isPrimaryDevice, BVError* error);
    // State 0 to 2 ("started", "finished", "canceled"); another state sends none.
    bool bvSynchronizationsUpdate(const QString& deviceName, int64_t state);
    bool bvSynchronizationsDestroy(const QString& deviceName);
    bool bvUsersDeleteAllResources();

    // ---- Entities: the service's ids of new objects in order, lists by mode 0 to 4, objects by
    // id (with, when `previousIds` is given, the id before each in the service's order), and the
    // service's order as ids and sequence numbers. -------------------------------------------
    std::optional<IdList> bvCategoriesInsert(const Categories& categories);
    bool bvCategoriesAdjustSequenceForIds(const IdList& ids, const IdList& previousIds);
    bool bvCategoriesUpdate(const Categories& categories);
    bool bvCategoriesDestroyWithIds(const IdList& ids);
    std::optional<IdList> bvCategoriesListIdsWithMode(int64_t mode);
    // *previousIds is emptied first; a reply without "previous_ids" answers none.
    std::optional<Categories> bvCategoriesListWithIds(const IdList& ids, IdList* previousIds);
    // The ids in order; *sequences (when given) is emptied and filled with their numbers.
    std::optional<IdList> bvCategoriesGetSequence(IdList* sequences);
    bool bvCategoriesApplySequence(const IdList& ids, const IdList& sequences);
    bool bvCategoriesNormalizeSequence();

    std::optional<IdList> bvProjectsInsert(const Projects& projects);
    bool bvProjectsAdjustSequenceForIds(const IdList& ids, const IdList& previousIds);
    bool bvProjectsUpdate(const Projects& projects);
    bool bvProjectsDestroyWithIds(const IdList& ids);
    std::optional<IdList> bvProjectsListIdsWithMode(int64_t mode);
    std::optional<Projects> bvProjectsListWithIds(const IdList& ids, IdList* previousIds);
    std::optional<IdList> bvProjectsGetSequence(IdList* sequences);
    bool bvProjectsApplySequence(const IdList& ids, const IdList& sequences);
    bool bvProjectsNormalizeSequence();

    std::optional<IdList> bvTasksInsert(const Tasks& tasks);
    bool bvTasksAdjustSequenceForIds(const IdList& ids, const IdList& previousIds);
    bool bvTasksUpdate(const Tasks& tasks);
    bool bvTasksDestroyWithIds(const IdList& ids);
    std::optional<IdList> bvTasksListIdsWithMode(int64_t mode)
    {
        return bvTasksListIdsWithMode(mode, 0);
    }
    // "project_id" only for a project above 0.
    std::optional<IdList> bvTasksListIdsWithMode(int64_t mode, int64_t projectId);
    std::optional<Tasks> bvTasksListWithIds(const IdList& ids, IdList* previousIds);
    // "project_id" always, also 0.
    std::optional<IdList> bvTasksGetSequence(IdList* sequences, int64_t projectId);
    bool bvTasksApplySequence(const IdList& ids, const IdList& sequences);
    bool bvTasksNormalizeSequenceWithProjectId(int64_t projectId);

    // ---- The sync client interface ---------------------------------------------------------
    // Keeps the device's name and type, then checks the token.
    bool
    signOnTrustedClientNamed(const QString& deviceName, const QString& token, int32_t deviceType);
    bool beginSyncingIsPrimaryDevice(bool* primaryDevice) override;
    // Starts a synchronisation for the device named at sign-on (see bvSynchronizationsCreate).
    bool beginSyncingIsPrimaryDevice(bool* primaryDevice, BVError* error);
    void cancelSyncing() override;
    bool commitSyncing() override;
    // Removes the device's synchronisation on the service.
    bool clearSyncing();
    bool clearRepository() override;

    std::optional<IdList> syncClientInsertedCategories(const Categories& categories) override;
    bool syncClientSequenceForCategoryIds(const EXResultSet& rows) override;
    std::optional<IdList> listServerInsertedCategoryIds() override;
    std::optional<Categories>
    syncServerInsertedCategoriesWithIds(const IdList& ids, IdList& previousIds) override;
    bool syncClientDeletedCategoriesWithIds(const IdList& ids) override;
    std::optional<IdList> listServerDeletedCategoryIds() override;
    std::optional<IdList> listServerUpdatedCategoryIds() override;
    bool syncClientUpdatedCategories(const Categories& categories) override;
    std::optional<Categories> syncServerUpdatedCategoriesWithIds(const IdList& ids) override;
    std::optional<EXResultSet> syncNormalizedServerCategorySequence() override;

    std::optional<IdList> syncClientInsertedProjects(const Projects& projects) override;
    bool syncClientSequenceForProjectIds(const EXResultSet& rows) override;
    std::optional<IdList> listServerInsertedProjectIds() override;
    std::optional<Projects>
    syncServerInsertedProjectsWithIds(const IdList& ids, IdList& previousIds) override;
    bool syncClientDeletedProjectsWithIds(const IdList& ids) override;
    std::optional<IdList> listServerDeletedProjectIds() override;
    std::optional<IdList> listServerUpdatedProjectIds() override;
    bool syncClientUpdatedProjects(const Projects& projects) override;
    std::optional<Projects> syncServerUpdatedProjectsWithIds(const IdList& ids) override;
    std::optional<EXResultSet> syncNormalizedServerProjectSequence() override;

    std::optional<IdList> syncClientInsertedTasks(const Tasks& tasks) override;
    bool syncClientSequenceForTaskIds(const EXResultSet& rows) override;
    std::optional<IdList> listServerInsertedTaskIds() override;
    std::optional<Tasks>
    syncServerInsertedTasksWithIds(const IdList& ids, IdList& previousIds) override;
    bool syncClientDeletedTasksWithIds(const IdList& ids) override;
    std::optional<IdList> listServerDeletedTaskIds() override;
    std::optional<IdList> listServerUpdatedTaskIds() override;
    bool syncClientUpdatedTasks(const Tasks& tasks) override;
    std::optional<Tasks> syncServerUpdatedTasksWithIds(const IdList& ids) override;
    std::optional<EXResultSet>
    syncNormalizedServerTaskSequenceForProjectWithId(int64_t projectId) override;

    // ---- Legacy calls, signed with MD5 -----------------------------------------------------
    EXRESTRequest tlCreateRequestForMethod(const QString& method) const;
    std::unique_ptr<EXRESTResponse> tlSignRequestAndWaitForResponse(EXRESTRequest& request);
    static bool tlResponseIsValidAndOk(const EXRESTNode* root)
    {
        return BVCloudEnvelope::responseIsValidAndOk(root);
    }
    void tlTestEcho();
    QString tlUserIdentify(const QString& login, const QString& password);
    bool tlAuthCheckToken(const QString& token);

    // Walks through the API with the test account below, logging each step that succeeds;
    // true when every step did.
    static bool cloudTest();
    static QString cloudTestLogin() { return QStringLiteral("cloudtest"); }
    static QString cloudTestPassword() { return QStringLiteral("cloudtest-secret"); }
    static QString cloudTestDeviceName() { return QStringLiteral("TestDevice"); }

    // The names of one kind's calls and elements (categories, projects, tasks).
    struct Entity;

private:
    bool cloudTestCategories();
    bool cloudTestProjects();
    bool cloudTestTasks();
    // Signs, sends and parses; null when no reply came or it is no XML.
    std::unique_ptr<EXRESTNode> call(EXRESTRequest& request, BVCloudEnvelope::Digest digest);
    // The reply's root when the reply came, parsed and is ok; null otherwise.
    std::unique_ptr<EXRESTNode> okRoot(EXRESTRequest& request);
    bool okCall(const QString& method);
    std::unique_ptr<EXRESTNode> entityRequest(const Entity& entity, const QString& verb,
                                              const std::function<void(EXRESTRequest&)>& arguments);
    template<typename T>
    std::optional<IdList>
    insert(const Entity& entity, const std::vector<std::shared_ptr<T>>& objects);
    template<typename T>
    bool update(const Entity& entity, const std::vector<std::shared_ptr<T>>& objects);
    template<typename T>
    std::optional<std::vector<std::shared_ptr<T>>>
    list(const Entity& entity, const IdList& ids, IdList* previousIds);
    bool adjustSequence(const Entity& entity, const IdList& ids, const IdList& previousIds);
    bool destroy(const Entity& entity, const IdList& ids);
    std::optional<IdList>
    listIds(const Entity& entity, int64_t mode, std::optional<int64_t> projectId);
    std::optional<IdList>
    getSequence(const Entity& entity, IdList* sequences, std::optional<int64_t> projectId);
    bool applySequence(const Entity& entity, const IdList& ids, const IdList& sequences);
    bool normalizeSequence(const Entity& entity, std::optional<int64_t> projectId);

    BVCloudAdaptor adaptor_;
    QString token_;
    QString login_;
    QString deviceName_;
    int32_t deviceType_ = 0;
    BVCloudReply::Counts counts_;
};
