/*
 * Tests each request a syncing client can make, both as the bytes that travel and by what it
 * leaves in the database. The helpers write request bodies the way a client does and read ids out
 * of replies; beginRun opens a run, after which the client sends its inserts, updates, deletions
 * and order, asks for the server's changes and commits. Lists of server changes are relative to
 * the device's last committed run, so some tests go through one full run before the one they
 * check. The last test needs no server and checks the clock offset alone.
 */
#include "EventLoop.h"
#include "SyncServerFixture.h"

#include "rest/EXRESTContent.h"
#include "syncserver/BVBrivantaServerAdaptor.h"
#include "syncserver/BVBrivantaSyncServiceDomain.h"

namespace {

// The XML body of a list of objects as a client writes it (no clock shift on its side).
template<typename Entity>
QByteArray objectsBody(const QString& element, const std::vector<std::shared_ptr<Entity>>& items)
{
    // The adaptor is fresh, not the server's, so dates go into the body as the entity holds them.
    EXRESTAdaptor adaptor;
    EXRESTResponse body;
    body.appendArrayElementObjectValues(element, items, adaptor);
    return body.data();
}

QByteArray idsBody(const QString& element, const std::vector<int64_t>& ids)
{
    EXRESTResponse body;
    body.appendArrayElementIntegerValues(element, ids);
    return body.data();
}

// Builds the category in memory only; a test that wants it on the server must store it, and one
// that sends it as a client's leaves it unstored.
std::shared_ptr<BVCategory> category(int64_t type, const QString& name, int64_t indicator = 0)
{
    return BVCategory::newCategoryWithType(type, name, indicator);
}

// The references are not checked here, so a test can send a task that points at a project or
// category that does not exist.
std::shared_ptr<BVTask> task(const QString& name, int64_t projectRef, int64_t categoryRef)
{
    auto item = std::make_shared<BVTask>();
    item->setName(name);
    item->setProjectRef(projectRef);
    item->setCategoryRef(categoryRef);
    return item;
}

// A missing reply gives an empty list, the same as a reply without children, so a caller that must
// tell them apart checks the reply first.
QStringList childNames(const std::unique_ptr<EXRESTNode>& node)
{
    QStringList names;
    if (node) {
        for (const auto& child : node->subNodes())
            names.append(child->name());
    }
    return names;
}

// Gives -1 as the only id when the element is absent, so a missing list never passes for an empty
// one.
std::vector<int64_t> ids(const std::unique_ptr<EXRESTNode>& reply, const QString& element)
{
    const EXRESTNode* node = EXRESTNode::validSubNode(reply.get(), element);
    return node ? node->integerArrayFromSubNodes() : std::vector<int64_t> {-1};
}

} // namespace

class SyncDomainTest : public SyncServerTest {
protected:
    void SetUp() override
    {
        SyncServerTest::SetUp();
        toDos = BVCategory::lookUpToDosIdWithBroker(*broker);
        miscellaneous = BVProject::lookUpMiscellaneousIdWithBroker(*broker);
    }
    int64_t count(const char* table)
    {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table));
    }

    int64_t toDos = 0;
    int64_t miscellaneous = 0;
};

// Compares raw replies, so the element names, their order and the lack of white space are fixed
// here; the other tests mostly read parsed replies.
TEST_F(SyncDomainTest, TheTwoExchangesAsTheyTravel)
{
    SyncClient phone;
    EXPECT_EQ(send(phone, "negotiateProtocolVersion?clientVersion=3"),
              "<negotiateProtocolVersionResponse><serverVersion>3</serverVersion>"
              "</negotiateProtocolVersionResponse>");
    ASSERT_TRUE(beginRun(phone));
    EXPECT_EQ(text(call(phone, "commitSyncing"), "result"), "true");

    // Two categories made after the last sync are the ones the next run lists as inserted.
    auto first = category(2, "Garden");
    auto second = category(2, "Travel");
    ASSERT_TRUE(first->makePersistentAfterCategoryWithId(*broker, 0));
    ASSERT_TRUE(second->makePersistentAfterCategoryWithId(*broker, first->oid()));
    SyncClient next;
    const int64_t id = EXSyncedDevice::deviceIdForName(*broker, "Phone", 1);
    ASSERT_EQ(signOn(next, id), id);
    ASSERT_EQ(text(call(next, "beginSyncing"), "result"), "true");
    EXPECT_EQ(send(next, "listServerInsertedCategoryIds"),
              QStringLiteral("<listServerInsertedCategoryIdsResponse><categoryIds><int>%1</int>"
                             "<int>%2</int></categoryIds></listServerInsertedCategoryIdsResponse>")
                  .arg(first->oid())
                  .arg(second->oid())
                  .toUtf8());
}

TEST_F(SyncDomainTest, EveryMethodAnswersWithItsLayout)
{
    SyncClient phone;
    ASSERT_TRUE(beginRun(phone));
    auto device = EXSyncedDevice::loadSyncedDevice(
        *broker, EXSyncedDevice::deviceIdForName(*broker, "Phone", 1));
    const QString miscellaneousQuery = QStringLiteral("?projectId=%1").arg(miscellaneous);
    // The local name hides the helper of the same name, hence the leading colons in the call.
    const QByteArray category = objectsBody<BVCategory>("categories", {::category(2, "Garden")});
    auto project = std::make_shared<BVProject>();
    project->setName("House");
    const QByteArray projects = objectsBody<BVProject>("projects", {project});
    const QByteArray tasks = objectsBody<BVTask>("tasks", {task("Paint", miscellaneous, toDos)});
    // One row places object 1 behind 0, that is, first. Only the layout of the answer matters in
    // this test, so the ids need not suit each call.
    const QByteArray sequence = "<rows><row><int>1</int><int>0</int></row></rows>";

    struct Case {
        QString call;
        QByteArray body;
        QStringList elements;
    };
    // The calls go out in this order from one session with one run. Reading and writing calls need
    // the run, so the commit and the cancel stand at the end. 99999 is the id of no object, and
    // the calls with it must still answer with their full layout.
    const QList<Case> cases = {
        {"syncClientInsertedCategories", category, {"masterIds"}},
        {"syncClientSequenceForCategoryIds", sequence, {"result"}},
        {"listServerInsertedCategoryIds", {}, {"categoryIds"}},
        {"syncServerInsertedCategories",
         idsBody("categoryIds", {toDos}),
         {"categories", "previousCategoryIds"}},
        {"syncClientDeletedCategories", idsBody("categoryIds", {99999}), {"result"}},
        {"listServerDeletedCategoryIds", {}, {"categoryIds"}},
        {"listServerUpdatedCategoryIds", {}, {"categoryIds"}},
        {"syncClientUpdatedCategories", category, {"result"}},
        {"syncServerUpdatedCategories", idsBody("categoryIds", {toDos}), {"categories"}},
        {"syncNormalizedServerCategorySequence", {}, {"serverSequenceSet"}},
        {"syncClientInsertedProjects", projects, {"masterIds"}},
        {"syncClientSequenceForProjectIds", sequence, {"result"}},
        {"listServerInsertedProjectIds", {}, {"projectIds"}},
        {"syncServerInsertedProjects",
         idsBody("projectIds", {miscellaneous}),
         {"projects", "previousProjectIds"}},
        {"syncClientDeletedProjects", idsBody("projectIds", {99999}), {"result"}},
        {"listServerDeletedProjectIds", {}, {"projectIds"}},
        {"listServerUpdatedProjectIds", {}, {"projectIds"}},
        {"syncClientUpdatedProjects", projects, {"result"}},
        {"syncServerUpdatedProjects", idsBody("projectIds", {miscellaneous}), {"projects"}},
        {"syncNormalizedServerProjectSequence", {}, {"serverSequenceSet"}},
        {"syncClientInsertedTasks", tasks, {"masterIds"}},
        {"syncClientSequenceForTaskIds", "<rows></rows>", {"result"}},
        {"listServerInsertedTaskIds", {}, {"taskIds"}},
        {"syncServerInsertedTasks", idsBody("taskIds", {}), {"tasks", "previousTaskIds"}},
        {"syncClientDeletedTasks", idsBody("taskIds", {99999}), {"result"}},
        {"listServerDeletedTaskIds", {}, {"taskIds"}},
        {"listServerUpdatedTaskIds", {}, {"taskIds"}},
        {"syncClientUpdatedTasks", tasks, {"result"}},
        {"syncServerUpdatedTasks", idsBody("taskIds", {1}), {"tasks"}},
        {"syncNormalizedServerTaskSequence" + miscellaneousQuery, {}, {"serverSequenceSet"}},
        {"negotiateProtocolVersion?clientVersion=3", {}, {"serverVersion"}},
        {QStringLiteral("signOnTrusted?clientName=Phone&authorizationCode=%1&trustedToken=%2")
             .arg(device->authorizationCode())
             .arg(device->trustedToken()),
         {},
         {"clientId"}},
        {"beginSyncing", {}, {"result"}},
        {"beginBinding?clientName=Watch", {}, {"clientId"}},
        {"commitBinding?clientId=1&authorizationCode=1", {}, {"trustedToken"}},
        {"cancelBinding", {}, {}},
        {"clearRepository", {}, {"result"}},
        {"commitSyncing", {}, {"result"}},
        {"cancelSyncing", {}, {}},
    };
    QSet<QString> covered;
    for (const Case& c : cases) {
        // Cuts the query off, so syncNormalizedServerTaskSequence?projectId=1 counts as
        // syncNormalizedServerTaskSequence.
        const QString method = c.call.section('?', 0, 0);
        covered.insert(method);
        const auto reply = call(phone, c.call, c.body);
        ASSERT_TRUE(reply) << method.toStdString();
        EXPECT_EQ(reply->name(), method + "Response");
        EXPECT_EQ(childNames(reply), c.elements) << method.toStdString();
    }
    const QStringList names = BVBrivantaSyncServiceDomain::methodNames();
    // Comparing with the domain's own list makes a method added there fail the test until it gets
    // a case here; the 30 object calls and the 9 others make up the 39.
    EXPECT_EQ(covered, QSet<QString>(names.begin(), names.end()));
    EXPECT_EQ(names.size(), 39);
    // Any other name, also in another case, gets an empty reply.
    for (const char* unknown : {"BeginBinding", "listServerInsertedNoteIds", ""})
        EXPECT_EQ(send(phone, unknown), QByteArray()) << unknown;
}

// Goes through all 25 pairs of a session's state and a kind of call. A refused call must give an
// empty reply and also leave the number of tasks and categories and the run as they were.
TEST_F(SyncDomainTest, OnlyTheRunsOwnSessionWorksOnIt)
{
    // Both devices are paired once and sign on again in round after round, so they must outlast
    // the clearRepository calls that act along the way.
    SyncClient pairing;
    const int64_t mine = pair(pairing, "Phone");
    const int64_t theirs = pair(pairing, "Laptop");
    // The values index the rows and columns of acts, so the order here and there must agree.
    enum State { Fresh, SignedOnNoRun, OthersRun, OwnRun, SameDeviceNewSession };
    enum Call { Read, Write, Clear, Commit, Cancel };
    // Whether the call acts (true) or is refused with an empty reply (false).
    const bool acts[5][5] = {
        /* Fresh */ {false, false, false, false, false},
        /* SignedOnNoRun */ {false, false, true, true, true},
        /* OthersRun */ {false, false, false, false, false},
        /* OwnRun */ {true, true, true, true, true},
        /* SameDeviceNewSession */ {false, false, false, false, true},
    };
    const QByteArray newTask
        = objectsBody<BVTask>("tasks", {task("Call Bob", miscellaneous, toDos)});
    for (int state = Fresh; state <= SameDeviceNewSession; ++state) {
        for (int kind = Read; kind <= Cancel; ++kind) {
            SyncClient runner, me;
            // The order matters: once another device's run is going, this session could no longer
            // sign on, so it does so before the run begins.
            if (state == OthersRun) {
                ASSERT_EQ(signOn(me, mine), mine);
                ASSERT_EQ(signOn(runner, theirs), theirs);
                ASSERT_EQ(text(call(runner, "beginSyncing"), "result"), "true");
            } else if (state == Fresh) {
                // Here me never signs on; the run of the other device gives a wrongly accepted
                // call something to change.
                ASSERT_EQ(signOn(runner, theirs), theirs);
                ASSERT_EQ(text(call(runner, "beginSyncing"), "result"), "true");
            } else if (state == SignedOnNoRun) {
                ASSERT_EQ(signOn(me, mine), mine);
            } else if (state == OwnRun) {
                ASSERT_EQ(signOn(me, mine), mine);
                ASSERT_EQ(text(call(me, "beginSyncing"), "result"), "true");
            } else {
                // The run's own device may sign on from a second session while the run goes on,
                // but that session does not take the run over: of the five calls it can only
                // cancel.
                ASSERT_EQ(signOn(runner, mine), mine);
                ASSERT_EQ(text(call(runner, "beginSyncing"), "result"), "true");
                ASSERT_EQ(signOn(me, mine), mine);
            }
            const bool running = BVServerSyncManager::isSyncInProgress();
            const int64_t tasks = count("bv_task");
            const int64_t categories = count("bv_category");
            QByteArray reply;
            switch (kind) {
            case Read:
                reply = send(me, "listServerInsertedTaskIds");
                break;
            case Write:
                reply = send(me, "syncClientInsertedTasks", newTask);
                break;
            case Clear:
                reply = send(me, "clearRepository");
                break;
            case Commit:
                reply = send(me, "commitSyncing");
                break;
            case Cancel:
                reply = send(me, "cancelSyncing");
                break;
            }
            const std::string where
                = QStringLiteral("state %1, call %2").arg(state).arg(kind).toStdString();
            EXPECT_EQ(!reply.isEmpty(), acts[state][kind]) << where << " " << reply.toStdString();
            if (!acts[state][kind]) {
                EXPECT_EQ(count("bv_task"), tasks) << where;
                EXPECT_EQ(count("bv_category"), categories) << where;
                EXPECT_EQ(BVServerSyncManager::isSyncInProgress(), running) << where;
            }
            // Ends whatever run is left, so that the next pair starts without one.
            BVServerSyncManager::cancelSyncing();
        }
    }
}

TEST_F(SyncDomainTest, ClientCategoriesMatchTheServersOwn)
{
    auto garden = category(2, "Garden", 3);
    ASSERT_TRUE(garden->makePersistentAfterCategoryWithId(*broker, 0));
    SyncClient phone;
    ASSERT_TRUE(beginRun(phone));
    const int64_t before = count("bv_category");
    const auto reply = call(
        phone, "syncClientInsertedCategories",
        objectsBody<BVCategory>(
            "categories", {category(1, "Stuff"), category(2, "Garden", 5), category(2, "Boat")}));
    const auto masterIds = ids(reply, "masterIds");
    ASSERT_EQ(masterIds.size(), 3u);
    EXPECT_EQ(masterIds[0], toDos) << "a ToDos category under another name";
    EXPECT_EQ(masterIds[1], garden->oid()) << "the same name";
    EXPECT_GT(masterIds[2], 0);
    EXPECT_EQ(count("bv_category"), before + 1) << "only the new one is added";
    // The client sent 5 for Garden, but a match only hands out the id and does not copy values, so
    // the stored 3 stays.
    EXPECT_EQ(BVCategory::loadCategory(*broker, garden->oid())->indicator(), 3)
        << "the server keeps its values";
    EXPECT_EQ(BVCategory::loadCategory(*broker, garden->oid())->masterId(), garden->oid());
}

TEST_F(SyncDomainTest, ClientTasksAreAllInsertedWithValidReferences)
{
    SyncClient phone;
    ASSERT_TRUE(beginRun(phone));
    const auto reply = call(
        phone, "syncClientInsertedTasks",
        objectsBody<BVTask>("tasks",
                            {task("Call Bob", miscellaneous, toDos),
                             task("Call Bob", miscellaneous, toDos), task("Stray", 4242, 4343)}));
    const auto masterIds = ids(reply, "masterIds");
    ASSERT_EQ(masterIds.size(), 3u);
    EXPECT_NE(masterIds[0], masterIds[1]) << "two tasks of the same name";
    for (int64_t id : masterIds) {
        auto stored = BVTask::loadTask(*broker, id);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->masterId(), id);
        EXPECT_EQ(stored->projectRef(), miscellaneous);
        EXPECT_EQ(stored->categoryRef(), toDos);
    }
}

TEST_F(SyncDomainTest, AClientsNewTaskNeverTakesTheIdOfADeletedOne)
{
    // The server's newest task reached a peer and was then deleted: its deletion record names
    // its id. A task a client inserts afterwards must get a new id; given the deleted one's, the
    // record would delete it on every device, and a device still holding the old task would
    // take it for the new one.
    struct Case {
        const char* name;
        bool deletedInTheRun; // by this client's own call, else by the server's user before it
    };
    const Case cases[] = {{"deleted before the run", false}, {"deleted earlier in the run", true}};
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto kept = task("Kept", miscellaneous, toDos);
        auto gone = task("Gone", miscellaneous, toDos);
        // Gone is stored last and so has the highest id. Saving the master id makes both look like
        // tasks already shared with a device.
        for (const auto& made : {kept, gone}) {
            ASSERT_TRUE(made->makePersistentAfterTaskWithId(*broker, -1));
            made->setMasterId(made->oid());
            ASSERT_TRUE(broker->saveMasterId(*made));
        }
        const int64_t goneId = gone->oid();
        if (!c.deletedInTheRun) {
            ASSERT_TRUE(broker->deleteObject(*gone));
        }
        SyncClient phone;
        ASSERT_TRUE(beginRun(phone, QStringLiteral("Phone %1").arg(++run)));
        if (c.deletedInTheRun) {
            ASSERT_EQ(text(call(phone, "syncClientDeletedTasks", idsBody("taskIds", {goneId})),
                           "result"),
                      "true");
        }
        const auto masterIds = ids(call(phone, "syncClientInsertedTasks",
                                        objectsBody<BVTask>("tasks",
                                                            {task("New", miscellaneous, toDos)})),
                                   "masterIds");
        ASSERT_EQ(masterIds.size(), 1u);
        // Larger, not merely different: with ids 10 for Kept and 11 for Gone, taking the highest
        // id left plus one would give 11 again once Gone is deleted.
        EXPECT_GT(masterIds[0], goneId);
        EXPECT_EQ(scalar(QStringLiteral("SELECT bv_master_id FROM bv_task WHERE bv_oid = %1")
                             .arg(masterIds[0])),
                  masterIds[0]);
        EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM bv_task WHERE bv_oid = %1")
                             .arg(goneId)),
                  0);
        ASSERT_EQ(text(call(phone, "commitSyncing"), "result"), "true");
    }
}

TEST_F(SyncDomainTest, AnOrderCallLeavesTheOrderItsRowsGiveWhateverMovesBeforeARow)
{
    // The call's places are read once for its rows; a move shifts the rows behind it, so a row
    // that stood behind its predecessor when they were read may no longer do so.
    struct Case {
        const char* name;
        QList<std::pair<const char*, int64_t>> stored; // name and position in one project
        QList<std::pair<const char*, const char*>> rows; // task behind predecessor ("" first)
        QStringList order;
    };
    // In the second case the order is A B C D. Moving D behind A gives A D B C, so B, which stood
    // behind A when the places were read, has to move as well, giving A B D C. In the third, A C B
    // D, moving B behind A is enough, and the rows for C and D find their places already right.
    const QList<Case> cases = {
        {"every row already in place", {{"A", 1}, {"B", 2}, {"C", 3}}, {{"B", "A"}, {"C", "B"}},
         {"A", "B", "C"}},
        {"a row read in place, no longer so after a move",
         {{"A", 1}, {"B", 2}, {"C", 3}, {"D", 4}},
         {{"D", "A"}, {"B", "A"}},
         {"A", "B", "D", "C"}},
        {"a row read out of place, in place after a move",
         {{"A", 1}, {"C", 2}, {"B", 3}, {"D", 4}},
         {{"B", "A"}, {"C", "B"}, {"D", "C"}},
         {"A", "B", "C", "D"}},
        {"two tasks sharing a position", {{"A", 1}, {"B", 2}, {"C", 2}}, {{"B", "A"}, {"C", "B"}},
         {"A", "B", "C"}},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto project = std::make_shared<BVProject>();
        project->setName(QStringLiteral("Order %1").arg(run));
        ASSERT_TRUE(project->makePersistentAfterProjectWithId(*broker, 0));
        std::map<QString, int64_t> idOf;
        for (const auto& [name, position] : c.stored) {
            auto made = task(name, project->oid(), toDos);
            // The position is set by hand before storing, as the last case needs two tasks at the
            // same place.
            made->setSequence(position);
            ASSERT_TRUE(made->makePersistentAfterTaskWithId(*broker, -1));
            idOf[name] = made->oid();
        }
        QByteArray body = "<rows>";
        for (const auto& [name, predecessor] : c.rows)
            body += QStringLiteral("<row><int>%1</int><int>%2</int></row>")
                        .arg(idOf[name])
                        .arg(*predecessor ? idOf[predecessor] : 0)
                        .toUtf8();
        body += "</rows>";
        SyncClient phone;
        ASSERT_TRUE(beginRun(phone, QStringLiteral("Phone %1").arg(++run)));
        EXPECT_EQ(text(call(phone, "syncClientSequenceForTaskIds", body), "result"), "true");
        ASSERT_EQ(text(call(phone, "commitSyncing"), "result"), "true");
        QStringList order;
        EXStatement read(broker->connection());
        ASSERT_TRUE(read.prepareSQL(
            "SELECT bv_name FROM bv_task WHERE bv_project_ref = ? ORDER BY bv_sequence"));
        read.bindInteger(project->oid());
        ASSERT_TRUE(read.executeForEachRow([&](EXStatement& row) { order << row.readString(); }));
        EXPECT_EQ(order, c.order);
        // Two tasks at one position could still be read in the expected order by luck, so distinct
        // positions are counted too: three tasks need three.
        EXPECT_EQ(scalar(QStringLiteral("SELECT count(DISTINCT bv_sequence) FROM bv_task WHERE "
                                        "bv_project_ref = %1")
                             .arg(project->oid())),
                  c.order.size())
            << "each at a position of its own";
    }
}

// Puts the missing id 99999 between two existing ones. The reply keeps both elements, but no
// category is in it, and one previous id is listed.
TEST_F(SyncDomainTest, ServerInsertedBatchStopsAtAMissingObject)
{
    auto first = category(2, "Garden");
    ASSERT_TRUE(first->makePersistentAfterCategoryWithId(*broker, 0));
    SyncClient phone;
    ASSERT_TRUE(beginRun(phone));
    const auto reply = call(phone, "syncServerInsertedCategories",
                            idsBody("categoryIds", {first->oid(), 99999, toDos}));
    EXPECT_TRUE(childNames(reply) == QStringList({"categories", "previousCategoryIds"}));
    EXPECT_TRUE(EXRESTNode::validSubNode(reply.get(), "categories")->subNodes().empty());
    EXPECT_EQ(ids(reply, "previousCategoryIds").size(), 1u);
}

// The first run is committed without asking for Unsent. The second run lists it neither as
// inserted nor as updated, since both lists start at the last sync and not at what the client has
// fetched.
TEST_F(SyncDomainTest, WhatChangedSinceTheLastSync)
{
    // Made before the first run and never asked for by the client.
    auto unsent = category(2, "Unsent");
    ASSERT_TRUE(unsent->makePersistentAfterCategoryWithId(*broker, 0));
    auto project = std::make_shared<BVProject>();
    project->setName("House");
    SyncClient phone;
    ASSERT_TRUE(beginRun(phone));
    const auto inserted = ids(
        call(phone, "syncClientInsertedProjects", objectsBody<BVProject>("projects", {project})),
        "masterIds");
    ASSERT_EQ(inserted.size(), 1u);
    ASSERT_EQ(text(call(phone, "commitSyncing"), "result"), "true");
    auto stored = BVProject::loadProject(*broker, inserted[0]);
    // Deleted after the commit, so that the deletion is newer than the last sync and the next run
    // reports it.
    ASSERT_TRUE(broker->deleteObject(*stored));

    SyncClient next;
    const int64_t id = EXSyncedDevice::deviceIdForName(*broker, "Phone", 1);
    ASSERT_EQ(signOn(next, id), id);
    ASSERT_EQ(text(call(next, "beginSyncing"), "result"), "true");
    EXPECT_EQ(ids(call(next, "listServerInsertedCategoryIds"), "categoryIds"),
              std::vector<int64_t> {});
    EXPECT_EQ(ids(call(next, "listServerUpdatedCategoryIds"), "categoryIds"),
              std::vector<int64_t> {});
    EXPECT_EQ(ids(call(next, "listServerDeletedProjectIds"), "projectIds"), inserted);
    // An update for the deleted project is skipped and still succeeds.
    project->setMasterId(inserted[0]);
    // The new name makes a wrongly stored update visible: a project called Cabin could then be
    // loaded.
    project->setName("Cabin");
    EXPECT_EQ(
        text(call(next, "syncClientUpdatedProjects", objectsBody<BVProject>("projects", {project})),
             "result"),
        "true");
    EXPECT_FALSE(BVProject::loadProjectWithName(*broker, "Cabin"));
}

// The offset is the server's clock minus the client's, here 3600 seconds. Dates sent to the client
// lose it and dates from the client gain it, so 12:00 leaves as 11:00 and 11:00 arrives as 12:00.
TEST_F(SyncDomainTest, DatesTravelOnTheClientsClock)
{
    const QDateTime noon(QDate(2026, 3, 2), QTime(12, 0), Qt::UTC);
    auto dated = task("Dentist", miscellaneous, toDos);
    dated->setDue(noon);
    ASSERT_TRUE(dated->makePersistentAfterTaskWithId(*broker, -1));

    SyncClient phone, second;
    const int64_t id = pair(phone, "Phone");
    ASSERT_EQ(signOn(phone, id), id);
    const QString clientTime = QDateTime::currentDateTimeUtc().addSecs(-3600).toString(
        QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
    ASSERT_EQ(text(call(phone, "beginSyncing?clientTime=" + clientTime), "result"), "true");
    // A refused begin of another session leaves the run's offset.
    const int64_t other = pair(second, "Tablet");
    signOn(second, other);
    // This client's time equals the server's, so if the refused begin were taken into account, the
    // offset would fall to 0.
    call(second,
         "beginSyncing?clientTime="
             + QDateTime::currentDateTimeUtc().toString(
                 QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'")));
    EXPECT_NEAR(BVServerSyncManager::serverOffset(), 3600, 5);

    const auto sent = call(phone, "syncServerUpdatedTasks", idsBody("taskIds", {dated->oid()}));
    const EXRESTNode* tasksNode = EXRESTNode::validSubNode(sent.get(), "tasks");
    ASSERT_TRUE(tasksNode && tasksNode->subNodes().size() == 1);
    const EXRESTNode* due = EXRESTNode::validSubNode(tasksNode->subNodes().front().get(), "due");
    ASSERT_TRUE(due);
    const QDateTime sentDue = due->dateValueFromContent();
    EXPECT_NEAR(double(noon.secsTo(sentDue)), -3600, 5) << "12:00 goes out as 11:00";

    auto incoming = task("Haircut", miscellaneous, toDos);
    incoming->setDue(noon.addSecs(-3600));
    const auto masterIds
        = ids(call(phone, "syncClientInsertedTasks", objectsBody<BVTask>("tasks", {incoming})),
              "masterIds");
    ASSERT_EQ(masterIds.size(), 1u);
    EXPECT_NEAR(double(noon.secsTo(BVTask::loadTask(*broker, masterIds[0])->due())), 0, 5)
        << "11:00 comes in as 12:00";
}

TEST_F(SyncDomainTest, AFailingItemTakesBackOnlyItself)
{
    // The database refuses one task; its neighbours in the batch are stored all the same.
    EXStatement trigger(broker->connection());
    // The trigger aborts only inserts of the task called Refused, so one statement in the middle
    // of a batch fails and the ones around it could succeed.
    ASSERT_TRUE(trigger.prepareAndExecute(
        "CREATE TRIGGER refuse BEFORE INSERT ON bv_task WHEN NEW.bv_name = 'Refused' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    SyncClient phone;
    ASSERT_TRUE(beginRun(phone));
    const auto masterIds = ids(call(phone, "syncClientInsertedTasks",
                                    objectsBody<BVTask>("tasks",
                                                        {task("Before", miscellaneous, toDos),
                                                         task("Refused", miscellaneous, toDos),
                                                         task("After", miscellaneous, toDos)})),
                               "masterIds");
    ASSERT_EQ(masterIds.size(), 3u);
    EXPECT_GT(masterIds[0], 0);
    // A failed item keeps its place in the list with 0, so the ids still line up with the tasks
    // the client sent.
    EXPECT_EQ(masterIds[1], 0);
    EXPECT_GT(masterIds[2], 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM bv_task WHERE bv_name IN ('Before', 'After') "
                     "AND bv_master_id = bv_oid"),
              2);
}

TEST_F(SyncDomainTest, ABatchSentAgainGetsTheIdsOfItsFirstSending)
{
    // As after a lost reply: the same batch comes twice. Two of its tasks share name and
    // creation time, and the database refuses one, so the first sending is rolled back and
    // applied item by item.
    EXStatement trigger(broker->connection());
    ASSERT_TRUE(trigger.prepareAndExecute(
        "CREATE TRIGGER refuse BEFORE INSERT ON bv_task WHEN NEW.bv_name = 'Refused' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    // A fixed creation time, down to the millisecond, so that the twins agree in it and both
    // sendings carry the same one.
    const QDateTime made = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
    const auto madeTask = [&](const char* name) {
        auto item = task(name, miscellaneous, toDos);
        item->setCreated(made);
        return item;
    };
    const QByteArray batch = objectsBody<BVTask>(
        "tasks", {madeTask("Twin"), madeTask("Twin"), madeTask("Refused"), madeTask("Other")});
    SyncClient phone;
    ASSERT_TRUE(beginRun(phone));
    const auto first = ids(call(phone, "syncClientInsertedTasks", batch), "masterIds");
    ASSERT_EQ(first.size(), 4u);
    EXPECT_GT(first[0], 0);
    EXPECT_GT(first[1], 0);
    EXPECT_NE(first[0], first[1]) << "twins are two tasks";
    EXPECT_EQ(first[2], 0);
    EXPECT_GT(first[3], 0);
    // The twins must be told apart on the second sending as well: if both matched the first stored
    // twin, the second id would differ from before. The refused task fails again and stays at 0.
    const auto second = ids(call(phone, "syncClientInsertedTasks", batch), "masterIds");
    EXPECT_EQ(second, first);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM bv_task WHERE bv_name IN ('Twin', 'Other') "
                     "AND bv_master_id = bv_oid"),
              3);
}

// A session that has not signed on is refused and must not reach the application. One that has
// signed on may clear without a run, and the application hears of it once.
TEST_F(SyncDomainTest, AWipeTellsTheApplicationARefusedOneDoesNot)
{
    SyncClient stranger;
    EXPECT_EQ(send(stranger, "clearRepository"), QByteArray());
    SyncClient phone;
    const int64_t id = pair(phone, "Phone");
    ASSERT_EQ(signOn(phone, id), id);
    EXPECT_EQ(text(call(phone, "clearRepository"), "result"), "true");
    // Whatever the calls posted to the main thread has run once this marker has.
    bool settled = false;
    // Events queued for one thread run in the order they were posted, so the marker comes after
    // any notice of a clear. Waiting for the count itself would not catch a second notice.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { settled = true; },
                              Qt::QueuedConnection);
    ASSERT_TRUE(runEventLoopUntil([&] { return settled; }));
    EXPECT_EQ(sheet->clears, 1);
}

TEST(SyncClockTolerance, TheClockToleranceTable)
{
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1714521600000, Qt::UTC);
    struct Case {
        const char* what;
        qint64 clientBehindMs; // how far the client's clock is behind the server's
        double offset;
    };
    // The offset is in seconds and rounded down: 3600003 ms gives 3600, and -3600600 ms gives
    // -3601. The tolerance of 2000 ms has to be tested before rounding, since -1999 ms would
    // otherwise become -2 seconds and count as a real difference.
    const Case cases[] = {
        {"request travel time", 2, 0},
        {"just under the tolerance, either way", 1999, 0},
        {"just under the tolerance, ahead", -1999, 0},
        {"at the tolerance", 2000, 2},
        {"an hour and some travel time", 3600003, 3600},
        {"an hour ahead and some travel time", -3600600, -3601},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BVBrivantaServerAdaptor::offsetBetween(now, now.addMSecs(-c.clientBehindMs)),
                  c.offset)
            << c.what;
    }
    // A client that sends no usable time is taken to share the server's clock.
    EXPECT_EQ(BVBrivantaServerAdaptor::offsetBetween(now, QDateTime()), 0) << "no client time";
}
