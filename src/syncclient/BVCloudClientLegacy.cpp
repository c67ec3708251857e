// BVCloudClient: the legacy "tl." calls, signed with MD5, and the self-test that walks through
// the API with the test account.
#include "syncclient/BVCloudClient.h"

#include "syncclient/EXRESTConnection.h"

#include "core/Log.h"

#include <QStringList>

namespace {

void log(const QString& line)
{
    platform::log(line);
}

// "(1, 2, 3)": how the self-test writes a list of ids.
QString idsText(const std::vector<int64_t>& ids)
{
    QStringList texts;
    for (int64_t id : ids)
        texts << QString::number(id);
    return QStringLiteral("(%1)").arg(texts.join(QStringLiteral(", ")));
}

} // namespace

// The stored token_ goes in when it isn't null, so a call made before a token was stored carries
// no auth_token. Further arguments have to be added between this call and signing, because the
// signature covers those present when it is made.
EXRESTRequest BVCloudClient::tlCreateRequestForMethod(const QString& method) const
{
    return BVCloudEnvelope::createRequest(method, token_);
}

// Signs as the last step before sending and hands back the raw response, which tlTestEcho ignores.
// The other two legacy calls go through call() instead, which gives them a root node to check.
std::unique_ptr<EXRESTResponse>
BVCloudClient::tlSignRequestAndWaitForResponse(EXRESTRequest& request)
{
    BVCloudEnvelope::sign(request, BVCloudEnvelope::Digest::MD5);
    return connection()->waitForResponseToRequest(request, true);
}

void BVCloudClient::tlTestEcho()
{
    log(QStringLiteral("[BVCloudClient tlTestEcho]"));
    EXRESTRequest request = tlCreateRequestForMethod(QStringLiteral("tl.test.echo"));
    tlSignRequestAndWaitForResponse(request);
    log(QStringLiteral("/[BVCloudClient tlTestEcho]"));
}

// The token is read only from a valid and ok reply; a null QString stands for failure. token_
// changes only on success, so a failed identify leaves the former token in use, and the closing
// log line is then missing.
QString BVCloudClient::tlUserIdentify(const QString& login, const QString& password)
{
    log(QStringLiteral("[BVCloudClient tlUserIdentify]"));
    EXRESTRequest request = tlCreateRequestForMethod(QStringLiteral("tl.user.identify"));
    request.addArgumentStringValue(QStringLiteral("login"), login);
    request.addArgumentStringValue(QStringLiteral("password"), password);
    const auto root = call(request, BVCloudEnvelope::Digest::MD5);
    const QString token
        = tlResponseIsValidAndOk(root.get()) ? BVCloudReply::token(root.get()) : QString();
    if (token.isNull())
        return QString();
    log(QStringLiteral("/[BVCloudClient tlUserIdentify]"));
    token_ = token;
    return token;
}

bool BVCloudClient::tlAuthCheckToken(const QString& token)
{
    log(QStringLiteral("[BVCloudClient tlAuthCheckToken]"));
    EXRESTRequest request = tlCreateRequestForMethod(QStringLiteral("tl.auth.checkToken"));
    request.addArgumentStringValue(QStringLiteral("auth_token"), token);
    const auto root = call(request, BVCloudEnvelope::Digest::MD5);
    log(QStringLiteral("/[BVCloudClient tlAuthCheckToken]"));
    token_ = token;
    return tlResponseIsValidAndOk(root.get());
}

// ---- Self-test -----------------------------------------------------------------------------

namespace {

// Renames the first two objects to the given names; false when there are fewer.
// Renames the first two objects (as many as there are) and keeps only those.
template<typename T>
void renameFirstTwo(std::vector<std::shared_ptr<T>>& objects, const QString& first,
                    const QString& second)
{
    // Cutting the list first means that the update call that follows gets at most two objects:
    // five become two, a single one gets only the first name, and an empty list stays empty.
    if (objects.size() > 2)
        objects.resize(2);
    if (objects.size() > 0)
        objects[0]->setName(first);
    if (objects.size() > 1)
        objects[1]->setName(second);
}

template<typename T>
void logObjects(const char* format, const std::vector<std::shared_ptr<T>>& objects)
{
    for (const auto& object : objects)
        log(QString::fromLatin1(format).arg(object->name()).arg(object->masterId()));
}

// Gets the service's order, logs its two counts and applies it again.
bool reapplySequence(
    const std::function<std::optional<BVClient::IdList>(BVClient::IdList*)>& get,
    const std::function<bool(const BVClient::IdList&, const BVClient::IdList&)>& apply)
{
    // get returns the ids and fills sequences by position, and apply takes both unchanged, so the
    // same pairs go back to the service. Passing the calls as functions lets the category, project
    // and task tests share these steps.
    BVClient::IdList sequences;
    const auto ids = get(&sequences);
    if (!ids)
        return false;
    log(QStringLiteral("   Retrieved ids, sequences: %1, %2")
            .arg(ids->size())
            .arg(sequences.size()));
    if (!apply(*ids, sequences))
        return false;
    log(QStringLiteral("   Successfully re-applied sequence"));
    return true;
}

} // namespace

// Works on a client it creates itself and ends with false at the first required step that fails.
// Authentication comes first because the token check uses the token it leaves in the client. The
// run deletes all resources of the account signed on, so it must only be used with the test login.
bool BVCloudClient::cloudTest()
{
    const std::shared_ptr<BVCloudClient> client = createForService();
    if (!client)
        return false;
    BVCloudClient& c = *client;

    if (c.bvUsersAuthenticate(cloudTestLogin(), cloudTestPassword()).isNull())
        return false;
    log(QStringLiteral("User signed on with passsword."));
    if (!c.bvUsersCheckToken(c.token()))
        return false;
    log(QStringLiteral("User authenticated via token."));

    const QString device = cloudTestDeviceName();
    // Device type 3 is the Mac code noted in BVCloudDevice; the nulls mean that neither the
    // primary flag nor an error is wanted. This synchronization is cancelled with state 2, then a
    // second one is created under the same name and finished with state 1, so both endings are
    // run.
    if (!c.bvSynchronizationsCreate(device, 3, nullptr, nullptr))
        return false;
    log(QStringLiteral("First synchronization created."));
    if (!c.bvSynchronizationsUpdate(device, 2))
        return false;
    log(QStringLiteral("Synchronization cancelled."));
    if (!c.bvSynchronizationsCreate(device, 3, nullptr, nullptr))
        return false;
    log(QStringLiteral("Second synchronization created."));
    if (!c.bvSynchronizationsUpdate(device, 1))
        return false;
    log(QStringLiteral("Synchronization finished."));

    // Only a log step: when no device is found the test goes on. The asterisk marks a primary
    // device.
    if (const auto found = c.bvDevicesShow(device))
        log(QStringLiteral("Cloud device found: %1 %2")
                .arg(found->name(), found->isPrimary() ? QStringLiteral("*") : QString()));

    if (!c.bvUsersDeleteAllResources())
        return false;
    log(QStringLiteral("Repository for user cleared."));
    // The && chain stops at the first failing part, so projects and tasks aren't tested when
    // categories fail. All three share this client and its token.
    return c.cloudTestCategories() && c.cloudTestProjects() && c.cloudTestTasks();
}

bool BVCloudClient::cloudTestCategories()
{
    // Mode 0 is "all" in BVCloudEnvelope::stringFromMode. An empty list isn't a failure; only
    // nullopt ends the test here.
    const auto ids = bvCategoriesListIdsWithMode(0);
    if (!ids)
        return false;
    log(QStringLiteral("Category IDs: %1").arg(idsText(*ids)));
    IdList previous;
    auto categories = bvCategoriesListWithIds(*ids, &previous);
    if (!categories)
        return false;
    log(QStringLiteral("Categories..."));
    logObjects("Category: %1 (id: %2)", *categories);
    renameFirstTwo(*categories, QStringLiteral("Updated Cat No. 1"),
                   QStringLiteral("Updated Cat No. 2"));
    if (!bvCategoriesUpdate(*categories))
        return false;
    log(QStringLiteral("Updated two existing categories."));
    // Gives the ids the numbers from the list size down to 1: three ids get 3, 2, 1. The test
    // number >= 1 ends the loop before the unsigned counter could wrap below 0, and with no ids it
    // doesn't run at all.
    IdList reversed;
    for (size_t number = ids->size(); number >= 1; --number)
        reversed.push_back(int64_t(number));
    // A failed reversal is only logged, as is a failed normalize below; the other failed calls in
    // this method return false.
    if (!bvCategoriesApplySequence(*ids, reversed))
        log(QStringLiteral("ERROR: Could not reverse sequence of categories"));

    Categories fresh;
    for (const char* name : {"Cloud Test Calls", "Cloud Test Errands"})
        fresh.push_back(
            BVCategory::newCategoryWithType(BVCategory::TypeUser, QString::fromLatin1(name), 0));
    const auto inserted = bvCategoriesInsert(fresh);
    if (!inserted)
        return false;
    log(QStringLiteral("Inserted category IDs: %1").arg(idsText(*inserted)));
    log(QStringLiteral("Getting category sequence..."));
    // The lambda's ids parameter hides the outer ids, so what is applied is the list just read
    // from the service, not the one fetched before the insert.
    if (!reapplySequence([&](IdList* sequences) { return bvCategoriesGetSequence(sequences); },
                         [&](const IdList& ids, const IdList& sequences) {
                             return bvCategoriesApplySequence(ids, sequences);
                         }))
        return false;
    const auto listed = bvCategoriesListWithIds(*inserted, &previous);
    if (!listed)
        return false;
    log(QStringLiteral("Inserted categories..."));
    logObjects("Category: %1 (id: %2)", *listed);
    if (!bvCategoriesNormalizeSequence())
        log(QStringLiteral("ERROR: Normalizing category sequence returned an error"));
    // Removes just the categories inserted above, by the ids the service returned. A return
    // between the insert and this call leaves them in the account.
    if (!bvCategoriesDestroyWithIds(*inserted))
        return false;
    log(QStringLiteral("Destroyed inserted categories."));
    return true;
}

bool BVCloudClient::cloudTestProjects()
{
    const auto ids = bvProjectsListIdsWithMode(0);
    if (!ids)
        return false;
    log(QStringLiteral("Project IDs: %1").arg(idsText(*ids)));
    auto projects = bvProjectsListWithIds(*ids, nullptr);
    if (!projects)
        return false;
    log(QStringLiteral("Projects..."));
    logObjects("Project: %1 (id: %2)", *projects);
    renameFirstTwo(*projects, QStringLiteral("Updated Pro No. 1"),
                   QStringLiteral("Updated Pro No. 2"));
    if (!bvProjectsUpdate(*projects))
        return false;
    log(QStringLiteral("Updated two existing projects."));

    Projects fresh;
    for (const char* name : {"Misc - patched", "Cloud Test Garden", "Cloud Test Taxes"}) {
        auto project = std::make_shared<BVProject>();
        project->setName(QString::fromLatin1(name));
        // fresh is empty just for the first name, so "Misc - patched" becomes the miscellaneous
        // project and the other two get TypeProject. This has to run before push_back, which fills
        // the vector and moves project away.
        project->setType(fresh.empty() ? BVProject::TypeMiscellaneous : BVProject::TypeProject);
        fresh.push_back(std::move(project));
    }
    const auto inserted = bvProjectsInsert(fresh);
    if (!inserted)
        return false;
    log(QStringLiteral("Inserted project IDs: %1").arg(idsText(*inserted)));
    log(QStringLiteral("Getting project sequence..."));
    if (!reapplySequence([&](IdList* sequences) { return bvProjectsGetSequence(sequences); },
                         [&](const IdList& ids, const IdList& sequences) {
                             return bvProjectsApplySequence(ids, sequences);
                         }))
        return false;
    if (!bvProjectsDestroyWithIds(*inserted))
        return false;
    log(QStringLiteral("Destroyed inserted projects."));
    return true;
}

bool BVCloudClient::cloudTestTasks()
{
    const auto projectIds = bvProjectsListIdsWithMode(0);
    if (!projectIds)
        return false;
    // The first listed project serves both the new tasks and the sequence calls, with 0 when there
    // is none. In a full run cloudTestProjects has already destroyed the projects it inserted, so
    // the id comes from those that remain.
    const int64_t projectId = projectIds->empty() ? 0 : projectIds->front();
    const auto ids = bvTasksListIdsWithMode(0);
    if (!ids)
        return false;
    log(QStringLiteral("Task IDs: %1").arg(idsText(*ids)));
    auto tasks = bvTasksListWithIds(*ids, nullptr);
    if (!tasks)
        return false;
    log(QStringLiteral("Tasks..."));
    logObjects("Task: %1 (id: %2)", *tasks);
    renameFirstTwo(*tasks, QStringLiteral("Updated Task A"), QStringLiteral("Updated Task B"));
    if (!bvTasksUpdate(*tasks))
        return false;
    log(QStringLiteral("Updated two existing tasks."));

    Tasks fresh;
    for (const char* name : {"Task A", "Task B"}) {
        auto task = std::make_shared<BVTask>();
        task->setName(QString::fromLatin1(name));
        task->setProjectRef(projectId);
        fresh.push_back(std::move(task));
    }
    const auto inserted = bvTasksInsert(fresh);
    if (!inserted)
        return false;
    log(QStringLiteral("Inserted task IDs: %1").arg(idsText(*inserted)));
    log(QStringLiteral("Getting task sequence for project %1...").arg(projectId));
    // Reading the sequence needs the captured projectId, while applying it takes only the ids and
    // numbers.
    if (!reapplySequence(
            [&](IdList* sequences) { return bvTasksGetSequence(sequences, projectId); },
            [&](const IdList& ids, const IdList& sequences) {
                return bvTasksApplySequence(ids, sequences);
            }))
        return false;
    if (!bvTasksDestroyWithIds(*inserted))
        return false;
    log(QStringLiteral("Destroyed inserted tasks."));
    return true;
}
