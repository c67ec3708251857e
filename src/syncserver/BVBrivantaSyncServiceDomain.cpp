// BVBrivantaSyncServiceDomain: the handlers of the sync protocol's methods.
#include "syncserver/BVBrivantaSyncServiceDomain.h"

#include "syncserver/BVBrivantaSession.h"
#include "syncserver/BVServerSyncManager.h"

#include "core/Log.h"
#include "model/BVCategory.h"
#include "model/BVProject.h"
#include "model/BVTask.h"
#include "rest/EXRESTRequest.h"
#include "rest/EXRESTResponse.h"
#include "storage/EXSyncedDevice.h"

namespace {

using Manager = BVServerSyncManager;
using IdList = BVServerSyncManager::IdList;
using Reply = std::unique_ptr<EXRESTResponse>;

// Who may call a method.
enum class Access { Anyone, RunOwner, RunCanceller, Clearer };

// The names and manager operations of one entity's ten methods.
template<typename Entity>
struct EntityMethods;

// The table that addEntityMethods reads for categories: words for building method and element
// names, and pointers to the manager's static operations. The plural is spelled out because it
// cannot be had by adding an "s". Every specialization must offer the same member names, or the
// template does not compile for its entity.
template<>
struct EntityMethods<BVCategory> {
    static constexpr const char* singular = "Category";
    static constexpr const char* plural = "Categories";
    static constexpr const char* element = "categories";
    static constexpr auto clientInserted = &Manager::syncClientInsertedCategories;
    static constexpr auto clientSequence = &Manager::syncClientSequenceForCategoryIds;
    static constexpr auto listInserted = &Manager::listServerInsertedCategoryIds;
    static constexpr auto serverInserted = &Manager::syncServerInsertedCategoriesWithIds;
    static constexpr auto clientDeleted = &Manager::syncClientDeletedCategoriesWithIds;
    static constexpr auto listDeleted = &Manager::listServerDeletedCategoryIds;
    static constexpr auto listUpdated = &Manager::listServerUpdatedCategoryIds;
    static constexpr auto clientUpdated = &Manager::syncClientUpdatedCategories;
    static constexpr auto serverUpdated = &Manager::syncServerUpdatedCategoriesWithIds;
    // The request goes unused, since categories form a single sequence; the parameter is there so
    // that the shared handler can call all three entities alike.
    static std::optional<EXResultSet> normalized(const EXRESTRequest&)
    {
        return Manager::syncNormalizedServerCategorySequence();
    }
};

// Projects follow the category table member for member. The strings become part of the method
// names clients call, so changing one changes the protocol.
template<>
struct EntityMethods<BVProject> {
    static constexpr const char* singular = "Project";
    static constexpr const char* plural = "Projects";
    static constexpr const char* element = "projects";
    static constexpr auto clientInserted = &Manager::syncClientInsertedProjects;
    static constexpr auto clientSequence = &Manager::syncClientSequenceForProjectIds;
    static constexpr auto listInserted = &Manager::listServerInsertedProjectIds;
    static constexpr auto serverInserted = &Manager::syncServerInsertedProjectsWithIds;
    static constexpr auto clientDeleted = &Manager::syncClientDeletedProjectsWithIds;
    static constexpr auto listDeleted = &Manager::listServerDeletedProjectIds;
    static constexpr auto listUpdated = &Manager::listServerUpdatedProjectIds;
    static constexpr auto clientUpdated = &Manager::syncClientUpdatedProjects;
    static constexpr auto serverUpdated = &Manager::syncServerUpdatedProjectsWithIds;
    static std::optional<EXResultSet> normalized(const EXRESTRequest&)
    {
        return Manager::syncNormalizedServerProjectSequence();
    }
};

template<>
struct EntityMethods<BVTask> {
    static constexpr const char* singular = "Task";
    static constexpr const char* plural = "Tasks";
    static constexpr const char* element = "tasks";
    static constexpr auto clientInserted = &Manager::syncClientInsertedTasks;
    static constexpr auto clientSequence = &Manager::syncClientSequenceForTaskIds;
    static constexpr auto listInserted = &Manager::listServerInsertedTaskIds;
    static constexpr auto serverInserted = &Manager::syncServerInsertedTasksWithIds;
    static constexpr auto clientDeleted = &Manager::syncClientDeletedTasksWithIds;
    static constexpr auto listDeleted = &Manager::listServerDeletedTaskIds;
    static constexpr auto listUpdated = &Manager::listServerUpdatedTaskIds;
    static constexpr auto clientUpdated = &Manager::syncClientUpdatedTasks;
    static constexpr auto serverUpdated = &Manager::syncServerUpdatedTasksWithIds;
    // Tasks are ordered within a project, so this is the one entity that reads an argument here:
    // the project whose sequence is wanted.
    static std::optional<EXResultSet> normalized(const EXRESTRequest& request)
    {
        return Manager::syncNormalizedServerTaskSequenceForProjectWithId(
            request.parseArguments().integerValueForKey(QStringLiteral("projectId")));
    }
};

// The adaptor of one call: the run's clock offset for the run's own session, none otherwise.
class CallAdaptor : public BVBrivantaServerAdaptor {
public:
    // Built anew for each entity call, so the offset is read from the manager at that moment and
    // none is carried over from an earlier run. Without ownership the base class's initial 0 stays
    // and dates pass unshifted.
    explicit CallAdaptor(const BVBrivantaSession& session)
    {
        if (Manager::sessionOwnsRun(session))
            setServerOffset(Manager::serverOffset());
    }
};

// A reply "<method>Response" with what `write` puts inside.
template<typename Write>
Reply reply(const QString& method, Write&& write)
{
    // The writer runs before this function returns, which is why the handlers' lambdas may capture
    // their locals by reference. For "beginSyncing" the root element is "beginSyncingResponse".
    auto response = std::make_unique<EXRESTResponse>();
    const QString root = method + QStringLiteral("Response");
    response->appendStartElement(root);
    write(*response);
    response->appendEndElement(root);
    return response;
}

// Confirms a call that has no result to give. It differs from the null that handlers return to
// refuse a call.
Reply emptyReply(const QString& method)
{
    auto response = std::make_unique<EXRESTResponse>();
    response->appendElement(method + QStringLiteral("Response"));
    return response;
}

// The request's body; null without a readable body.
EXRESTBody body(const EXRESTRequest& request)
{
    // An empty request yields a null body without any attempt to parse it.
    return request.data().isEmpty() ? EXRESTBody() : request.readBody();
}

// Keeps two cases apart: nullopt means there was no readable body, an empty vector means a body
// that held no objects. The callers go to the manager only in the second case. The adaptor takes
// part in the reading so that dates come in on the server's clock.
template<typename Entity>
std::optional<std::vector<std::shared_ptr<Entity>>> objectsFromBody(const EXRESTRequest& request,
                                                                    EXRESTAdaptor& adaptor)
{
    const EXRESTBody root = body(request);
    if (root.isNull())
        return std::nullopt;
    return root.root().template objectArrayOfClass<Entity>(adaptor);
}

IdList idsFromBody(const EXRESTRequest& request)
{
    return body(request).root().integerArrayFromSubNodes();
}

} // namespace

// The order of these calls is the order of methodNames(): session methods first, then categories,
// projects and tasks.
BVBrivantaSyncServiceDomain::BVBrivantaSyncServiceDomain()
    : EXRESTServiceDomain(QStringLiteral("sync"))
{
    addSessionMethods();
    addEntityMethods<BVCategory>();
    addEntityMethods<BVProject>();
    addEntityMethods<BVTask>();
}

// Builds a temporary domain just to take its list, so the names cannot drift from the handlers
// really registered. No handler runs.
QStringList BVBrivantaSyncServiceDomain::methodNames()
{
    return BVBrivantaSyncServiceDomain().order_;
}

// Each name should be added once: order_ does not look for duplicates and would list a repeated
// name twice.
void BVBrivantaSyncServiceDomain::add(const QString& method, Handler handler)
{
    handlers_.insert(method, std::move(handler));
    order_.append(method);
}

// Returns null for an unknown method or a session of another class, before anything is logged or
// any run is touched. Null may also come from the handler itself, when it refuses the caller.
std::unique_ptr<EXRESTResponse> BVBrivantaSyncServiceDomain::processMethod(
    const QString& method, const EXRESTRequest& request, EXRESTSession& session)
{
    auto* brivantaSession = dynamic_cast<BVBrivantaSession*>(&session);
    const auto handler = handlers_.constFind(method);
    if (!brivantaSession || handler == handlers_.constEnd())
        return nullptr;
    // A run whose client went silent ends before anyone else is answered.
    Manager::cancelAbandonedSyncing();
    // The two log lines bracket the handler, the closing one marked by a leading slash. A refused
    // call logs both as well.
    const QString name = QStringLiteral("[BVBrivantaSyncServiceDomain %1:inSession]").arg(method);
    platform::log(name);
    Reply response = (*handler)(request, *brivantaSession);
    platform::log(QLatin1Char('/') + name);
    return response;
}

// Registers the methods that work outside the ownership check of the entity methods.
// cancelSyncing, commitSyncing and clearRepository test the caller themselves and refuse with
// null; the others pass the session to the manager and always send a reply.
void BVBrivantaSyncServiceDomain::addSessionMethods()
{
    // A missing client name reaches the manager as an empty string rather than stopping the call
    // here.
    add("beginBinding", [](const EXRESTRequest& request, BVBrivantaSession& session) {
        const EXRESTArguments arguments = request.parseArguments();
        const int64_t id = Manager::beginBindingForClientNamed(
            session, arguments.stringValueForKey("clientName").value_or(QString()),
            arguments.integerValueForKey("deviceType"),
            arguments.booleanValueForKey("reconnect"));
        return reply("beginBinding", [&](EXRESTResponse& r) {
            r.appendValueElementIntegerValue("clientId", id);
        });
    });
    add("cancelBinding", [](const EXRESTRequest&, BVBrivantaSession& session) {
        Manager::cancelBinding(session);
        return emptyReply("cancelBinding");
    });
    add("commitBinding", [](const EXRESTRequest& request, BVBrivantaSession& session) {
        const EXRESTArguments arguments = request.parseArguments();
        const QString token = Manager::commitBindingForClient(
            session, arguments.integerValueForKey("clientId"),
            arguments.integerValueForKey("authorizationCode"));
        return reply("commitBinding", [&](EXRESTResponse& r) {
            r.appendValueElementStringValue("trustedToken", token);
        });
    });
    add("signOnTrusted", [](const EXRESTRequest& request, BVBrivantaSession& session) {
        const EXRESTArguments arguments = request.parseArguments();
        auto device = Manager::signOnTrustedClientNamed(
            session, arguments.stringValueForKey("clientName").value_or(QString()),
            arguments.integerValueForKey("authorizationCode"),
            arguments.stringValueForKey("trustedToken").value_or(QString()));
        // Must be read before the next line moves the device away. An id of 0 tells the client
        // that the sign-on failed.
        const int64_t id = device ? device->oid() : 0;
        // Stored even when null, so that sessionIsAuthenticated turns false after a failed sign-on
        // in a session that had a device.
        session.setClientDevice(std::move(device));
        return reply("signOnTrusted", [&](EXRESTResponse& r) {
            r.appendValueElementIntegerValue("clientId", id);
        });
    });
    add("negotiateProtocolVersion", [](const EXRESTRequest& request, BVBrivantaSession& session) {
        const int64_t version = Manager::negotiateProtocolVersion(
            session, request.parseArguments().integerValueForKey("clientVersion"));
        return reply("negotiateProtocolVersion", [&](EXRESTResponse& r) {
            r.appendValueElementIntegerValue("serverVersion", version);
        });
    });
    // No CallAdaptor is used here: the client's time goes to the manager as it was parsed, not
    // shifted by an offset.
    add("beginSyncing", [](const EXRESTRequest& request, BVBrivantaSession& session) {
        const bool result = Manager::beginSyncing(
            session, request.parseArguments().dateValueForKey("clientTime"));
        return reply("beginSyncing", [&](EXRESTResponse& r) {
            r.appendValueElementBooleanValue("result", result);
        });
    });
    // The return type is spelled out because the lambda returns both nullptr and a unique_ptr,
    // from which the compiler could not deduce a single type.
    add("cancelSyncing", [](const EXRESTRequest&, BVBrivantaSession& session) -> Reply {
        if (!Manager::canCancelSyncing(session))
            return nullptr;
        // This call takes no session, so the check above is what ties the cancelling to a
        // permitted caller.
        Manager::cancelSyncing();
        return emptyReply("cancelSyncing");
    });
    add("commitSyncing", [](const EXRESTRequest&, BVBrivantaSession& session) -> Reply {
        // There are three outcomes. A run owned by another session gives null, no run at all gives
        // a reply with false, and the caller's own run gives whatever the commit returns.
        const bool running = Manager::isSyncInProgress();
        if (running && !Manager::sessionOwnsRun(session))
            return nullptr;
        // The short circuit keeps commitSyncing from being called when no run is going on.
        const bool result = running && Manager::commitSyncing();
        return reply("commitSyncing", [&](EXRESTResponse& r) {
            r.appendValueElementBooleanValue("result", result);
        });
    });
    // A caller without permission gets null, while a permitted call that fails gets a reply with
    // false.
    add("clearRepository", [](const EXRESTRequest&, BVBrivantaSession& session) -> Reply {
        if (!Manager::canClearRepository(session))
            return nullptr;
        const bool result = Manager::clearRepository(session);
        return reply("clearRepository", [&](EXRESTResponse& r) {
            r.appendValueElementBooleanValue("result", result);
        });
    });
}

// Registers ten methods for one entity, with names put together from its table. Each handler
// follows one path: ownership check, adaptor, reading of the body, manager operation, reply. A
// change here therefore reaches categories, projects and tasks alike.
template<typename Entity>
void BVBrivantaSyncServiceDomain::addEntityMethods()
{
    using M = EntityMethods<Entity>;
    const QString one = QLatin1String(M::singular);
    const QString many = QLatin1String(M::plural);
    const QString element = QLatin1String(M::element);
    // "Category" gives "categoryIds" here and "previousCategoryIds" in the next line.
    const QString idsElement = one.at(0).toLower() + one.mid(1) + QStringLiteral("Ids");
    const QString previousElement = QStringLiteral("previous") + one + QStringLiteral("Ids");

    // Entity methods act only within the calling session's own run.
    auto owned = [this](const QString& method, auto handler) {
        // The stored lambda holds its own copy of the handler and no pointer to the domain; `this`
        // is needed only while registering. A caller that does not own the run is refused before
        // its body is read.
        add(method, [handler](const EXRESTRequest& request, BVBrivantaSession& session) -> Reply {
            if (!Manager::sessionOwnsRun(session))
                return nullptr;
            CallAdaptor adaptor(session);
            return handler(request, adaptor);
        });
    };
    const QString clientInserted = "syncClientInserted" + many;
    // Captured by copy, here and in the handlers below, because the strings are locals of this
    // function while the handlers stay in handlers_ after it returns.
    owned(clientInserted, [=](const EXRESTRequest& request, EXRESTAdaptor& adaptor) {
        const auto objects = objectsFromBody<Entity>(request, adaptor);
        // Without a readable body the manager is not called and the reply carries an empty
        // "masterIds".
        const IdList ids = objects ? M::clientInserted(*objects) : IdList();
        return reply(clientInserted, [&](EXRESTResponse& r) {
            r.appendArrayElementIntegerValues("masterIds", ids);
        });
    });
    const QString clientSequence = "syncClientSequenceFor" + one + "Ids";
    // The adaptor is unnamed because only integers cross here, with no date to shift. The same
    // holds for the other handlers that ignore it.
    owned(clientSequence, [=](const EXRESTRequest& request, EXRESTAdaptor&) {
        const bool result
            = M::clientSequence(body(request).root().integerResultSetFromSubNodes());
        return reply(clientSequence, [&](EXRESTResponse& r) {
            r.appendValueElementBooleanValue("result", result);
        });
    });
    const QString listInserted = "listServerInserted" + one + "Ids";
    // Gives ids only; the objects themselves are fetched with syncServerInserted, which takes ids
    // in its body. Updated entities are split the same way.
    owned(listInserted, [=](const EXRESTRequest&, EXRESTAdaptor&) {
        const IdList ids = M::listInserted();
        return reply(listInserted, [&](EXRESTResponse& r) {
            r.appendArrayElementIntegerValues(idsElement, ids);
        });
    });
    const QString serverInserted = "syncServerInserted" + many;
    owned(serverInserted, [=](const EXRESTRequest& request, EXRESTAdaptor& adaptor) {
        // Filled by the manager through a reference, as a second result next to the objects, so it
        // must exist before the call.
        IdList previous;
        const auto objects = M::serverInserted(idsFromBody(request), previous);
        return reply(serverInserted, [&](EXRESTResponse& r) {
            // A missing result is written as an empty array, and the previous ids follow in either
            // case.
            r.appendArrayElementObjectValues(
                element, objects.value_or(std::vector<std::shared_ptr<Entity>>()), adaptor);
            r.appendArrayElementIntegerValues(previousElement, previous);
        });
    });
    const QString clientDeleted = "syncClientDeleted" + many;
    owned(clientDeleted, [=](const EXRESTRequest& request, EXRESTAdaptor&) {
        const bool result = M::clientDeleted(idsFromBody(request));
        return reply(clientDeleted, [&](EXRESTResponse& r) {
            r.appendValueElementBooleanValue("result", result);
        });
    });
    const QString listDeleted = "listServerDeleted" + one + "Ids";
    owned(listDeleted, [=](const EXRESTRequest&, EXRESTAdaptor&) {
        const IdList ids = M::listDeleted();
        return reply(listDeleted, [&](EXRESTResponse& r) {
            // The inserted, deleted and updated listings share this element name; only the root
            // element tells them apart.
            r.appendArrayElementIntegerValues(idsElement, ids);
        });
    });
    const QString listUpdated = "listServerUpdated" + one + "Ids";
    owned(listUpdated, [=](const EXRESTRequest&, EXRESTAdaptor&) {
        const IdList ids = M::listUpdated();
        return reply(listUpdated, [&](EXRESTResponse& r) {
            r.appendArrayElementIntegerValues(idsElement, ids);
        });
    });
    const QString clientUpdated = "syncClientUpdated" + many;
    owned(clientUpdated, [=](const EXRESTRequest& request, EXRESTAdaptor& adaptor) {
        const auto objects = objectsFromBody<Entity>(request, adaptor);
        // No readable body gives false without touching the manager, whereas an empty list of
        // objects is still passed on and the manager decides the result.
        const bool result = objects && M::clientUpdated(*objects);
        return reply(clientUpdated, [&](EXRESTResponse& r) {
            r.appendValueElementBooleanValue("result", result);
        });
    });
    const QString serverUpdated = "syncServerUpdated" + many;
    owned(serverUpdated, [=](const EXRESTRequest& request, EXRESTAdaptor& adaptor) {
        // Unlike the inserted objects, this result is a plain list, with no optional to unwrap and
        // no previous ids to send.
        const auto objects = M::serverUpdated(idsFromBody(request));
        return reply(serverUpdated, [&](EXRESTResponse& r) {
            r.appendArrayElementObjectValues(element, objects, adaptor);
        });
    });
    // For tasks this makes "syncNormalizedServerTaskSequence", the singular being used as in the
    // other sequence method.
    const QString normalized = "syncNormalizedServer" + one + "Sequence";
    owned(normalized, [=](const EXRESTRequest& request, EXRESTAdaptor&) {
        const auto rows = M::normalized(request);
        // Without rows the element is left out, which the client reads as a failed call.
        return reply(normalized, [&](EXRESTResponse& r) {
            // Tests whether a result exists, not whether it has rows: a result set that is present
            // but empty is still written.
            if (rows)
                r.appendResultSetElement("serverSequenceSet", *rows);
        });
    });
}
