/*
 * Drives the server side of syncing through its requests: pairing, sign-on, runs, the watchdog and
 * the insert ledger. A session begins a pairing, the server's sheet shows a code, and committing
 * that code yields the token that later sign-ons need together with the code and the device's
 * name. A signed-on session can then begin a run, and the whole server has one run at a time.
 * Pairing, run and timeout state is static, so sessions share it and the order of requests
 * matters.
 */
#include "SyncServerFixture.h"

#include "LogCapture.h"

#include "syncserver/BVServerInsertLedger.h"

#include <QSet>

namespace {

QString pairingQuery(int64_t id, int64_t code)
{
    return QStringLiteral("commitBinding?clientId=%1&authorizationCode=%2").arg(id).arg(code);
}

} // namespace

TEST_F(SyncServerTest, PairingShowsACodeThatTheClientCommitsForAToken)
{
    LogCapture log;
    SyncClient phone;
    QSet<int64_t> codes;
    int64_t id = 0;
    // Only the last id and code are committed below. Forty draws from the 9000 codes between 1000
    // and 9999 seldom repeat, and the bound of 30 leaves room for the few that do.
    for (int i = 0; i < 40; ++i) {
        id = number(call(phone, "beginBinding?clientName=Anna%27s%20phone&deviceType=2"),
                    "clientId");
        const int64_t code = shownCode();
        EXPECT_GE(code, 1000);
        EXPECT_LE(code, 9999);
        codes.insert(code);
    }
    EXPECT_GT(codes.size(), 30) << "codes are drawn afresh";
    ASSERT_GT(id, 0);
    const QStringList calls = sheet->calls;
    EXPECT_TRUE(calls.contains("setMessage \"Pairing with a device\""));
    EXPECT_TRUE(calls.last().contains("Anna's phone")) << calls.last().toStdString();

    const int64_t code = shownCode();
    const QString token = text(call(phone, pairingQuery(id, code)), "trustedToken");
    EXPECT_TRUE(QRegularExpression("^[A-Z0-9]{16}$").match(token).hasMatch())
        << token.toStdString();
    settle();
    EXPECT_FALSE(sheet->showing) << "the sheet goes once paired";
    // The commit fills the stored device: the name is the decoded %27 form, the type comes from
    // deviceType=2, and code and token are kept for later sign-ons. The forty begins under one
    // name leave a single client device.
    auto device = EXSyncedDevice::loadSyncedDevice(*broker, id);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->name(), "Anna's phone");
    EXPECT_EQ(device->type(), 2);
    EXPECT_EQ(device->mode(), 1);
    EXPECT_EQ(device->authorizationCode(), code);
    EXPECT_EQ(device->trustedToken(), token);
    EXPECT_EQ(BVServerSyncManager::listAllClientDevicesWithBroker(*broker).size(), 1u);

    // The log says what happened, never the secrets.
    EXPECT_TRUE(log.contains("[BVBrivantaSyncManager beginBindingForClientNamed: 'Anna's phone']"));
    // A token or code in a single line fails the test, so a new log message on the pairing path
    // must not quote the request or the device's credentials.
    for (const QString& line : log.lines()) {
        EXPECT_FALSE(line.contains(token)) << line.toStdString();
        EXPECT_FALSE(line.contains(QString::number(code))) << line.toStdString();
    }
    // A deleted device is gone for good.
    EXPECT_TRUE(BVServerSyncManager::deleteClientDeviceWithId(id));
    EXPECT_FALSE(BVServerSyncManager::deleteClientDeviceWithId(id));
    EXPECT_TRUE(BVServerSyncManager::listAllClientDevicesWithBroker(*broker).empty());
}

// Each case begins a pairing from one session, spoils it in one way or not at all, and then
// commits the right code from that same session; pairs says whether this last commit still gets a
// token.
TEST_F(SyncServerTest, APendingPairingResistsGuessingAndBelongsToItsSession)
{
    struct Case {
        const char* what;
        int wrongTries;
        bool otherSessionCommits;
        double timeout;
        bool pairs;
    };
    const Case cases[] = {
        {"four wrong codes, then the right one", 4, false, 300, true},
        {"five wrong codes end the pairing", 5, false, 300, false},
        {"another session's commit fails and does not count", 0, true, 300, true},
        {"an expired pairing", 0, false, 0, false},
    };
    for (const Case& c : cases) {
        // The timeout is static, so each case sets its own; with 0 the pairing has expired by the
        // time the right code comes.
        BVServerSyncManager::setPairingTimeout(c.timeout);
        SyncClient phone, intruder;
        const int64_t id = number(call(phone, "beginBinding?clientName=Tablet"), "clientId");
        const int64_t code = shownCode();
        ASSERT_GT(code, 0) << c.what;
        for (int i = 0; i < c.wrongTries; ++i) {
            // Gives a wrong code that is still in the range 1000 to 9999. A code of 9997 leads to
            // 9998, 9999, 9998 and so on; 9999 has no code above it, and the modulo would divide
            // by zero, so that case counts up from 1000.
            const int64_t wrong = code == 9999 ? 1000 + i : code + 1 + (i % (9999 - code));
            EXPECT_EQ(text(call(phone, pairingQuery(id, wrong)), "trustedToken"), "") << c.what;
        }
        if (c.otherSessionCommits) {
            EXPECT_EQ(text(call(intruder, pairingQuery(id, code)), "trustedToken"), "") << c.what;
        }
        const QString token = text(call(phone, pairingQuery(id, code)), "trustedToken");
        EXPECT_EQ(!token.isEmpty(), c.pairs) << c.what;
        // The device type defaults to 1.
        EXPECT_EQ(EXSyncedDevice::loadSyncedDevice(*broker, id)->type(), 1) << c.what;
        // Past any lock-out the wrong codes caused.
        EXRESTSession::advanceClockForTesting(
            int64_t(BVServerSyncManager::kMaximumPairingLockout * 1000) + 1000);
    }
}

// Runs once without and once with reconnect. In both, the stored code and token stay in force
// while the second pairing is pending, and its commit replaces them together; the difference is
// whether the date of the last sync survives.
TEST_F(SyncServerTest, RepairingKeepsTheOldTokenUntilTheNewPairingCommits)
{
    for (const bool reconnect : {false, true}) {
        SyncClient phone;
        QString oldToken;
        const int64_t id = pair(phone, "Watch", &oldToken);
        auto device = EXSyncedDevice::loadSyncedDevice(*broker, id);
        // A paired device has to carry a sync date before the second pairing, or the check on
        // reconnect could not tell keeping it from dropping it.
        device->setSynced(QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
        ASSERT_TRUE(broker->saveObject(*device));
        const int64_t oldCode = device->authorizationCode();

        SyncClient pairingAgain;
        call(pairingAgain,
             QStringLiteral("beginBinding?clientName=Watch&reconnect=%1")
                 .arg(reconnect ? "true" : "false"));
        const int64_t newCode = shownCode();
        SyncClient oldClient;
        EXPECT_EQ(signOn(oldClient, id), id) << "the old pairing still signs on";
        const QString newToken
            = text(call(pairingAgain, pairingQuery(id, newCode)), "trustedToken");
        ASSERT_FALSE(newToken.isEmpty());
        device = EXSyncedDevice::loadSyncedDevice(*broker, id);
        EXPECT_EQ(device->trustedToken(), newToken);
        EXPECT_EQ(device->synced().isValid(), reconnect) << "reconnect keeps the last sync";

        // The old code and token no longer sign on; the new ones do.
        SyncClient late;
        call(late, "negotiateProtocolVersion?clientVersion=3");
        const QString signOnQuery = "signOnTrusted?clientName=Watch&authorizationCode=%1"
                                    "&trustedToken=%2";
        // A newly drawn code and token could by chance equal the old ones; then the old pair is
        // also the new one and must sign on.
        EXPECT_EQ(number(call(late, signOnQuery.arg(oldCode).arg(oldToken)), "clientId"),
                  oldCode == newCode && oldToken == newToken ? id : 0);
        EXPECT_EQ(number(call(late, signOnQuery.arg(newCode).arg(oldToken)), "clientId"), 0);
        EXPECT_EQ(number(call(late, signOnQuery.arg(newCode).arg(newToken)), "clientId"), id);
        ASSERT_TRUE(BVServerSyncManager::deleteClientDeviceWithId(id));
    }
}

// Negotiation belongs to one session: another session's does not help this client, and a
// newcomer's requests do not undo this client's.
TEST_F(SyncServerTest, SignOnNeedsNegotiationInItsOwnSession)
{
    SyncClient phone;
    QString token;
    const int64_t id = pair(phone, "Phone", &token);
    const int64_t code = EXSyncedDevice::loadSyncedDevice(*broker, id)->authorizationCode();
    const QString query = QStringLiteral("signOnTrusted?clientName=Phone&authorizationCode=%1"
                                         "&trustedToken=%2")
                              .arg(code)
                              .arg(token);
    SyncClient client, other, newcomer;
    call(other, "negotiateProtocolVersion?clientVersion=1");
    EXPECT_EQ(number(call(client, query), "clientId"), 0) << "another session negotiated";
    settle();
    EXPECT_TRUE(sheet->calls.contains("setMessage \"Sync failed\""));
    EXPECT_FALSE(sheet->calls.filter(QRegularExpression("^setIcon ")).isEmpty())
        << "the error icon";

    EXPECT_EQ(text(call(client, "negotiateProtocolVersion?clientVersion=2"), "serverVersion"), "3");
    call(newcomer, "beginBinding?clientName=Someone");
    EXPECT_EQ(number(call(client, query), "clientId"), id) << "a new session elsewhere";
    EXPECT_TRUE(client.brivantaSession().clientDevice());

    // Each attempt is refused for a different reason: a token in lower case, a neighbouring code,
    // no token, a device that began pairing but never committed, and a name that was never paired.
    // A match on part of the credentials is not enough.
    const QString wrong[] = {
        QStringLiteral("signOnTrusted?clientName=Phone&authorizationCode=%1&trustedToken=%2")
            .arg(code)
            .arg(token.toLower()),
        QStringLiteral("signOnTrusted?clientName=Phone&authorizationCode=%1&trustedToken=%2")
            .arg(code == 9999 ? 1000 : code + 1)
            .arg(token),
        QStringLiteral("signOnTrusted?clientName=Phone&authorizationCode=%1&trustedToken=")
            .arg(code),
        QStringLiteral("signOnTrusted?clientName=Someone&authorizationCode=0&trustedToken="),
        QStringLiteral("signOnTrusted?clientName=Nobody&authorizationCode=%1&trustedToken=%2")
            .arg(code)
            .arg(token),
    };
    // The client was signed on before the first attempt, so that one shows a failed sign-on
    // dropping the device; the rest show that it stays dropped.
    for (const QString& attempt : wrong) {
        EXPECT_EQ(number(call(client, attempt), "clientId"), 0) << attempt.toStdString();
        EXPECT_FALSE(client.brivantaSession().clientDevice()) << "a failed sign-on signs off";
    }
}

TEST_F(SyncServerTest, ForgettingADevicesInsertsLeavesEveryOtherDevicesRows)
{
    // The devices of the ledger's rows, the one forgotten (0: all) and the devices left.
    struct Case {
        const char* what;
        std::vector<int64_t> devices;
        int64_t forgotten;
        std::vector<int64_t> left;
    };
    // The rows of others lie below, above and on both sides of device 5, so a delete by range
    // instead of by the exact device would show. With devices 3, 5, 7, 5 and 5 forgotten, 3 and 7
    // remain.
    const Case cases[] = {
        {"only its own rows", {5, 5, 5}, 5, {}},
        {"another device below it", {3, 5, 5}, 5, {3}},
        {"another device above it", {5, 7, 5}, 5, {7}},
        {"others on both sides", {3, 5, 7, 5}, 5, {3, 7}},
        {"none of its own", {3, 7}, 5, {3, 7}},
        {"an empty ledger", {}, 5, {}},
        {"every device's", {3, 5, 7}, 0, {}},
    };
    ASSERT_TRUE(BVServerInsertLedger::forget(*broker, 0)) << "makes the table";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (size_t i = 0; i < c.devices.size(); ++i) {
            EXStatement row(broker->connection());
            ASSERT_TRUE(row.prepareAndExecute(
                QStringLiteral("INSERT INTO bv_sync_inserted VALUES (%1, 2, 'print %2', %2)")
                    .arg(c.devices[i])
                    .arg(i + 1)));
        }
        ASSERT_TRUE(BVServerInsertLedger::forget(*broker, c.forgotten));
        std::vector<int64_t> left;
        EXStatement rows(broker->connection());
        ASSERT_TRUE(rows.prepareAndExecute(
            QStringLiteral("SELECT bv_device FROM bv_sync_inserted ORDER BY rowid")));
        while (rows.nextResult())
            left.push_back(rows.readInteger());
        EXPECT_EQ(left, c.left);
        ASSERT_TRUE(BVServerInsertLedger::forget(*broker, 0));
    }
}

TEST_F(SyncServerTest, OneRunAtATime)
{
    SyncClient first, second;
    ASSERT_TRUE(beginRun(first, "Phone"));
    settle();
    EXPECT_TRUE(sheet->calls.contains("setMessage \"Syncing\""));
    EXPECT_TRUE(sheet->calls.last().contains("Phone"));
    EXPECT_TRUE(BVServerSyncManager::isSyncInProgress());
    const int64_t tablet = pair(second, "Tablet");
    EXPECT_EQ(signOn(second, tablet), 0) << "no other device signs on during a run";
    // The second begin is refused without disturbing the run, as the commit after it still
    // succeeds.
    EXPECT_EQ(text(call(first, "beginSyncing"), "result"), "false") << "a second begin";
    EXPECT_EQ(text(call(first, "commitSyncing"), "result"), "true");
    settle();
    EXPECT_FALSE(sheet->showing);
    EXPECT_FALSE(BVServerSyncManager::isSyncInProgress());
    EXPECT_EQ(text(call(first, "commitSyncing"), "result"), "false") << "no run";
    EXPECT_EQ(signOn(second, tablet), tablet);
    EXPECT_EQ(text(call(second, "beginSyncing"), "result"), "true");
}

// The run needs the one syncing broker, which the test holds itself here. A begin that fails over
// it must leave nothing set, or the server would take itself to be in a run that never began.
TEST_F(SyncServerTest, ABeginWithoutTheSyncingBrokerLeavesNoState)
{
    SyncClient phone;
    const int64_t id = pair(phone, "Phone");
    ASSERT_EQ(signOn(phone, id), id);
    auto held = EXPersistenceManager::createSyncingBroker();
    ASSERT_TRUE(held);
    EXPECT_EQ(text(call(phone, "beginSyncing"), "result"), "false");
    EXPECT_FALSE(BVServerSyncManager::isSyncInProgress());
    EXPECT_FALSE(BVServerSyncManager::clientDevice());
    EXPECT_FALSE(BVServerSyncManager::syncStarted().isValid());
    // Only once the held broker is released can a begin get one; the same sign-on is still good
    // for it.
    held.reset();
    EXPECT_EQ(text(call(phone, "beginSyncing"), "result"), "true");
}

TEST_F(SyncServerTest, TheWatchdogEndsAnAbandonedRun)
{
    SyncClient phone, tablet;
    ASSERT_TRUE(beginRun(phone));
    // The tablet is paired before the timeout drops to 0, since its requests would otherwise end
    // the phone's run here instead of at the sign-on under test.
    const int64_t tabletId = pair(tablet, "Tablet");
    BVServerSyncManager::setSyncingWatchdogTimeout(60);
    EXPECT_FALSE(BVServerSyncManager::cancelAbandonedSyncing()) << "the run is not silent yet";
    BVServerSyncManager::setSyncingWatchdogTimeout(0);
    // Any request lets the watchdog look; the silent run ends and another device may sync.
    EXPECT_EQ(signOn(tablet, tabletId), tabletId);
    EXPECT_FALSE(BVServerSyncManager::isSyncInProgress());
    EXPECT_FALSE(BVServerSyncManager::syncingBroker());
    settle();
    EXPECT_FALSE(sheet->showing);
    EXPECT_EQ(text(call(tablet, "beginSyncing"), "result"), "true");
}

TEST_F(SyncServerTest, AUserEditDuringARunReachesTheClientInTheNextRun)
{
    // A task the client knows (synced), edited by the user while the client's run goes on.
    auto task = std::make_shared<BVTask>();
    task->setName(QStringLiteral("Buy milk"));
    task->setProjectRef(BVProject::lookUpMiscellaneousIdWithBroker(*broker));
    ASSERT_TRUE(task->makePersistentAfterTaskWithId(*broker, -1));
    SyncClient phone;
    ASSERT_TRUE(beginRun(phone));
    call(phone, "syncServerInsertedTasks",
         QStringLiteral("<taskIds><int>%1</int></taskIds>").arg(task->oid()).toUtf8());
    EXPECT_EQ(text(call(phone, "commitSyncing"), "result"), "true");

    SyncClient again;
    const int64_t id = EXSyncedDevice::deviceIdForName(*broker, "Phone", 1);
    ASSERT_EQ(signOn(again, id), id);
    ASSERT_EQ(text(call(again, "beginSyncing"), "result"), "true");
    // The edit falls between the begin and the commit of the second run and goes through the
    // ordinary broker. If the commit counted everything up to its own moment as synced, the next
    // run would not list the task.
    auto edited = BVTask::loadTask(*broker, task->oid());
    edited->setName(QStringLiteral("Buy oat milk"));
    ASSERT_TRUE(broker->saveObject(*edited));
    EXPECT_EQ(text(call(again, "commitSyncing"), "result"), "true");

    SyncClient next;
    ASSERT_EQ(signOn(next, id), id);
    ASSERT_EQ(text(call(next, "beginSyncing"), "result"), "true");
    const auto reply = call(next, "listServerUpdatedTaskIds");
    EXPECT_EQ(EXRESTNode::validSubNode(reply.get(), "taskIds")->integerArrayFromSubNodes(),
              std::vector<int64_t> {task->oid()});
}

// A cancel counts only from the session that began the pairing. It also voids the code, not just
// the sheet, so committing the right code afterwards gets no token.
TEST_F(SyncServerTest, CancellingAPairingHidesTheCode)
{
    SyncClient phone, other;
    const int64_t id = number(call(phone, "beginBinding?clientName=Phone"), "clientId");
    const int64_t code = shownCode();
    call(other, "cancelBinding");
    settle();
    EXPECT_TRUE(sheet->showing) << "only the pairing's own session cancels it";
    EXPECT_EQ(send(phone, "cancelBinding"), "<cancelBindingResponse/>");
    settle();
    EXPECT_FALSE(sheet->showing);
    EXPECT_EQ(text(call(phone, pairingQuery(id, code)), "trustedToken"), "");
}
