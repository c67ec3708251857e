// The service broker over a fake discovery (a table of services with chosen delays and
// outcomes), and once against the real Avahi daemon when one answers.
#include "SyncServerFixture.h"

#include "EventLoop.h"
#include "FakeServiceDiscovery.h"
#include "LogCapture.h"

#include "core/ServicePublisher.h"
#include "rest/EXRESTRequest.h"
#include "restservice/EXRESTServiceManager.h"
#include "syncclient/EXRESTConnection.h"
#include "syncclient/EXRESTServiceBroker.h"
#include "syncclient/EXRESTServiceBrokerDelegate.h"

#include <QCoreApplication>

namespace {

using Resolved = platform::ServiceDiscovery::Resolved;

// Writes each delegate call as a line; keeps the connections it is given.
class RecordingBrokerDelegate : public EXRESTServiceBrokerDelegate {
public:
    // The line is written before the pointer is moved into the list, because the move leaves the
    // parameter empty.
    void
    didCreateConnection(EXRESTServiceBroker&, std::shared_ptr<EXRESTConnection> connection) override
    {
        calls << QStringLiteral("connection %1:%2")
                     .arg(connection->hostName())
                     .arg(connection->port());
        connections.push_back(std::move(connection));
    }
    void serviceBrokerFailedCreatingConnectionForLocalService(EXRESTServiceBroker&) override
    {
        calls << QStringLiteral("failed");
    }
    void didFindLocalService(EXRESTServiceBroker&, const QString& name) override
    {
        calls << QStringLiteral("found ") + name;
    }
    void didRemoveLocalService(EXRESTServiceBroker&, const QString& name) override
    {
        calls << QStringLiteral("removed ") + name;
    }
    void serviceBrokerLocalServiceLookupFailed(EXRESTServiceBroker&) override
    {
        calls << QStringLiteral("browsing failed");
    }
    void serviceBrokerDidStopLocalServiceLookUp(EXRESTServiceBroker&) override
    {
        calls << QStringLiteral("browsing stopped");
    }

    // All callbacks write to this one list, so a comparison checks their order and their number as
    // well as their content.
    QStringList calls;
    // Shared ownership keeps a connection alive after the callback returns, so a test can still
    // send requests through it.
    std::vector<std::shared_ptr<EXRESTConnection>> connections;
};

// The host is desk.local whatever service name is asked for, which is why the expected log lines
// name it even when an alias wins. The connection is made from the address instead.
FakeServiceDiscovery::Answer answer(int delayMs, const QString& address, int port)
{
    return {delayMs, false, Resolved {QStringLiteral("desk.local"), address, uint16_t(port)}};
}

// The true flag marks the answer as failed, and the resolved part stays empty.
FakeServiceDiscovery::Answer failure(int delayMs)
{
    return {delayMs, true, {}};
}

} // namespace

TEST(ServiceBrokerTest, ResolvingNamesAndAliases)
{
    // The calls are compared as a whole list, but the logged lines only have to occur in the given
    // order, with others allowed between them.
    struct Case {
        const char* what;
        QHash<QString, FakeServiceDiscovery::Answer> answers;
        QStringList aliases;
        double timeout;
        QStringList calls;
        QStringList logged; // lines expected among the log's, in order
        int stopped; // resolutions stopped before they answered
    };
    // The log shows the time-out cut to whole seconds, so 1.9 is written as 1s. A time-out of 0
    // does not mean giving up at once: the answer after 5 ms still wins, and the two due after 40
    // and 60 ms are stopped. When both names fail, after 5 and 30 ms, the delegate hears of it
    // once. A look-up that runs into its time-out, 50 ms against an answer due after 3000, does
    // not count as stopped.
    const Case cases[] = {
        {"one name",
         {{"Desk", answer(0, "192.168.1.20", 8123)}},
         {},
         5,
         {"connection 192.168.1.20:8123"},
         {"INFO: Starting Bonjour service look-up with timeout of 5s...",
          "INFO: Bonjour service resolved for desk.local at port 8123"},
         0},
        {"two of three names resolve: the first wins, the rest stop",
         {{"Desk", answer(40, "192.168.1.20", 8123)},
          {"Old Desk", answer(5, "192.168.1.21", 9000)},
          {"Older Desk", failure(60)}},
         {"Old Desk", "Older Desk"},
         0,
         {"connection 192.168.1.21:9000"},
         {"INFO: Starting Bonjour service look-up with timeout of 0s...",
          "INFO: Bonjour service resolved for desk.local at port 9000"},
         2},
        {"all fail: one failure after the last",
         {{"Desk", failure(30)}, {"Old Desk", failure(5)}},
         {"Old Desk"},
         1.9,
         {"failed"},
         {"INFO: Starting Bonjour service look-up with timeout of 1s...",
          "WARNING: Could not resolve Bonjour service",
          "WARNING: Could not resolve Bonjour service"},
         0},
        {"an answer without a port fails",
         {{"Desk", answer(0, "192.168.1.20", 0)}},
         {},
         0,
         {"failed"},
         {"INFO: Bonjour service resolved for desk.local at port 0",
          "WARNING: Could not resolve Bonjour service"},
         0},
        {"slower than the time-out",
         {{"Desk", answer(3000, "192.168.1.20", 8123)}},
         {},
         0.05,
         {"failed"},
         {"WARNING: Could not resolve Bonjour service"},
         0},
        {"a link-local IPv6 address with its interface",
         {{"Desk", answer(0, "fe80::1%eth0", 8123)}},
         {},
         0,
         {"connection fe80::1%eth0:8123"},
         {},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new fake for each case starts its record of resolutions and its count of stopped ones
        // afresh. It is in place before the broker is made.
        FakeServiceDiscovery::Installed fake;
        fake.network->answers = c.answers;
        RecordingBrokerDelegate delegate;
        // Declared after the delegate and so destroyed before it, which keeps the pointer given to
        // setDelegate() valid for the broker's whole life.
        EXRESTServiceBroker broker(QStringLiteral("_brivanta._tcp"));
        broker.setDelegate(&delegate);
        LogCapture log;
        broker.createConnectionForLocalServiceNamed(QStringLiteral("Desk"), c.aliases, c.timeout);
        // The resolutions are started within the call itself, before the event loop has run, with
        // the main name first and the aliases in their order.
        EXPECT_EQ(fake.network->resolutions, QStringList {"Desk"} + c.aliases);
        ASSERT_TRUE(runEventLoopUntil([&] { return !delegate.calls.isEmpty(); }));
        // Whatever was still pending has time to answer: nothing more may arrive.
        runEventLoopFor(100);
        // The wait of 100 ms outlasts the 40 and 60 ms answers of the second case, so a second
        // connection or a late failure would show up as an extra entry.
        EXPECT_EQ(delegate.calls, c.calls);
        EXPECT_FALSE(broker.isResolving());
        EXPECT_EQ(fake.network->stoppedResolutions, c.stopped);
        const QStringList lines = log.lines();
        // Each search starts just past the previous match, so the warning expected twice must
        // really occur on two lines. A miss gives -1, which the increment turns into 0, and the
        // next line is then searched for from the start.
        qsizetype at = 0;
        for (const QString& line : c.logged) {
            at = lines.indexOf(line, at);
            EXPECT_GE(at, 0) << line.toStdString() << "\n" << lines.join('\n').toStdString();
            ++at;
        }
    }
}

TEST(ServiceBrokerTest, AStoppedLookUpReportsNothing)
{
    FakeServiceDiscovery::Installed fake;
    fake.network->answers = {{"Desk", answer(30, "192.168.1.20", 8123)}, {"Alias", failure(10)}};
    RecordingBrokerDelegate delegate;
    EXRESTServiceBroker broker(QStringLiteral("_brivanta._tcp"));
    broker.setDelegate(&delegate);
    LogCapture log;
    broker.createConnectionForLocalServiceNamed(QStringLiteral("Desk"), {"Alias"});
    // Called before the event loop has run, so both answers, due after 10 and 30 ms, are still
    // pending. The wait of 100 ms that follows gives them ample time to show up if they were not
    // stopped.
    broker.stopCreatingConnectionForLocalService();
    runEventLoopFor(100);
    EXPECT_TRUE(delegate.calls.isEmpty()) << delegate.calls.join(',').toStdString();
    EXPECT_TRUE(log.contains("INFO: Bonjour service look-up stopped."));
    // One for the main name and one for its alias.
    EXPECT_EQ(fake.network->stoppedResolutions, 2);
}

TEST(ServiceBrokerTest, BrowsingEvents)
{
    FakeServiceDiscovery::Installed fake;
    RecordingBrokerDelegate delegate;
    EXRESTServiceBroker broker(QStringLiteral("_brivanta._tcp"));
    broker.setDelegate(&delegate);
    LogCapture log;
    broker.startLocalServiceLookUp();
    fake.network->announce(QStringLiteral("Desk"));
    fake.network->withdraw(QStringLiteral("Desk"));
    // The delegate is called from the event loop, so the test waits for both events before it
    // stops browsing. That keeps "browsing stopped" in third place.
    ASSERT_TRUE(runEventLoopUntil([&] { return delegate.calls.size() == 2; }));
    broker.stopLocalServiceLookUp();
    const QStringList expected {"found Desk", "removed Desk", "browsing stopped"};
    ASSERT_TRUE(runEventLoopUntil([&] { return delegate.calls.size() == 3; }));
    EXPECT_EQ(delegate.calls, expected);

    // Set before the second start, which uses the same broker again: a look-up that was stopped
    // can be started anew.
    fake.network->browsingFails = true;
    broker.startLocalServiceLookUp();
    ASSERT_TRUE(runEventLoopUntil([&] { return delegate.calls.size() == 4; }));
    EXPECT_EQ(delegate.calls.back(), QStringLiteral("browsing failed"));
    const QStringList lines {
        "INFO: Bonjour service didFindService.", "INFO: Bonjour service didRemoveService.",
        "INFO: Bonjour service DidStopSearch.", "INFO: Bonjour service didNotSearch."};
    // The whole log is compared here, so the broker may write one line per event and nothing else,
    // not even when browsing starts.
    EXPECT_EQ(log.lines(), lines);
}

TEST(ServiceBrokerTest, WithoutADaemonEveryLookUpFails)
{
    // The real discovery; meaningful where no Avahi daemon runs, as on a build machine.
    auto probe = platform::ServiceDiscovery::create();
    // Assumed present until browsing fails. If no failure comes within the 200 ms, the test is
    // skipped, as its expectations hold only without a daemon.
    bool daemon = true;
    platform::ServiceDiscovery::BrowseCallbacks callbacks;
    callbacks.failed = [&](const QString&) { daemon = false; };
    probe->browse(QStringLiteral("_brivanta._tcp"), QStringLiteral("local."), callbacks);
    runEventLoopFor(200);
    // Dropped before the flag is read and before the broker starts a look-up of its own. Its
    // callback refers to the local flag.
    probe.reset();
    if (daemon)
        GTEST_SKIP() << "an Avahi daemon answers here";
    RecordingBrokerDelegate delegate;
    EXRESTServiceBroker broker(QStringLiteral("_brivanta._tcp"));
    broker.setDelegate(&delegate);
    broker.startLocalServiceLookUp();
    broker.createConnectionForLocalServiceNamed(QStringLiteral("Desk"), {"Alias"});
    // Two calls are expected from three look-ups, since the name and its alias share a single
    // "failed". Which of the two calls comes first is left open, so the checks below ask only
    // whether each is there.
    ASSERT_TRUE(runEventLoopUntil([&] { return delegate.calls.size() == 2; }));
    EXPECT_TRUE(delegate.calls.contains("browsing failed"));
    EXPECT_TRUE(delegate.calls.contains("failed"));
}

class ServiceBrokerAvahiTest : public SyncServerTest { };

TEST_F(ServiceBrokerAvahiTest, ThePublishedSyncServiceIsResolvedAndCalled)
{
    // The sync service listens on every interface; a publication of our own gives it a name
    // this test knows.
    ASSERT_TRUE(EXRESTServiceManager::startService(service, 0, false));
    // The process id keeps apart the names of test runs that are under way on one machine at the
    // same time.
    const QString name = QStringLiteral("Brivanta Test %1").arg(QCoreApplication::applicationPid());
    auto publisher = platform::ServicePublisher::create();
    std::atomic<int> outcome {0}; // 1 published, 2 failed
    platform::ServicePublisher::Callbacks callbacks;
    callbacks.published = [&](const QString&) { outcome = 1; };
    callbacks.failed = [&](const QString&) { outcome = 2; };
    publisher->publish({QStringLiteral("local."), QStringLiteral("_brivanta._tcp"), name,
                        service->listeningPort(), std::nullopt},
                       callbacks);
    // The result of the wait is not needed: an outcome still at 0 after it is treated like a
    // reported failure, and both end in a skip.
    runEventLoopUntil([&] { return outcome != 0; });
    if (outcome != 1) {
        // GTEST_SKIP() returns from the test, so the service has to be stopped first.
        EXRESTServiceManager::stopAllServices();
        GTEST_SKIP() << "no Avahi daemon answers";
    }
    RecordingBrokerDelegate delegate;
    EXRESTServiceBroker broker(QStringLiteral("_brivanta._tcp"));
    broker.setDelegate(&delegate);
    broker.createConnectionForLocalServiceNamed(name, {}, 10);
    // The wait of 15 s is longer than the look-up's own 10 s, so a look-up that times out still
    // reports "failed" before the test gives up.
    ASSERT_TRUE(runEventLoopUntil([&] { return !delegate.calls.isEmpty(); }, 15000));
    // A "failed" call ends the wait too, so the connection must be checked for before front() is
    // used. The message then shows which calls came instead.
    ASSERT_EQ(delegate.connections.size(), 1u) << delegate.calls.join(',').toStdString();
    EXRESTRequest request(QStringLiteral("sync.negotiateProtocolVersion"));
    request.addArgumentIntegerValue(QStringLiteral("clientVersion"), 3);
    auto reply = delegate.connections.front()->waitForResponseToRequest(request);
    ASSERT_TRUE(reply);
    EXPECT_TRUE(EXRESTNode::responseNodeIsValidAndNotEmpty(reply->parseData().get(),
                                                           "negotiateProtocolVersion"));
    // The name is withdrawn before the service stops, so it is not left announced for a port that
    // no longer answers.
    publisher->stop();
    EXRESTServiceManager::stopAllServices();
}
