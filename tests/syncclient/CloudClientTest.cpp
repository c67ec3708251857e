// The cloud client against the fake cloud service over TLS: every call with its result, the
// sync client interface on top, the legacy calls, the self-test, and what the client makes of
// a service that answers wrongly, slowly or not at all.
#include "syncclient/BVCloudClient.h"

#include "FakeCloudServer.h"
#include "LogCapture.h"

#include "httpclient/NXHTTPRequest.h"
#include "syncclient/EXRESTConnection.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

using Fault = FakeCloud::Fault;
using IdList = BVClient::IdList;

// This account is added to the fake service in SetUp, so a test that signs on or creates users
// starts with "anna" already taken.
const QString kLogin = QStringLiteral("anna");
// The space and the ampersand both have to be escaped in form data. Comparing this value with what
// the service received therefore also tests the escaping, and the log test searches for its
// pieces.
const QString kPassword = QStringLiteral("s3cret pass&word");

std::shared_ptr<BVCategory> category(const QString& name)
{
    return BVCategory::newCategoryWithType(BVCategory::TypeUser, name, 0);
}

// The project number need not belong to an existing project: tests insert tasks for projects 5 and
// 6 without creating either.
std::shared_ptr<BVTask> task(const QString& name, int64_t projectId)
{
    auto task = std::make_shared<BVTask>();
    task->setName(name);
    task->setProjectRef(projectId);
    return task;
}

// Gives gtest a type it prints readably when a comparison fails. A null and an empty QString both
// become an empty string here, so tests that care about null ask isNull() instead.
std::string text(const QString& string)
{
    return string.toStdString();
}

// Builds the two-column form the sequence calls take: an id in column 0 and the id it follows in
// column 1, with 0 for the first in order.
EXResultSet table(const std::vector<std::pair<int64_t, int64_t>>& rows)
{
    EXResultSet set;
    for (const auto& [first, second] : rows) {
        EXResultRow row(2);
        // The explicit qint64 matters where int64_t is a long: QVariant's own 64-bit integer type
        // is qint64, a long long.
        row.setObject(QVariant::fromValue<qint64>(first), 0);
        row.setObject(QVariant::fromValue<qint64>(second), 1);
        set.addRow(row);
    }
    return set;
}

// Gives each test a fresh service with one account and a client that is not signed on yet. Tests
// obtain the token themselves, through signOn() or one of the authenticate calls.
class CloudClientTest : public ::testing::Test {
protected:
    // The order counts: the server's address is known only once it runs, and the environment
    // variable must be set before createForService() is called. A failed ASSERT here makes gtest
    // skip the test body.
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        ASSERT_TRUE(server.trustAuthority());
        token = cloud().addUser(kLogin, kPassword, QStringLiteral("anna@example.org"));
        qputenv("BRIVANTA_CLOUD_URL", server.url().toUtf8());
        client = BVCloudClient::createForService();
        ASSERT_TRUE(client);
    }

    FakeCloud& cloud() { return server.cloud(); }
    // Needs at least one recorded request, since back() on an empty list is undefined. The result
    // is a copy, so later calls do not change it.
    FakeCloud::Request last() { return server.cloud().requests().back(); }
    // Signed, so that it compares with plain integer literals without mixing signed and unsigned
    // values.
    qsizetype requestCount() { return qsizetype(server.cloud().requests().size()); }
    // Hands the client an existing token with a device name and type, so no password is sent. A
    // failed ASSERT leaves only this helper, and the calling test goes on.
    void signOn(const QString& device = QStringLiteral("Desk"))
    {
        ASSERT_TRUE(client->signOnTrustedClientNamed(device, token, 3));
    }

    // Declared before the client and so destroyed after it: the server outlives the client that
    // talks to it.
    FakeCloudServer server;
    QString token;
    std::shared_ptr<BVCloudClient> client;
};

} // namespace

// The steps build on one another: the token is null after a wrong password, set by the right one,
// and must then survive a refused token check and the creation of other accounts.
TEST_F(CloudClientTest, AccountsTokensAndTheProtocolVersion)
{
    EXPECT_TRUE(client->bvUsersAuthenticate(kLogin, QStringLiteral("wrong")).isNull());
    EXPECT_TRUE(client->token().isNull());
    EXPECT_EQ(text(client->bvUsersAuthenticate(kLogin, kPassword)), text(token));
    EXPECT_EQ(text(client->token()), text(token));
    // The password arrives with its space and ampersand intact, so it was escaped and unescaped
    // correctly on the way.
    EXPECT_EQ(last().value(QStringLiteral("password")), kPassword);

    EXPECT_TRUE(client->bvUsersCheckToken(token));
    EXPECT_EQ(text(client->login()), "anna");
    // The envelope's token and the argument both travel; the fake signs the later one.
    EXPECT_EQ(last().count(QStringLiteral("auth_token")), 2);
    // A refused check leaves the earlier token in place. The legacy tlAuthCheckToken behaves
    // differently and keeps the token it was given.
    EXPECT_FALSE(client->bvUsersCheckToken(QStringLiteral("forged")));
    EXPECT_EQ(text(client->token()), text(token));

    EXPECT_EQ(text(client->bvReflectionProtocolInfo()), "1.0");

    // One attempt to create an account, with the error number the service should answer.
    struct Case {
        const char* login;
        const char* password;
        const char* confirmation;
        const char* email;
        int64_t error; // 0: created
    };
    // The order of the rows matters. "bob" must exist before "bob2" tries the same address in
    // capitals, which gives 4 because case is ignored. The other refusals are a confirmation that
    // differs (1), an empty login or malformed address (2) and a login already taken (3).
    const Case cases[] = {
        {"bob", "pw", "pw", "bob@example.org", 0},
        {"carl", "pw", "other", "carl@example.org", 1},
        {"", "pw", "pw", "nobody@example.org", 2},
        {"dora", "pw", "pw", "no address", 2},
        {"anna", "pw", "pw", "anna2@example.org", 3},
        {"bob2", "pw", "pw", "BOB@example.org", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.login);
        // 99 is a number the service does not answer here, so it shows whether the error was
        // touched. For "carl" it must become 1; for "bob", who is created, it must still be 99.
        BVError error(99);
        const QString created = client->bvUsersCreateUser(
            QString::fromLatin1(c.login), QString::fromLatin1(c.password),
            QString::fromLatin1(c.confirmation), QString::fromLatin1(c.email), &error);
        EXPECT_EQ(created.isNull(), c.error != 0);
        EXPECT_EQ(error.code(), c.error ? c.error : 99);
    }
    EXPECT_EQ(text(client->token()), text(token)); // a new account's token is not held
    // Neither a reply that is not ok nor one that is not XML yields an error number, so the client
    // reports -1. That differs both from the untouched 99 and from the service's own 1 to 4.
    for (Fault fault : {Fault::NotOk, Fault::NotXml}) {
        cloud().setFault(QStringLiteral("bv.users.create"), fault);
        BVError error(99);
        EXPECT_TRUE(client
                        ->bvUsersCreateUser(QStringLiteral("eve"), QStringLiteral("pw"),
                                            QStringLiteral("pw"), QStringLiteral("eve@example.org"),
                                            &error)
                        .isNull());
        EXPECT_EQ(error.code(), -1);
    }
}

TEST_F(CloudClientTest, DevicesSynchronisationsAndTheirChangeCounts)
{
    bool primary = false;
    BVError error(99);
    // Reads the client's counts anew at each call, in a fixed order: inserted, updated, deleted
    // for categories, then the same for projects and for tasks. Index 3 is thus the projects
    // inserted.
    const auto counts = [&] {
        return std::vector<int64_t> {client->categoriesInsertedSinceLastSynchronization(),
                                     client->categoriesUpdatedSinceLastSynchronization(),
                                     client->categoriesDeletedSinceLastSynchronization(),
                                     client->projectsInsertedSinceLastSynchronization(),
                                     client->projectsUpdatedSinceLastSynchronization(),
                                     client->projectsDeletedSinceLastSynchronization(),
                                     client->tasksInsertedSinceLastSynchronization(),
                                     client->tasksUpdatedSinceLastSynchronization(),
                                     client->tasksDeletedSinceLastSynchronization()};
    };
    // Before any synchronization the counts are unknown and read -1. The first successful create
    // turns them into real zeros.
    EXPECT_EQ(counts(), std::vector<int64_t>(9, -1));
    // The calls below are signed with the token this one obtains.
    client->bvUsersAuthenticate(kLogin, kPassword);
    ASSERT_TRUE(client->bvSynchronizationsCreate(QStringLiteral("Desk"), 3, &primary, &error));
    EXPECT_TRUE(primary);
    EXPECT_EQ(counts(), std::vector<int64_t>(9, 0));
    // The trailing Z marks the time as UTC, so the service need not know the device's time zone.
    EXPECT_TRUE(last().value(QStringLiteral("started_at_client_time")).endsWith(u'Z'));
    // Desk's synchronization is still open, and the account allows one at a time, so a second
    // device gets error 5.
    EXPECT_FALSE(client->bvSynchronizationsCreate(QStringLiteral("Laptop"), 3, &primary, &error));
    EXPECT_EQ(error.code(), 5);
    // An empty name answers 6 even though Desk's synchronization is still open. QString("") is
    // empty but not null, unlike QString().
    EXPECT_FALSE(client->bvSynchronizationsCreate(QString(""), 3, &primary, &error));
    EXPECT_EQ(error.code(), 6);
    // State 1 travels as the word "finished" and closes Desk's synchronization. Without it the
    // Laptop's create below would be refused as before.
    ASSERT_TRUE(client->bvSynchronizationsUpdate(QStringLiteral("Desk"), 1));
    EXPECT_EQ(text(last().value(QStringLiteral("state"))), "finished");

    // Another device adds two categories and changes one.
    ASSERT_TRUE(client->bvSynchronizationsCreate(QStringLiteral("Laptop"), 3, &primary, nullptr));
    // Only the first device of the account became primary by itself; the second one does not.
    EXPECT_FALSE(primary);
    const auto ids = client->bvCategoriesInsert({category("Calls"), category("Errands")});
    ASSERT_TRUE(ids && ids->size() == 2);
    // The category is read back so that the update works on an object carrying the id the service
    // gave it.
    auto listed = client->bvCategoriesListWithIds({ids->front()}, nullptr);
    ASSERT_TRUE(listed && listed->size() == 1);
    ASSERT_TRUE(client->bvCategoriesUpdate(*listed));
    ASSERT_TRUE(client->bvSynchronizationsUpdate(QStringLiteral("Laptop"), 1));
    ASSERT_TRUE(client->bvSynchronizationsCreate(QStringLiteral("Desk"), 3, nullptr, nullptr));
    // The category that was both added and changed counts as inserted only: Desk has not seen it
    // yet, so for Desk it is simply new. Hence 2 inserted and 0 updated, not 2 and 1.
    EXPECT_EQ(counts(), (std::vector<int64_t> {2, 0, 0, 0, 0, 0, 0, 0, 0}));
    // A state word the client does not know is left out, and the service refuses.
    EXPECT_FALSE(client->bvSynchronizationsUpdate(QStringLiteral("Desk"), 7));
    EXPECT_EQ(last().count(QStringLiteral("state")), 0);
    {
        // The capture lives in its own block, so it hears this one call and nothing after it. A
        // successful destroy must log exactly this line.
        LogCapture log;
        EXPECT_TRUE(client->bvSynchronizationsDestroy(QStringLiteral("Desk")));
        EXPECT_EQ(log.lines(),
                  QStringList {QStringLiteral("==> REST: bv.synchronizations.destroy")});
    }
    EXPECT_FALSE(cloud().hasOpenSynchronization(kLogin));

    // Counts a reply leaves out read -1.
    cloud().setFault(QStringLiteral("bv.synchronizations.create"), Fault::LeaveCountsOut);
    ASSERT_TRUE(client->bvSynchronizationsCreate(QStringLiteral("Desk"), 3, nullptr, nullptr));
    // The task counts were 0 after the previous create and are now -1, so a count missing from the
    // reply does not keep its old value. The two categories are reported again.
    EXPECT_EQ(counts(), (std::vector<int64_t> {2, 0, 0, 0, 0, 0, -1, -1, -1}));

    const auto devices = client->bvDevicesList();
    ASSERT_TRUE(devices && devices->size() == 2);
    EXPECT_EQ(text(devices->at(0).name()), "Desk");
    EXPECT_TRUE(devices->at(0).isPrimary());
    EXPECT_TRUE(devices->at(0).synced().isValid());
    EXPECT_EQ(devices->at(1).type(), 3);
    // Updating and destroying a device go by its id, while bvDevicesShow looks it up by name.
    const int64_t laptop = devices->at(1).masterId();
    // An account has one primary device: making the Laptop primary takes the mark away from Desk,
    // as the two lookups below confirm.
    EXPECT_TRUE(client->bvDevicesUpdate(laptop, true));
    EXPECT_EQ(text(last().value(QStringLiteral("is_primary"))), "1");
    EXPECT_TRUE(client->bvDevicesShow(QStringLiteral("Laptop"))->isPrimary());
    EXPECT_FALSE(client->bvDevicesShow(QStringLiteral("Desk"))->isPrimary());
    EXPECT_FALSE(client->bvDevicesShow(QStringLiteral("Phone")));
    EXPECT_TRUE(client->bvDevicesDestroy(laptop));
    // The device is already gone, so the same call now fails rather than counting as done.
    EXPECT_FALSE(client->bvDevicesDestroy(laptop));
    EXPECT_EQ(client->bvDevicesList()->size(), 1u);
}

TEST_F(CloudClientTest, ObjectsTheirIdsAndTheirOrder)
{
    client->bvUsersAuthenticate(kLogin, kPassword);
    const auto ids = client->bvCategoriesInsert({category("A"), category("B"), category("C")});
    ASSERT_TRUE(ids && ids->size() == 3);
    EXPECT_EQ(client->bvCategoriesListIdsWithMode(0), ids);
    EXPECT_EQ(text(last().value(QStringLiteral("mode"))), "all");

    // The stale 99 shows that the list is replaced and not appended to.
    IdList previous {99};
    auto categories = client->bvCategoriesListWithIds(*ids, &previous);
    ASSERT_TRUE(categories && categories->size() == 3);
    EXPECT_EQ(text(last().value(QStringLiteral("include_sequence"))), "1");
    // Runs parallel to the requested ids: A follows nothing (0), B follows A and C follows B.
    EXPECT_EQ(previous, (IdList {0, ids->at(0), ids->at(1)}));
    EXPECT_EQ(text(categories->at(1)->name()), "B");
    EXPECT_EQ(categories->at(1)->masterId(), ids->at(1));

    // The name holds an ampersand, a tag and the "]]>" that ends a CDATA section. It must survive
    // the way to the service and, further down, the way back.
    categories->at(1)->setName(QStringLiteral("B & more ]]> <yes>"));
    ASSERT_TRUE(client->bvCategoriesUpdate(*categories));
    EXPECT_EQ(text(cloud().field(kLogin, 0, ids->at(1), QStringLiteral("name"))),
              "B & more ]]> <yes>");
    EXPECT_EQ(text(client->bvCategoriesListWithIds({ids->at(1)}, nullptr)->front()->name()),
              "B & more ]]> <yes>");

    // Places the id directly behind the given previous id, where 0 means the front. A, B, C
    // becomes C, A, B.
    ASSERT_TRUE(client->bvCategoriesAdjustSequenceForIds({ids->at(2)}, {0}));
    EXPECT_EQ(cloud().orderedIds(kLogin, 0), (IdList {ids->at(2), ids->at(0), ids->at(1)}));
    IdList sequences {42};
    EXPECT_EQ(client->bvCategoriesGetSequence(&sequences),
              (IdList {ids->at(2), ids->at(0), ids->at(1)}));
    EXPECT_EQ(sequences, (IdList {1, 2, 3}));
    // Pairs ids with numbers, and the service sorts by number: A gets 30, B 20 and C 10, which
    // reverses the order to C, B, A.
    ASSERT_TRUE(client->bvCategoriesApplySequence(*ids, {30, 20, 10}));
    EXPECT_EQ(cloud().orderedIds(kLogin, 0), (IdList {ids->at(2), ids->at(1), ids->at(0)}));
    // Normalizing renumbers 10, 20, 30 to 1, 2, 3. The order stays, as the list after A's removal
    // shows: C, B.
    ASSERT_TRUE(client->bvCategoriesNormalizeSequence());
    client->bvCategoriesGetSequence(&sequences);
    EXPECT_EQ(sequences, (IdList {1, 2, 3}));
    ASSERT_TRUE(client->bvCategoriesDestroyWithIds({ids->at(0)}));
    EXPECT_EQ(client->bvCategoriesListIdsWithMode(0), (IdList {ids->at(2), ids->at(1)}));

    // Tasks name their project only above 0 when listing, always when asking the order.
    const auto taskIds = client->bvTasksInsert({task("T1", 5), task("T2", 5), task("T3", 6)});
    ASSERT_TRUE(taskIds && taskIds->size() == 3);
    EXPECT_EQ(client->bvTasksListIdsWithMode(0)->size(), 3u);
    EXPECT_EQ(last().count(QStringLiteral("project_id")), 0);
    EXPECT_EQ(client->bvTasksListIdsWithMode(4, 5), (IdList {taskIds->at(0), taskIds->at(1)}));
    EXPECT_EQ(text(last().value(QStringLiteral("project_id"))), "5");
    // A null pointer is allowed when the caller wants only the ids and not their sequence numbers.
    EXPECT_EQ(client->bvTasksGetSequence(nullptr, 6), (IdList {taskIds->at(2)}));
    EXPECT_EQ(text(last().value(QStringLiteral("project_id"))), "6");
    client->bvTasksGetSequence(nullptr, 0);
    EXPECT_EQ(text(last().value(QStringLiteral("project_id"))), "0");
    EXPECT_TRUE(client->bvTasksNormalizeSequenceWithProjectId(5));
    EXPECT_EQ(text(last().value(QStringLiteral("project_id"))), "5");
    const auto tasks = client->bvTasksListWithIds(*taskIds, nullptr);
    ASSERT_TRUE(tasks && tasks->size() == 3);
    EXPECT_EQ(tasks->at(2)->projectRef(), 6);

    // The projects' calls name their kind.
    const auto projectIds = client->bvProjectsInsert({std::make_shared<BVProject>()});
    ASSERT_TRUE(projectIds && projectIds->size() == 1);
    EXPECT_EQ(text(last().method), "bv.projects.insert");
    EXPECT_EQ(client->bvProjectsListWithIds(*projectIds, nullptr)->size(), 1u);
}

TEST_F(CloudClientTest, TheSyncInterfaceMapsOntoTheCalls)
{
    // The device name stored here is what beginSyncing sends later, as those calls take none
    // themselves.
    signOn();
    EXPECT_EQ(text(client->deviceName()), "Desk");
    EXPECT_EQ(client->deviceType(), 3);
    EXPECT_EQ(text(client->token()), text(token));
    bool primary = false;
    ASSERT_TRUE(client->beginSyncingIsPrimaryDevice(&primary));
    EXPECT_TRUE(primary);
    EXPECT_EQ(text(last().value(QStringLiteral("device_name"))), "Desk");

    const auto ids = client->syncClientInsertedTasks({task("A", 5), task("B", 5), task("C", 5)});
    ASSERT_TRUE(ids && ids->size() == 3);
    // The rows say C comes first, A follows C and B follows A. The client splits them into two
    // parallel lists, so the position of an id in one must match its predecessor in the other.
    ASSERT_TRUE(client->syncClientSequenceForTaskIds(
        table({{ids->at(2), 0}, {ids->at(0), ids->at(2)}, {ids->at(1), ids->at(0)}})));
    // Compared letter for letter. With C, A and B as %1, %2 and %3, the previous ids are 0, C and
    // A; arg() replaces both places where a marker occurs.
    EXPECT_EQ(text(last().value(QStringLiteral("data"))),
              text(QStringLiteral("<sequence><ids><id>%1</id><id>%2</id><id>%3</id></ids>"
                                  "<previous_ids><id>0</id><id>%1</id><id>%2</id></previous_ids>"
                                  "</sequence>")
                       .arg(ids->at(2))
                       .arg(ids->at(0))
                       .arg(ids->at(1))));

    IdList previous;
    ASSERT_TRUE(client->syncServerInsertedTasksWithIds(*ids, previous));
    EXPECT_EQ(text(last().value(QStringLiteral("include_sequence"))), "1");
    // Answered in the order of the ids asked for, A, B, C, and not in sorted order: A follows C, B
    // follows A and C is first, which gives C, A, 0.
    EXPECT_EQ(previous, (IdList {ids->at(2), ids->at(0), 0}));
    // Updated objects are fetched by the same list call, but their place in the order is not asked
    // for.
    ASSERT_TRUE(client->syncServerUpdatedTasksWithIds(*ids));
    EXPECT_EQ(text(last().method), "bv.tasks.list");
    EXPECT_EQ(last().count(QStringLiteral("include_sequence")), 0);

    struct Listing {
        std::function<std::optional<IdList>()> call;
        const char* method;
        const char* mode;
    };
    // Three of the nine combinations of kind and mode, chosen so that each kind and each mode
    // occurs once.
    const Listing listings[] = {
        {[&] { return client->listServerInsertedCategoryIds(); }, "bv.categories.list_ids",
         "inserted"},
        {[&] { return client->listServerUpdatedProjectIds(); }, "bv.projects.list_ids", "updated"},
        {[&] { return client->listServerDeletedTaskIds(); }, "bv.tasks.list_ids", "deleted"},
    };
    for (const Listing& listing : listings) {
        EXPECT_TRUE(listing.call());
        EXPECT_EQ(text(last().method), listing.method);
        EXPECT_EQ(text(last().value(QStringLiteral("mode"))), listing.mode);
    }

    // Normalizes first and then reads the order, so the second column counts from 1. C leads in
    // row 0, and the last of the three rows holds the number 3.
    const auto sequence = client->syncNormalizedServerTaskSequenceForProjectWithId(5);
    ASSERT_TRUE(sequence);
    ASSERT_EQ(sequence->countRows(), 3);
    EXPECT_EQ(sequence->rowAtIndex(0)->objectForColumn(0).toLongLong(), ids->at(2));
    EXPECT_EQ(sequence->rowAtIndex(2)->objectForColumn(1).toLongLong(), 3);

    // A failing normalisation answers none and asks no order; a failing order, an empty table.
    cloud().setFault(QStringLiteral("bv.projects.normalize_sequence"), Fault::NotOk);
    // Counting requests tells the two failures apart: one more request means the order was not
    // asked for after the failed normalization.
    const qsizetype before = requestCount();
    EXPECT_FALSE(client->syncNormalizedServerProjectSequence());
    EXPECT_EQ(requestCount(), before + 1);
    cloud().setFault(QStringLiteral("bv.categories.get_sequence"), Fault::NotOk);
    const auto empty = client->syncNormalizedServerCategorySequence();
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->countRows(), 0);

    // Cancelling is an update with the state "canceled". It closes the synchronization, so the
    // next beginSyncing is accepted.
    client->cancelSyncing();
    EXPECT_EQ(text(last().value(QStringLiteral("state"))), "canceled");
    EXPECT_FALSE(cloud().hasOpenSynchronization(kLogin));
    EXPECT_TRUE(client->beginSyncing());
    EXPECT_TRUE(client->commitSyncing());
    EXPECT_EQ(text(last().value(QStringLiteral("state"))), "finished");
    EXPECT_FALSE(client->commitSyncing()); // nothing open any more: the service refuses
    // Unlike a commit, clearing succeeds even when no synchronization is open.
    EXPECT_TRUE(client->clearSyncing());
    EXPECT_EQ(text(last().method), "bv.synchronizations.destroy");
    EXPECT_TRUE(client->clearRepository());
    EXPECT_EQ(text(last().method), "bv.users.delete_all_resources");
    EXPECT_TRUE(cloud().orderedIds(kLogin, 2).empty());
}

TEST_F(CloudClientTest, WrongAnswersGiveTheFailureValue)
{
    signOn();
    // The three categories are stored before any fault is set, so the short or incomplete answers
    // below come from the fault alone.
    const auto ids = client->bvCategoriesInsert({category("A"), category("B"), category("C")});
    ASSERT_TRUE(ids);

    // What the service answers is handed on; the merge checks the counts.
    cloud().setFault(QStringLiteral("bv.categories.insert"), Fault::FewerIds);
    // Two categories are sent and one id comes back. The client does not treat the difference as a
    // failure, so callers must compare the sizes before pairing ids with objects.
    EXPECT_EQ(client->bvCategoriesInsert({category("D"), category("E")})->size(), 1u);
    cloud().setFault(QStringLiteral("bv.categories.insert"), Fault::ZeroId);
    // An id of 0 is passed on as well, although 0 elsewhere means "no predecessor".
    EXPECT_EQ(client->bvCategoriesInsert({category("F")})->front(), 0);
    cloud().setFault(QStringLiteral("bv.categories.list"), Fault::LeaveIdsOut);
    EXPECT_EQ(client->bvCategoriesListWithIds(*ids, nullptr)->size(), 2u);

    // A list whose previous ids are missing answers none and leaves the caller's list empty.
    cloud().setFault(QStringLiteral("bv.categories.list"), Fault::LeavePreviousIdsOut);
    // The old content must go even when the call fails, or a caller could take the 7 for an
    // answer.
    IdList previous {7};
    EXPECT_FALSE(client->bvCategoriesListWithIds(*ids, &previous));
    EXPECT_TRUE(previous.empty());
    // The same incomplete reply is fine when the caller did not ask for previous ids.
    EXPECT_TRUE(client->bvCategoriesListWithIds(*ids, nullptr));

    for (Fault fault : {Fault::NotOk, Fault::NotXml}) {
        SCOPED_TRACE(int(fault));
        // The two faults set by name above are taken back first, so that the one set for every
        // method decides here too.
        cloud().setFault(QStringLiteral("bv.categories.insert"), Fault::None);
        cloud().setFault(QStringLiteral("bv.categories.list"), Fault::None);
        cloud().setFault(QString(), fault);
        LogCapture log;
        // Filled again in each round, because the round before left the list empty and the check
        // would then prove nothing.
        previous = {7};
        EXPECT_FALSE(client->bvCategoriesInsert({category("G")}));
        EXPECT_FALSE(client->bvCategoriesListWithIds(*ids, &previous));
        EXPECT_TRUE(previous.empty());
        EXPECT_FALSE(client->bvCategoriesListIdsWithMode(0));
        EXPECT_FALSE(client->bvCategoriesUpdate({category("H")}));
        EXPECT_FALSE(client->bvTasksGetSequence(nullptr, 0));
        EXPECT_FALSE(client->bvDevicesList());
        EXPECT_FALSE(client->bvDevicesShow(QStringLiteral("Desk")));
        EXPECT_TRUE(client->bvReflectionProtocolInfo().isNull());
        EXPECT_TRUE(client->bvUsersAuthenticate(kLogin, kPassword).isNull());
        EXPECT_FALSE(client->bvUsersCheckToken(token));
        EXPECT_FALSE(client->beginSyncing());
        EXPECT_FALSE(client->syncNormalizedServerTaskSequenceForProjectWithId(1));
        const bool parseErrors
            = log.lines().filter(QStringLiteral("ERROR: Could not parse XML")).size() > 0;
        // A refusal in proper XML fails the calls without a parse error in the log; only a body
        // that is not XML produces one.
        EXPECT_EQ(parseErrors, fault == Fault::NotXml);
    }
}

TEST_F(CloudClientTest, ASilentOrStoppedServiceFailsEveryCallWithTheConnectionsReport)
{
    signOn();
    // This default belongs to the class and not to one client, so it also reaches the client SetUp
    // has already made.
    NXHTTPRequest::setDefaultTimeOutSeconds(1);
    cloud().setFault(QStringLiteral("bv.devices.list"), Fault::NoReply);
    {
        LogCapture log;
        QElapsedTimer timer;
        timer.start();
        EXPECT_FALSE(client->bvDevicesList());
        // A wide margin over the one-second timeout: it tolerates a slow machine but still catches
        // a call that ignores the timeout.
        EXPECT_LT(timer.elapsed(), 30000);
        // An ASSERT and not an EXPECT, because the next two checks index into the list.
        ASSERT_EQ(log.lines().size(), 2) << text(log.lines().join(u'\n'));
        EXPECT_TRUE(log.lines()[0].startsWith(QStringLiteral("ERROR: ")));
        EXPECT_TRUE(log.lines()[1].startsWith(QStringLiteral("REASON: ")));
    }

    server.stop();
    // Each entry returns true if its call seemed to succeed, whatever the call's own type. A null
    // string, an empty optional and false thus all end up as false.
    const std::vector<std::function<bool()>> calls = {
        [&] { return !client->bvUsersAuthenticate(kLogin, kPassword).isNull(); },
        [&] { return client->bvUsersCheckToken(token); },
        [&] {
            // Also returns true if the error is wrong. With no account created and code -1 the
            // result is false, as expected; an error left at 99 would make it true and fail the
            // test.
            BVError error(99);
            const bool created
                = !client
                       ->bvUsersCreateUser(QStringLiteral("x"), QStringLiteral("p"),
                                           QStringLiteral("p"), QStringLiteral("x@y"), &error)
                       .isNull();
            return created || error.code() != -1;
        },
        [&] { return !client->bvReflectionProtocolInfo().isNull(); },
        [&] { return client->bvDevicesList().has_value(); },
        [&] { return client->bvDevicesShow(QStringLiteral("Desk")).has_value(); },
        [&] { return client->bvDevicesUpdate(1, true); },
        [&] { return client->bvDevicesDestroy(1); },
        [&] {
            // A null pointer for the primary flag is accepted, and the error must still become -1.
            BVError error(99);
            return client->beginSyncingIsPrimaryDevice(nullptr, &error) || error.code() != -1;
        },
        [&] { return client->commitSyncing(); },
        [&] { return client->bvUsersDeleteAllResources(); },
        [&] { return client->syncClientInsertedCategories({category("A")}).has_value(); },
        [&] {
            return client->syncClientSequenceForProjectIds(table({{1, 0}}));
        },
        [&] { return client->syncClientDeletedTasksWithIds({1}); },
        [&] { return client->syncClientUpdatedProjects({}); },
        [&] { return client->listServerInsertedTaskIds().has_value(); },
        [&] {
            IdList previous;
            return client->syncServerInsertedProjectsWithIds({1}, previous).has_value();
        },
        [&] { return client->syncServerUpdatedCategoriesWithIds({1}).has_value(); },
        [&] { return client->syncNormalizedServerCategorySequence().has_value(); },
        [&] { return client->bvTasksApplySequence({1}, {1}); },
        [&] { return client->bvProjectsGetSequence(nullptr).has_value(); },
    };
    // Exactly two lines mean exactly one failed request per call. The update with an empty list
    // therefore still asks the service, and the normalized sequence stops after its first request.
    for (size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(i);
        // A new capture for each call, so the line count does not add up over the loop.
        LogCapture log;
        EXPECT_FALSE(calls[i]());
        ASSERT_EQ(log.lines().size(), 2) << text(log.lines().join(u'\n'));
        EXPECT_TRUE(log.lines()[0].startsWith(QStringLiteral("ERROR: ")));
        EXPECT_TRUE(log.lines()[1].startsWith(QStringLiteral("REASON: ")));
    }
    LogCapture log;
    client->cancelSyncing(); // reports nothing of its own
    EXPECT_EQ(log.lines().size(), 2);
}

TEST_F(CloudClientTest, AnUntrustedCertificateARedirectAndAHugeReplyAreRefused)
{
    // Started without trustAuthority(), which is the one step that separates it from the fixture's
    // server.
    FakeCloudServer stranger; // its authority is not trusted
    ASSERT_TRUE(stranger.start());
    stranger.cloud().addUser(kLogin, kPassword, QStringLiteral("anna@example.org"));
    // Affects only clients made from now on. The fixture's client keeps its address, so the later
    // calls in this test still reach the first server.
    qputenv("BRIVANTA_CLOUD_URL", stranger.url().toUtf8());
    const auto strangerClient = BVCloudClient::createForService();
    ASSERT_TRUE(strangerClient);
    {
        LogCapture log;
        EXPECT_TRUE(strangerClient->bvUsersAuthenticate(kLogin, kPassword).isNull());
        EXPECT_EQ(log.lines().size(), 2);
        // The connection ends during the TLS handshake, so the login and password never reach the
        // stranger.
        EXPECT_TRUE(stranger.cloud().requests().empty());
    }

    // Following the redirection would reach an answer that is ok.
    cloud().setFault(QStringLiteral("bv.reflection.protocol_info"), Fault::Redirect);
    EXPECT_TRUE(client->bvReflectionProtocolInfo().isNull());
    // No call before this one reached the server, so a count of 1 shows that the redirection was
    // not followed.
    EXPECT_EQ(requestCount(), 1);

    cloud().setFault(QStringLiteral("bv.reflection.protocol_info"), Fault::HugeReply);
    // One byte above the limit, the smallest reply that must be refused for its size.
    cloud().setHugeReplySize(EXRESTConnection::kMaximumResponseSize + 1);
    EXPECT_TRUE(client->bvReflectionProtocolInfo().isNull());
    cloud().setHugeReplySize(4096);
    EXPECT_TRUE(client->bvReflectionProtocolInfo().isNull()); // ok, but no "version"
    EXPECT_EQ(requestCount(), 3);

    // Plain http is never used.
    qputenv("BRIVANTA_CLOUD_URL",
            QStringLiteral("http://localhost:%1").arg(server.port()).toUtf8());
    // With an http address no client is created, and the self-test fails in the same way. The
    // unchanged count shows that nothing was sent.
    LogCapture log;
    EXPECT_FALSE(BVCloudClient::createForService());
    EXPECT_FALSE(BVCloudClient::cloudTest());
    EXPECT_EQ(requestCount(), 3);
}

TEST_F(CloudClientTest, LegacyCallsAreSignedWithMD5)
{
    LogCapture log;
    client->tlTestEcho();
    EXPECT_EQ(log.lines(),
              (QStringList {QStringLiteral("[BVCloudClient tlTestEcho]"),
                            QStringLiteral("/[BVCloudClient tlTestEcho]")}));
    // An MD5 digest is 32 hexadecimal digits long; SHA-1 would give 40.
    EXPECT_EQ(last().value(QStringLiteral("api_sig")).size(), 32);

    log.clear();
    EXPECT_TRUE(client->tlUserIdentify(kLogin, QStringLiteral("wrong")).isNull());
    // A refused identification logs only the opening line. The closing line with the slash appears
    // only once the login succeeds.
    EXPECT_EQ(log.lines(), QStringList {QStringLiteral("[BVCloudClient tlUserIdentify]")});
    EXPECT_TRUE(client->token().isNull());
    EXPECT_EQ(text(client->tlUserIdentify(kLogin, kPassword)), text(token));
    EXPECT_EQ(text(client->token()), text(token));
    EXPECT_EQ(log.lines().last(), QStringLiteral("/[BVCloudClient tlUserIdentify]"));

    log.clear();
    EXPECT_TRUE(client->tlAuthCheckToken(token));
    EXPECT_FALSE(client->tlAuthCheckToken(QStringLiteral("forged")));
    EXPECT_EQ(text(client->token()), "forged"); // kept whatever the reply
    // Two calls with an opening and a closing line each: unlike tlUserIdentify, this one logs its
    // end after a refusal too.
    EXPECT_EQ(log.lines().size(), 4);
    EXPECT_EQ(log.lines().last(), QStringLiteral("/[BVCloudClient tlAuthCheckToken]"));

    // The same calls signed with SHA-1 would be refused.
    EXRESTRequest request = client->bvCreateRequestForMethod(QStringLiteral("tl.test.echo"));
    const auto response = client->bvSignRequestAndWaitForResponse(request);
    // A refusal is still a response: only a failed connection gives none, so the error code has to
    // be read from the parsed body.
    ASSERT_TRUE(response);
    int64_t code = 0;
    EXPECT_FALSE(BVCloudClient::bvResponseIsValidAndOk(response->parseData().get(), &code));
    EXPECT_EQ(code, FakeCloud::kInvalidSignature);
}

TEST_F(CloudClientTest, TheSelfTestWalksThroughTheService)
{
    // The self-test signs on with its own login and password, so that account must exist
    // beforehand.
    cloud().addUser(BVCloudClient::cloudTestLogin(), BVCloudClient::cloudTestPassword(),
                    QStringLiteral("cloudtest@example.org"));
    LogCapture log;
    ASSERT_TRUE(BVCloudClient::cloudTest()) << text(log.lines().join(u'\n'));
    QStringList fixed = log.lines();
    // Ids differ from run to run, and so do the lines that print them. They are dropped from the
    // copy, so that the rest can be compared as a whole; the full log stays available for the
    // checks at the end.
    fixed.removeIf([](const QString& line) {
        return line.contains(QLatin1String("IDs: (")) || line.contains(QLatin1String("(id: "))
            || line.startsWith(QLatin1String("   Retrieved"));
    });
    // Compares wording and order exactly, so a change to any of these messages in the client has
    // to be made here as well.
    EXPECT_EQ(text(fixed.join(u'\n')),
              "User signed on with passsword.\n"
              "User authenticated via token.\n"
              "First synchronization created.\n"
              "Synchronization cancelled.\n"
              "Second synchronization created.\n"
              "Synchronization finished.\n"
              "Cloud device found: TestDevice *\n"
              "Repository for user cleared.\n"
              "Categories...\n"
              "Updated two existing categories.\n"
              "Getting category sequence...\n"
              "   Successfully re-applied sequence\n"
              "Inserted categories...\n"
              "Destroyed inserted categories.\n"
              "Projects...\n"
              "Updated two existing projects.\n"
              "Getting project sequence...\n"
              "   Successfully re-applied sequence\n"
              "Destroyed inserted projects.\n"
              "Tasks...\n"
              "Updated two existing tasks.\n"
              "Getting task sequence for project 0...\n"
              "   Successfully re-applied sequence\n"
              "Destroyed inserted tasks.");
    // These checks read the full log, since the filter above removed the lines with ids and
    // retrieved counts.
    EXPECT_TRUE(log.contains(QStringLiteral("   Retrieved ids, sequences: 2, 2")));
    EXPECT_EQ(log.lines().filter(QStringLiteral("Category: Cloud Test")).size(), 2);
    EXPECT_TRUE(log.contains(QStringLiteral("Category IDs: ()")));
}

TEST_F(CloudClientTest, APasswordNeverAppearsInAnyLogLine)
{
    // Every line at every level, as the sink hears them, over answers right and wrong.
    LogCapture log;
    // The password whole, its two halves around the space, and the second half with the ampersand
    // escaped. The halves also catch a line where the space was written as a plus or as %20.
    const QStringList forms {kPassword, QStringLiteral("s3cret"), QStringLiteral("pass&word"),
                             QStringLiteral("pass%26word")};
    const QString newPassword = QStringLiteral("n3w-secret!");
    // The round without a reply waits for the timeout on its requests, so the limit is kept short.
    NXHTTPRequest::setDefaultTimeOutSeconds(1);
    // The first round lets the calls succeed; the others lead them through refusal, parse error,
    // redirection and timeout, each with log lines of its own.
    for (Fault fault : {Fault::None, Fault::NotOk, Fault::NotXml, Fault::Redirect,
                        Fault::NoReply}) {
        SCOPED_TRACE(int(fault));
        cloud().setFault(QString(), fault);
        client->bvUsersAuthenticate(kLogin, kPassword);
        client->bvUsersAuthenticate(kLogin, QStringLiteral("wrong"));
        BVError error(0);
        client->bvUsersCreateUser(QStringLiteral("bob"), newPassword, newPassword,
                                  QStringLiteral("bob@example.org"), &error);
        client->signOnTrustedClientNamed(QStringLiteral("Desk"), token, 3);
    }
    // Adds the report of a failed connection to the lines collected so far.
    server.stop();
    client->bvUsersAuthenticate(kLogin, kPassword);
    // Without any lines the loop below would pass without checking anything.
    ASSERT_FALSE(log.lines().isEmpty());
    for (const QString& line : log.lines()) {
        for (const QString& form : forms)
            EXPECT_FALSE(line.contains(form)) << text(line);
        EXPECT_FALSE(line.contains(newPassword)) << text(line);
        // The token signs the user on without a password, so it must stay out of the log as well.
        EXPECT_FALSE(line.contains(token)) << text(line);
    }
}
