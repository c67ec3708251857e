// The peer client against the real Wi-Fi sync service on loopback (one client's road through all
// methods), against scripted replies (what it accepts), and against a stopped server.
#include "SyncServerFixture.h"

#include "LogCapture.h"
#include "LoopbackHTTPServer.h"
#include "TestDatabase.h"

#include "restservice/EXRESTServiceManager.h"
#include "syncclient/BVBrivantaClient.h"
#include "syncclient/BVNewTaskOrder.h"
#include "syncclient/EXRESTConnection.h"

#include <QRegularExpression>
#include <QTcpServer>

#include <mutex>

namespace {

std::shared_ptr<BVCategory> category(const QString& name, int64_t masterId = 0)
{
    auto object = BVCategory::newCategoryWithType(BVCategory::TypeUser, name, 3);
    object->setCreated(QDateTime::currentDateTimeUtc());
    object->setModified(object->created());
    object->setMasterId(masterId);
    return object;
}

std::shared_ptr<BVProject> project(const QString& name, int64_t categoryRef)
{
    auto object = std::make_shared<BVProject>();
    object->setType(1);
    object->setName(name);
    object->setCategoryRef(categoryRef);
    object->setCreated(QDateTime::currentDateTimeUtc());
    object->setModified(object->created());
    return object;
}

std::shared_ptr<BVTask> task(const QString& name, int64_t projectRef, int64_t categoryRef)
{
    auto object = std::make_shared<BVTask>();
    object->setName(name);
    object->setProjectRef(projectRef);
    object->setCategoryRef(categoryRef);
    object->setCreated(QDateTime::currentDateTimeUtc());
    object->setModified(object->created());
    return object;
}

// Two new tasks named after `prefix` ("A0", "A1").
BVClient::Tasks batch(const QString& prefix)
{
    BVClient::Tasks tasks;
    for (int i = 0; i < 2; ++i)
        tasks.push_back(task(prefix + QString::number(i), 3, 4));
    return tasks;
}

EXResultSet rows(std::initializer_list<std::pair<int64_t, int64_t>> pairs)
{
    EXResultSet set;
    for (const auto& pair : pairs) {
        EXResultRow row(2);
        row.setObject(qint64(pair.first), 0);
        row.setObject(qint64(pair.second), 1);
        set.addRow(row);
    }
    return set;
}

// The method a request calls ("syncClientInsertedTasks").
QByteArray methodOf(const LoopbackHTTPServer::Request& request)
{
    const QByteArray line = request.head.left(request.head.indexOf('\r'));
    return line.mid(line.indexOf("/sync.") + 6).split(' ').front();
}

// Each request from `from` on as its method, an insert call with its first task's name
// ("syncClientInsertedTasks N0").
std::vector<std::string> callsOf(const std::vector<LoopbackHTTPServer::Request>& requests,
                                 size_t from)
{
    std::vector<std::string> calls;
    for (size_t i = from; i < requests.size(); ++i) {
        QByteArray line = methodOf(requests[i]);
        const QByteArray& body = requests[i].body;
        if (line == "syncClientInsertedTasks")
            line += " " + body.mid(body.indexOf("CDATA[") + 6).split(']').front();
        calls.push_back(line.toStdString());
    }
    return calls;
}

} // namespace

class PeerClientTest : public SyncServerTest {
protected:
    void SetUp() override
    {
        SyncServerTest::SetUp();
        ASSERT_TRUE(EXRESTServiceManager::startService(service, 0, true));
        client = std::make_unique<BVBrivantaClient>(std::make_shared<EXRESTConnection>(
            QStringLiteral("127.0.0.1"), service->listeningPort()));
    }
    void TearDown() override
    {
        client.reset();
        EXRESTServiceManager::stopAllServices();
        SyncServerTest::TearDown();
    }

    std::unique_ptr<BVBrivantaClient> client;
};

TEST_F(PeerClientTest, AClientsRoadThroughEveryMethod)
{
    LogCapture log;
    EXPECT_EQ(client->negotiateProtocolVersion(3), 3);
    EXPECT_EQ(client->protocolVersion(), 3);

    // Pairing: a code the server does not show is refused; the shown one gives the token.
    const int64_t clientId = client->beginBindingForClientNamed("Desk", 3, false);
    ASSERT_GT(clientId, 0);
    const int64_t code = shownCode();
    ASSERT_GT(code, 0);
    EXPECT_TRUE(client->commitBindingForClient(clientId, code == 1000 ? 1001 : 1000).isNull());
    const QString token = client->commitBindingForClient(clientId, code);
    ASSERT_FALSE(token.isEmpty());
    EXPECT_EQ(client->beginBindingForClientNamed("Other", -1, false) > 0, true);
    client->cancelBinding();

    EXPECT_EQ(client->signOnTrustedClientNamed("Desk", code, "wrong"), 0);
    EXPECT_EQ(client->signOnTrustedClientNamed("Desk", code, token), clientId);
    bool primary = true;
    ASSERT_TRUE(client->beginSyncingIsPrimaryDevice(&primary));
    EXPECT_FALSE(primary);

    // Categories.
    const auto serverCategories = client->listServerInsertedCategoryIds();
    ASSERT_TRUE(serverCategories);
    EXPECT_FALSE(serverCategories->empty());
    BVClient::IdList previous {-7};
    const auto received = client->syncServerInsertedCategoriesWithIds(*serverCategories, previous);
    ASSERT_TRUE(received);
    ASSERT_EQ(received->size(), serverCategories->size());
    EXPECT_EQ(previous.size(), serverCategories->size() + 1);
    EXPECT_EQ(previous.front(), -7);
    EXPECT_EQ(received->front()->masterId(), serverCategories->front());

    const auto categoryIds = client->syncClientInsertedCategories({category("Errands")});
    ASSERT_TRUE(categoryIds);
    ASSERT_EQ(categoryIds->size(), 1u);
    const int64_t errands = categoryIds->front();
    ASSERT_GT(errands, 0);
    EXPECT_TRUE(client->syncClientSequenceForCategoryIds(rows({{errands, 0}})));
    auto renamed = category("Shopping", errands);
    renamed->setModified(renamed->modified().addSecs(60));
    EXPECT_TRUE(client->syncClientUpdatedCategories({renamed}));
    const auto updated = client->syncServerUpdatedCategoriesWithIds({errands});
    ASSERT_TRUE(updated);
    ASSERT_EQ(updated->size(), 1u);
    EXPECT_EQ(updated->front()->name(), QStringLiteral("Shopping"));
    EXPECT_TRUE(client->listServerUpdatedCategoryIds());
    EXPECT_TRUE(client->listServerDeletedCategoryIds());
    const auto categoryOrder = client->syncNormalizedServerCategorySequence();
    ASSERT_TRUE(categoryOrder);
    EXPECT_EQ(categoryOrder->countRows(), int(serverCategories->size()) + 1);

    // Projects.
    const auto projectIds = client->syncClientInsertedProjects({project("House", errands)});
    ASSERT_TRUE(projectIds);
    ASSERT_EQ(projectIds->size(), 1u);
    const int64_t house = projectIds->front();
    EXPECT_TRUE(client->syncClientSequenceForProjectIds(rows({{house, 0}})));
    const auto serverProjects = client->listServerInsertedProjectIds();
    ASSERT_TRUE(serverProjects);
    previous.clear();
    const auto projectsReceived
        = client->syncServerInsertedProjectsWithIds(*serverProjects, previous);
    ASSERT_TRUE(projectsReceived);
    EXPECT_EQ(previous.size(), projectsReceived->size());
    EXPECT_TRUE(client->listServerUpdatedProjectIds());
    EXPECT_TRUE(client->listServerDeletedProjectIds());
    const auto houseBack = client->syncServerUpdatedProjectsWithIds({house});
    ASSERT_TRUE(houseBack);
    ASSERT_EQ(houseBack->size(), 1u);
    EXPECT_EQ(houseBack->front()->name(), QStringLiteral("House"));
    EXPECT_TRUE(client->syncClientUpdatedProjects(*houseBack));
    EXPECT_TRUE(client->syncNormalizedServerProjectSequence());

    // Tasks.
    const auto taskIds = client->syncClientInsertedTasks(
        {task("Paint", house, errands), task("Clean", house, errands)});
    ASSERT_TRUE(taskIds);
    ASSERT_EQ(taskIds->size(), 2u);
    EXPECT_TRUE(client->syncClientSequenceForTaskIds(
        rows({{(*taskIds)[0], 0}, {(*taskIds)[1], (*taskIds)[0]}})));
    EXPECT_TRUE(client->listServerInsertedTaskIds());
    previous.clear();
    EXPECT_TRUE(client->syncServerInsertedTasksWithIds({}, previous));
    EXPECT_TRUE(client->listServerUpdatedTaskIds());
    EXPECT_TRUE(client->listServerDeletedTaskIds());
    const auto tasksBack = client->syncServerUpdatedTasksWithIds(*taskIds);
    ASSERT_TRUE(tasksBack);
    ASSERT_EQ(tasksBack->size(), 2u);
    EXPECT_EQ(tasksBack->at(1)->name(), QStringLiteral("Clean"));
    EXPECT_EQ(tasksBack->at(1)->projectRef(), house);
    EXPECT_TRUE(client->syncClientUpdatedTasks(*tasksBack));
    const auto taskOrder = client->syncNormalizedServerTaskSequenceForProjectWithId(house);
    ASSERT_TRUE(taskOrder);
    EXPECT_EQ(taskOrder->countRows(), 2);
    EXPECT_TRUE(client->syncClientDeletedTasksWithIds({(*taskIds)[1]}));
    EXPECT_TRUE(client->syncClientDeletedProjectsWithIds({}));
    EXPECT_TRUE(client->syncClientDeletedCategoriesWithIds({}));

    EXPECT_TRUE(client->commitSyncing());
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM bv_task WHERE bv_name = 'Paint'"), 1);

    // A second run, given up; then the repository cleared.
    EXPECT_TRUE(client->beginSyncing());
    client->cancelSyncing();
    EXPECT_TRUE(client->clearRepository());
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM bv_task WHERE bv_name = 'Paint'"), 0);

    EXPECT_TRUE(log.contains("[BVBrivantaClient beginBindingForClientNamed:]"));
    EXPECT_TRUE(log.contains("/[BVBrivantaClient beginBindingForClientNamed:]"));
}

TEST(PeerClientAcceptanceTest, RepliesThatAreNotTheExpectedXML)
{
    using Reply = LoopbackHTTPServer::Reply;
    QByteArray body;
    auto server = LoopbackHTTPServer::start([&](const LoopbackHTTPServer::Request&) {
        return Reply {LoopbackHTTPServer::reply("200 OK", "", body)};
    });
    ASSERT_TRUE(server);
    BVBrivantaClient client(std::make_shared<EXRESTConnection>("127.0.0.1", server->port()));

    struct Case {
        const char* what;
        QByteArray reply;
        bool accepted;
    };
    const QByteArray good = "<syncServerInsertedCategoriesResponse><categories><category>"
                            "<created/><modified/><masterId>4</masterId><type>2</type>"
                            "<name>A</name><sequence>1</sequence><indicator>0</indicator>"
                            "</category></categories><previousCategoryIds><int>9</int>"
                            "</previousCategoryIds></syncServerInsertedCategoriesResponse>";
    const Case cases[] = {
        {"the expected reply", good, true},
        {"another root",
         QByteArray(good).replace("syncServerInsertedCategoriesResponse",
                                  "syncServerInsertedProjectsResponse"),
         false},
        {"an empty root", "<syncServerInsertedCategoriesResponse/>", false},
        {"no second element",
         "<syncServerInsertedCategoriesResponse><categories/>"
         "</syncServerInsertedCategoriesResponse>",
         false},
        {"elements swapped",
         "<syncServerInsertedCategoriesResponse><previousCategoryIds/><categories/>"
         "</syncServerInsertedCategoriesResponse>",
         false},
        {"not XML", "Internal error", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        body = c.reply;
        BVClient::IdList previous {1, 2};
        const auto objects = client.syncServerInsertedCategoriesWithIds({4}, previous);
        EXPECT_EQ(bool(objects), c.accepted);
        EXPECT_EQ(previous, c.accepted ? BVClient::IdList({1, 2, 9}) : BVClient::IdList({1, 2}));
        if (objects) {
            ASSERT_EQ(objects->size(), 1u);
            EXPECT_EQ(objects->front()->name(), QStringLiteral("A"));
        }
    }
    // Scalars: an empty token element is no token; a wrong element name is a failure.
    body = "<commitBindingResponse><trustedToken></trustedToken></commitBindingResponse>";
    EXPECT_TRUE(client.commitBindingForClient(1, 1234).isNull());
    body = "<beginSyncingResponse><outcome>true</outcome></beginSyncingResponse>";
    bool primary = true;
    EXPECT_FALSE(client.beginSyncingIsPrimaryDevice(&primary));
    EXPECT_FALSE(primary);
}

TEST(PeerClientAcceptanceTest, AStoppedServerFailsEveryOperation)
{
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const uint16_t port = probe.serverPort();
    probe.close();
    LogCapture log;
    BVBrivantaClient c(std::make_shared<EXRESTConnection>("127.0.0.1", port));
    BVClient::IdList previous {5};
    const BVClient::IdList ids {1};
    EXPECT_EQ(c.negotiateProtocolVersion(3), 0);
    EXPECT_EQ(c.protocolVersion(), 0);
    EXPECT_EQ(c.beginBindingForClientNamed("Desk", 3, false), 0);
    c.cancelBinding();
    EXPECT_TRUE(c.commitBindingForClient(1, 1234).isNull());
    EXPECT_EQ(c.signOnTrustedClientNamed("Desk", 1234, "T"), 0);
    EXPECT_FALSE(c.beginSyncing());
    c.cancelSyncing();
    EXPECT_FALSE(c.commitSyncing());
    EXPECT_FALSE(c.clearRepository());
    EXPECT_FALSE(c.syncClientInsertedCategories({category("A")}));
    EXPECT_FALSE(c.syncClientSequenceForCategoryIds(rows({{1, 0}})));
    EXPECT_FALSE(c.listServerInsertedCategoryIds());
    EXPECT_FALSE(c.syncServerInsertedCategoriesWithIds(ids, previous));
    EXPECT_FALSE(c.syncClientDeletedCategoriesWithIds(ids));
    EXPECT_FALSE(c.listServerDeletedCategoryIds());
    EXPECT_FALSE(c.listServerUpdatedCategoryIds());
    EXPECT_FALSE(c.syncClientUpdatedCategories({category("A")}));
    EXPECT_FALSE(c.syncServerUpdatedCategoriesWithIds(ids));
    EXPECT_FALSE(c.syncNormalizedServerCategorySequence());
    EXPECT_FALSE(c.syncClientInsertedProjects({project("P", 0)}));
    EXPECT_FALSE(c.syncClientSequenceForProjectIds(rows({{1, 0}})));
    EXPECT_FALSE(c.listServerInsertedProjectIds());
    EXPECT_FALSE(c.syncServerInsertedProjectsWithIds(ids, previous));
    EXPECT_FALSE(c.syncClientDeletedProjectsWithIds(ids));
    EXPECT_FALSE(c.listServerDeletedProjectIds());
    EXPECT_FALSE(c.listServerUpdatedProjectIds());
    EXPECT_FALSE(c.syncClientUpdatedProjects({project("P", 0)}));
    EXPECT_FALSE(c.syncServerUpdatedProjectsWithIds(ids));
    EXPECT_FALSE(c.syncNormalizedServerProjectSequence());
    EXPECT_FALSE(c.syncClientInsertedTasks({task("T", 0, 0)}));
    EXPECT_FALSE(c.syncClientSequenceForTaskIds(rows({{1, 0}})));
    EXPECT_FALSE(c.listServerInsertedTaskIds());
    EXPECT_FALSE(c.syncServerInsertedTasksWithIds(ids, previous));
    EXPECT_FALSE(c.syncClientDeletedTasksWithIds(ids));
    EXPECT_FALSE(c.listServerDeletedTaskIds());
    EXPECT_FALSE(c.listServerUpdatedTaskIds());
    EXPECT_FALSE(c.syncClientUpdatedTasks({task("T", 0, 0)}));
    EXPECT_FALSE(c.syncServerUpdatedTasksWithIds(ids));
    EXPECT_FALSE(c.syncNormalizedServerTaskSequenceForProjectWithId(1));
    EXPECT_EQ(previous, BVClient::IdList {5});
    int errors = 0;
    for (const QString& line : log.lines())
        errors += line.startsWith(QStringLiteral("ERROR: ")) ? 1 : 0;
    EXPECT_EQ(errors, 39);
}

// A request sent ahead is answered to the call that asks the same (one request, not two); any
// other call, or a later one sent ahead, waits for it and drops its reply, so no call ever takes
// a reply that was not made for it.
TEST(PeerClientAcceptanceTest, ARequestSentAheadAnswersOnlyTheSameCall)
{
    using Reply = LoopbackHTTPServer::Reply;
    // Answers each task method with one task per asked id, named after the method and the id.
    auto server = LoopbackHTTPServer::start([](const LoopbackHTTPServer::Request& request) {
        const QByteArray line = request.head.left(request.head.indexOf('\r'));
        const QByteArray method = line.mid(line.indexOf("/sync.") + 6).split(' ').front();
        QByteArray tasks;
        QByteArray previous;
        const QRegularExpression id(QStringLiteral("<int>(\\d+)</int>"));
        for (const auto& match : id.globalMatch(QString::fromUtf8(request.body))) {
            const QByteArray number = match.captured(1).toUtf8();
            tasks += "<task><created/><modified/><masterId>" + number + "</masterId><name>"
                + method + " " + number
                + "</name><sequence>1</sequence><outlineLevel>0</outlineLevel><priority>0"
                  "</priority><status>2</status><statusChanged/><due/><repeat>0</repeat>"
                  "<repeatFrequency>0</repeatFrequency><repeatInterval>0</repeatInterval>"
                  "<repeatOccurrences>0</repeatOccurrences><reminder/><projectRef>0"
                  "</projectRef><categoryRef>0</categoryRef><assignedToName/><assignedToRef>0"
                  "</assignedToRef><notes/><flagged>false</flagged></task>";
            previous += "<int>0</int>";
        }
        QByteArray body = "<" + method + "Response><tasks>" + tasks + "</tasks>";
        if (method == "syncClientSequenceForTaskIds")
            body = "<" + method + "Response><result>true</result>";
        if (method == "syncServerInsertedTasks")
            body += "<previousTaskIds>" + previous + "</previousTaskIds>";
        body += "</" + method + "Response>";
        return Reply {LoopbackHTTPServer::reply("200 OK", "", body)};
    });
    ASSERT_TRUE(server);

    using Ids = BVClient::IdList;
    struct Case {
        const char* what;
        std::vector<Ids> ahead;   // sent ahead, in order
        bool updated;             // the call: server-updated tasks, else server-inserted ones
        Ids asked;
        const char* answer;       // the name of the one task answered
        std::vector<const char*> sent; // the requests' methods and ids, in order
    };
    const Case cases[] = {
        {"the same call", {{7}}, false, {7}, "syncServerInsertedTasks 7",
         {"syncServerInsertedTasks 7"}},
        {"other ids", {{7}}, false, {8}, "syncServerInsertedTasks 8",
         {"syncServerInsertedTasks 7", "syncServerInsertedTasks 8"}},
        {"another method with the same body", {{7}}, true, {7}, "syncServerUpdatedTasks 7",
         {"syncServerInsertedTasks 7", "syncServerUpdatedTasks 7"}},
        {"a later one sent ahead", {{7}, {8}}, false, {8}, "syncServerInsertedTasks 8",
         {"syncServerInsertedTasks 7", "syncServerInsertedTasks 8"}},
        {"an earlier one sent ahead", {{7}, {8}}, false, {7}, "syncServerInsertedTasks 7",
         {"syncServerInsertedTasks 7", "syncServerInsertedTasks 8",
          "syncServerInsertedTasks 7"}},
        {"nothing sent ahead", {}, false, {7}, "syncServerInsertedTasks 7",
         {"syncServerInsertedTasks 7"}},
    };
    size_t before = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BVBrivantaClient client(std::make_shared<EXRESTConnection>("127.0.0.1", server->port()));
        for (const Ids& ids : c.ahead)
            client.sendServerInsertedTasksWithIdsAhead(ids);
        Ids previous;
        const auto tasks = c.updated ? client.syncServerUpdatedTasksWithIds(c.asked)
                                     : client.syncServerInsertedTasksWithIds(c.asked, previous);
        ASSERT_TRUE(tasks);
        ASSERT_EQ(tasks->size(), 1u);
        EXPECT_EQ(tasks->front()->name(), QString::fromLatin1(c.answer));
        EXPECT_EQ(previous, c.updated ? Ids() : Ids({0}));
        const auto requests = server->requests();
        std::vector<std::string> sent;
        for (size_t i = before; i < requests.size(); ++i) {
            const QByteArray& head = requests[i].head;
            const QByteArray method = head.mid(head.indexOf("/sync.") + 6).split(' ').front();
            const QByteArray id = requests[i].body.mid(requests[i].body.indexOf("<int>") + 5)
                                      .split('<')
                                      .front();
            sent.push_back((method + " " + id).toStdString());
        }
        before = requests.size();
        EXPECT_EQ(sent, std::vector<std::string>(c.sent.begin(), c.sent.end()));
    }
    // Sent ahead and never asked for: the client waits for the reply as it goes.
    {
        BVBrivantaClient client(std::make_shared<EXRESTConnection>("127.0.0.1", server->port()));
        client.sendServerInsertedTasksWithIdsAhead({9});
    }
    EXPECT_EQ(server->requests().size(), before + 1);
    before = server->requests().size();

    // A batch's order (task, previous task) sent ahead answers only the same rows.
    using Rows = std::vector<Ids>;
    const auto resultSet = [](const Rows& rows) {
        EXResultSet set;
        for (const Ids& values : rows) {
            EXResultRow row(int(values.size()));
            for (size_t c = 0; c < values.size(); ++c)
                row.setObject(qint64(values[c]), int(c));
            set.addRow(row);
        }
        return set;
    };
    const struct {
        const char* what;
        Rows ahead, asked;
        size_t requests;
    } orders[] = {
        {"the same rows", {{5, 0}, {6, 5}}, {{5, 0}, {6, 5}}, 1},
        {"another previous task", {{5, 0}, {6, 5}}, {{5, 0}, {6, 4}}, 2},
        {"a row more", {{5, 0}}, {{5, 0}, {6, 5}}, 2},
        {"a column more", {{5, 0}}, {{5, 0, 0}}, 2},
    };
    for (const auto& c : orders) {
        SCOPED_TRACE(c.what);
        BVBrivantaClient client(std::make_shared<EXRESTConnection>("127.0.0.1", server->port()));
        client.sendClientSequenceForTaskIdsAhead(resultSet(c.ahead));
        EXPECT_TRUE(client.syncClientSequenceForTaskIds(resultSet(c.asked)));
        const auto requests = server->requests();
        ASSERT_EQ(requests.size(), before + c.requests);
        before = requests.size();
        // The request the answer came from holds the asked rows.
        QByteArray written;
        for (const Ids& row : c.asked) {
            written += "<row>";
            for (const int64_t value : row)
                written += "<int>" + QByteArray::number(qint64(value)) + "</int>";
            written += "</row>";
        }
        EXPECT_TRUE(requests.back().body.contains(written)) << requests.back().body.constData();
    }
}

// A batch of new tasks whose request was written early (while the server worked on the batch
// before) goes out only for those very objects: another batch, or a call of another kind in
// between, never sends what was written for them, and nothing goes out twice.
TEST(PeerClientAcceptanceTest, ARequestWrittenEarlyIsSentOnlyForItsOwnObjects)
{
    using Reply = LoopbackHTTPServer::Reply;
    // One master id per task sent; the order call answers yes.
    auto server = LoopbackHTTPServer::start([](const LoopbackHTTPServer::Request& request) {
        const QByteArray line = request.head.left(request.head.indexOf('\r'));
        const QByteArray method = line.mid(line.indexOf("/sync.") + 6).split(' ').front();
        QByteArray body = "<" + method + "Response><result>true</result>";
        if (method == "syncClientInsertedTasks") {
            body = "<" + method + "Response><masterIds>";
            for (qsizetype i = 0; i < request.body.count("<task>"); ++i)
                body += "<int>" + QByteArray::number(i + 1) + "</int>";
            body += "</masterIds>";
        }
        body += "</" + method + "Response>";
        return Reply {LoopbackHTTPServer::reply("200 OK", "", body)};
    });
    ASSERT_TRUE(server);
    using Tasks = BVClient::Tasks;
    const Tasks a = batch(QStringLiteral("A")), b = batch(QStringLiteral("B"));
    struct Case {
        const char* what;
        std::vector<const Tasks*> prepared; // written early, in order
        bool aheadToo; // the asked batch is also sent ahead before the call
        bool orderCallBetween; // an order call goes out between writing and the call
        const Tasks* asked;
    };
    const Case cases[] = {
        {"the same objects", {&a}, false, false, &a},
        {"other objects", {&a}, false, false, &b},
        {"an order call in between", {&a}, false, true, &a},
        {"written for the objects, then for others", {&a, &b}, false, false, &a},
        {"written, then sent ahead", {&a}, true, false, &a},
        {"written for others, then sent ahead", {&b}, true, false, &a},
        {"nothing written", {}, false, false, &a},
    };
    size_t before = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BVBrivantaClient client(std::make_shared<EXRESTConnection>("127.0.0.1", server->port()));
        for (const Tasks* tasks : c.prepared)
            client.prepareClientInsertedTasks(*tasks);
        if (c.orderCallBetween) {
            EXPECT_TRUE(client.syncClientSequenceForTaskIds(rows({{1, 0}})));
        }
        if (c.aheadToo)
            client.sendClientInsertedTasksAhead(*c.asked);
        const auto ids = client.syncClientInsertedTasks(*c.asked);
        ASSERT_TRUE(ids);
        EXPECT_EQ(*ids, BVClient::IdList({1, 2}));
        const auto requests = server->requests();
        ASSERT_EQ(requests.size(), before + (c.orderCallBetween ? 2 : 1));
        before = requests.size();
        // The one insert request went out with the asked objects' own values.
        const QByteArray& body = requests.back().body;
        for (const auto& object : *c.asked)
            EXPECT_TRUE(body.contains("[" + object->name().toUtf8() + "]"))
                << body.constData();
        EXPECT_EQ(body.count("<task>"), qsizetype(c.asked->size()));
        // The objects asked about may change once sent: nothing written for them is left over.
        (*c.asked)[0]->setName(QStringLiteral("Changed"));
        ASSERT_TRUE(client.syncClientInsertedTasks(*c.asked));
        before = server->requests().size();
        EXPECT_TRUE(server->requests().back().body.contains("[Changed]"));
        (*c.asked)[0]->setName(c.asked == &b ? QStringLiteral("B0") : QStringLiteral("A0"));
    }
}

// A batch's order call sent ahead with the next batch's insert behind it: the insert goes out
// on its own as soon as the order's reply answers true, with the cookies that reply brought,
// and is taken by the insert call of those objects; after any other reply it never goes out,
// and a call of anything else never gets its answer.
TEST(PeerClientAcceptanceTest, TheNextInsertGoesOutAsTheOrderReplyAnswersTrueAndNeverElse)
{
    using Reply = LoopbackHTTPServer::Reply;
    std::mutex lock;
    Reply orderReply; // the order call's reply of the case
    auto server = LoopbackHTTPServer::start([&](const LoopbackHTTPServer::Request& request) {
        const QByteArray method = methodOf(request);
        if (method == "syncClientSequenceForTaskIds") {
            std::lock_guard guard(lock);
            return orderReply;
        }
        QByteArray body = "<" + method + "Response><masterIds>";
        for (qsizetype i = 0; i < request.body.count("<task>"); ++i)
            body += "<int>" + QByteArray::number(i + 1) + "</int>";
        body += "</masterIds></" + method + "Response>";
        // The session's cookies, replaced in part by the order reply's.
        return Reply {LoopbackHTTPServer::reply(
            "200 OK", "Set-Cookie: session=old\r\nSet-Cookie: other=kept\r\n", body)};
    });
    ASSERT_TRUE(server);
    const auto order = [](const QByteArray& result, const QByteArray& headers = {}) {
        return Reply {LoopbackHTTPServer::reply(
            "200 OK", headers,
            "<syncClientSequenceForTaskIdsResponse><result>" + result
                + "</result></syncClientSequenceForTaskIdsResponse>")};
    };
    using Tasks = BVClient::Tasks;
    const Tasks first = batch(QStringLiteral("F")), next = batch(QStringLiteral("N")),
                other = batch(QStringLiteral("O"));
    enum class Then { InsertNext, InsertOther, OtherOrder };
    struct Case {
        const char* what;
        Reply reply;
        bool answer; // what the order call asked answers
        Then then;   // the calls after the order sent ahead
        std::vector<const char*> sent; // each request's method (and first task), in order
        int unreadable = 0; // the order reply is reported as not reading as XML
    };
    const Case cases[] = {
        {"true", order("true", "Set-Cookie: session=new\r\n"), true, Then::InsertNext,
         {"syncClientSequenceForTaskIds", "syncClientInsertedTasks N0"}},
        {"TRUE", order("TRUE"), true, Then::InsertNext,
         {"syncClientSequenceForTaskIds", "syncClientInsertedTasks N0"}},
        {"false", order("false"), false, Then::InsertNext, {"syncClientSequenceForTaskIds"}},
        {"another method's reply",
         Reply {LoopbackHTTPServer::reply("200 OK", "",
                                          "<otherResponse><result>true</result></otherResponse>")},
         false, Then::InsertNext, {"syncClientSequenceForTaskIds"}},
        {"an empty reply", Reply {LoopbackHTTPServer::reply("200 OK", "", "")}, false,
         Then::InsertNext, {"syncClientSequenceForTaskIds"}, 1},
        {"a reply cut short",
         Reply {LoopbackHTTPServer::reply(
             "200 OK", "", "<syncClientSequenceForTaskIdsResponse><result>true</result>")},
         false, Then::InsertNext, {"syncClientSequenceForTaskIds"}, 1},
        {"true, then other objects' insert", order("true"), true, Then::InsertOther,
         {"syncClientSequenceForTaskIds", "syncClientInsertedTasks N0",
          "syncClientInsertedTasks O0"}},
        {"true, then another order call", order("true"), true, Then::OtherOrder,
         {"syncClientSequenceForTaskIds", "syncClientInsertedTasks N0",
          "syncClientSequenceForTaskIds"}},
    };
    const EXResultSet sequence = rows({{1, 0}, {2, 1}});
    size_t before = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            std::lock_guard guard(lock);
            orderReply = c.reply;
        }
        LogCapture log;
        {
            BVBrivantaClient client(
                std::make_shared<EXRESTConnection>("127.0.0.1", server->port()));
            // As a run does: a batch inserted, the next one written early, the order sent ahead.
            ASSERT_TRUE(client.syncClientInsertedTasks(first));
            ++before;
            client.prepareClientInsertedTasks(next);
            client.sendClientSequenceForTaskIdsAhead(sequence, next);
            if (c.answer && c.then == Then::InsertNext) {
                // Out with no call made on this thread: the order's reply sent it.
                ASSERT_TRUE(
                    server->waitFor([&] { return server->requests().size() == before + 2; }));
            }
            EXPECT_EQ(client.syncClientSequenceForTaskIds(
                          c.then == Then::OtherOrder ? rows({{1, 0}}) : sequence),
                      c.answer);
            if (c.answer && c.then != Then::OtherOrder) {
                const Tasks& asked = c.then == Then::InsertOther ? other : next;
                client.sendClientInsertedTasksAhead(asked);
                const auto ids = client.syncClientInsertedTasks(asked);
                ASSERT_TRUE(ids);
                EXPECT_EQ(*ids, BVClient::IdList({1, 2}));
            }
            // Gone, the client has waited for whatever it still had out.
        }
        const auto requests = server->requests();
        const std::vector<std::string> sent = callsOf(requests, before);
        before = requests.size();
        EXPECT_EQ(sent, std::vector<std::string>(c.sent.begin(), c.sent.end()));
        // A reply that does not read is reported once, by the call.
        EXPECT_EQ(log.lines().filter(QStringLiteral("ERROR: Could not parse XML")).size(),
                  c.unreadable);
        // The batch the reply sent carries the cookies held once that reply is taken.
        if (sent.size() > 1) {
            const QByteArray& head = requests[requests.size() - sent.size() + 1].head;
            const QByteArray cookies = c.reply.bytes.contains("session=new")
                                           ? "Cookie: session=new; other=kept\r\n"
                                           : "Cookie: session=old; other=kept\r\n";
            EXPECT_TRUE(head.contains(cookies)) << head.constData();
        }
    }
}

// A batch's insert call sent ahead, with its order call given for that call's reply: the order
// call goes out by itself as soon as the reply gives each task an id (no call made on this
// thread), with those ids in its rows and the cookies that reply brought, and the next batch's
// insert follows it on its "true". After a reply short of ids, with a 0 or a negative id, of
// another method, empty, cut short or dropped, or once taken back before the reply, nothing more
// goes out; taken back once out, it is still the one the order call takes.
TEST(PeerClientAcceptanceTest, TheOrderCallGoesOutAsTheInsertReplyGivesEachTaskAnIdAndNeverElse)
{
    using Reply = LoopbackHTTPServer::Reply;
    std::mutex lock;
    Reply insertReply; // the first batch's insert reply of the case
    auto server = LoopbackHTTPServer::start([&](const LoopbackHTTPServer::Request& request) {
        const QByteArray method = methodOf(request);
        if (method == "syncClientInsertedTasks" && request.body.contains("[F0]")) {
            std::lock_guard guard(lock);
            return insertReply;
        }
        QByteArray body = "<" + method + "Response><result>true</result></" + method + "Response>";
        if (method == "syncClientInsertedTasks")
            body = "<" + method + "Response><masterIds><int>21</int><int>22</int></masterIds></"
                + method + "Response>";
        return Reply {LoopbackHTTPServer::reply("200 OK", "Set-Cookie: session=newer\r\n", body)};
    });
    ASSERT_TRUE(server);
    const auto inserted = [](const QByteArray& ids) {
        return Reply {LoopbackHTTPServer::reply(
            "200 OK", "Set-Cookie: session=new\r\n",
            "<syncClientInsertedTasksResponse><masterIds>" + ids
                + "</masterIds></syncClientInsertedTasksResponse>")};
    };
    enum class Stop { No, BeforeTheReply, OnceOut };
    struct Case {
        const char* what;
        Reply reply;
        std::optional<BVClient::IdList> answer; // what the insert call answers
        Stop stop;
        bool sent; // the order call and the next insert went out
        int unreadable = 0; // the insert reply is reported as not reading as XML
    };
    const QByteArray both = "<int>11</int><int>12</int>";
    const Case cases[] = {
        {"an id for each", inserted(both), BVClient::IdList {11, 12}, Stop::No, true},
        {"one id short", inserted("<int>11</int>"), BVClient::IdList {11}, Stop::No, false},
        {"an id of 0", inserted("<int>11</int><int>0</int>"), BVClient::IdList {11, 0},
         Stop::No, false},
        {"a negative id", inserted("<int>-11</int><int>12</int>"), BVClient::IdList {-11, 12},
         Stop::No, false},
        {"another method's reply",
         Reply {LoopbackHTTPServer::reply("200 OK", "",
                                          "<otherResponse><masterIds>" + both
                                              + "</masterIds></otherResponse>")},
         std::nullopt, Stop::No, false},
        {"an empty reply", Reply {LoopbackHTTPServer::reply("200 OK", "", "")}, std::nullopt,
         Stop::No, false, 1},
        {"a reply cut short",
         Reply {LoopbackHTTPServer::reply(
             "200 OK", "", "<syncClientInsertedTasksResponse><masterIds>" + both)},
         std::nullopt, Stop::No, false, 1},
        {"a dropped connection", Reply {{}, false, true}, std::nullopt, Stop::No, false},
        {"taken back before the reply", inserted(both), BVClient::IdList {11, 12},
         Stop::BeforeTheReply, false},
        {"taken back once out", inserted(both), BVClient::IdList {11, 12}, Stop::OnceOut, true},
    };
    TestDatabase database;
    ASSERT_TRUE(database.open(QStringLiteral("order.sqlite")));
    using Tasks = BVClient::Tasks;
    const Tasks first = batch(QStringLiteral("F")), next = batch(QStringLiteral("N"));
    BVTaskDescriptor::MainOrderMemo memo;
    const auto order = BVNewTaskOrder::make(*database.broker, first, memo);
    ASSERT_TRUE(order);
    size_t before = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            std::lock_guard guard(lock);
            insertReply = c.reply;
        }
        LogCapture log;
        {
            BVBrivantaClient client(
                std::make_shared<EXRESTConnection>("127.0.0.1", server->port()));
            // The insert's reply waits for a second request, from another client.
            server->holdRepliesUntil(before + 2);
            client.sendClientInsertedTasksAhead(first);
            client.prepareClientInsertedTasks(next);
            ASSERT_TRUE(client.sendClientSequenceForTaskIdsOnReply(first, *order, &next));
            if (c.stop == Stop::BeforeTheReply) {
                EXPECT_FALSE(client.stopSendingOnReply());
            }
            ASSERT_TRUE(server->waitFor([&] { return server->requests().size() == before + 1; }));
            {
                BVBrivantaClient other(
                    std::make_shared<EXRESTConnection>("127.0.0.1", server->port()));
                EXPECT_TRUE(other.commitSyncing());
            }
            if (c.sent) {
                // Out with no call made on this thread: the insert's reply sent them.
                ASSERT_TRUE(
                    server->waitFor([&] { return server->requests().size() == before + 4; }));
            }
            if (c.stop == Stop::OnceOut) {
                EXPECT_TRUE(client.stopSendingOnReply());
            }
            const auto ids = client.syncClientInsertedTasks(first);
            EXPECT_EQ(ids, c.answer);
            if (ids && BVNewTaskOrder::answersEach(*ids, first.size())) {
                EXPECT_TRUE(client.syncClientSequenceForTaskIds(order->rows(*ids)));
                client.sendClientInsertedTasksAhead(next);
                EXPECT_EQ(client.syncClientInsertedTasks(next), BVClient::IdList({21, 22}));
            }
            // Gone, the client has waited for whatever it still had out.
        }
        server->holdRepliesUntil(0);
        const auto requests = server->requests();
        // Whatever the HTTP layer tries again on a dropped connection counts once.
        std::vector<std::string> sent;
        for (const std::string& call : callsOf(requests, before)) {
            if (std::find(sent.begin(), sent.end(), call) == sent.end())
                sent.push_back(call);
        }
        std::vector<std::string> expected {"syncClientInsertedTasks F0", "commitSyncing"};
        const bool placed = c.answer && BVNewTaskOrder::answersEach(*c.answer, first.size());
        if (placed) {
            expected.push_back("syncClientSequenceForTaskIds");
            expected.push_back("syncClientInsertedTasks N0");
        }
        EXPECT_EQ(sent, expected);
        if (placed) {
            // Each sent once; the order call with the reply's ids and cookies, the next insert
            // with those the order's reply brought.
            ASSERT_EQ(requests.size(), before + 4);
            const auto& orderCall = requests[before + 2];
            EXPECT_TRUE(orderCall.body.contains("<row><int>11</int><int>0</int></row><row><int>"
                                                "12</int><int>0</int></row>"))
                << orderCall.body.constData();
            EXPECT_TRUE(orderCall.head.contains("Cookie: session=new\r\n"))
                << orderCall.head.constData();
            EXPECT_TRUE(requests[before + 3].head.contains("Cookie: session=newer\r\n"))
                << requests[before + 3].head.constData();
        }
        before = requests.size();
        // A reply that does not read is reported once, by the call.
        EXPECT_EQ(log.lines().filter(QStringLiteral("ERROR: Could not parse XML")).size(),
                  c.unreadable);
    }
}

// A peer that drops the request sent ahead: the call fails as a call made without sending
// ahead does, without asking the peer once more.
TEST(PeerClientAcceptanceTest, ARequestSentAheadThatFailedIsNotSentAgain)
{
    auto server = LoopbackHTTPServer::start(
        [](const LoopbackHTTPServer::Request&) { return LoopbackHTTPServer::Reply {{}, false, true}; });
    ASSERT_TRUE(server);
    BVClient::IdList previous;
    {
        BVBrivantaClient client(std::make_shared<EXRESTConnection>("127.0.0.1", server->port()));
        EXPECT_FALSE(client.syncServerInsertedTasksWithIds({7}, previous));
    }
    // Whatever the HTTP layer tries on a dropped connection, one call puts this many on the wire.
    const size_t once = server->requests().size();
    ASSERT_GT(once, 0u);
    {
        BVBrivantaClient client(std::make_shared<EXRESTConnection>("127.0.0.1", server->port()));
        client.sendServerInsertedTasksWithIdsAhead({7});
        EXPECT_FALSE(client.syncServerInsertedTasksWithIds({7}, previous));
    }
    EXPECT_EQ(server->requests().size(), 2 * once);
}
