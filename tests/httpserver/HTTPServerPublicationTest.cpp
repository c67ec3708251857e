// Publication of a started server, through a fake publisher.
#include "HTTPServerTestSupport.h"

#include "core/ServicePublisher.h"

namespace {

// What the fake publishers of one test saw.
struct PublisherLog {
    // Guards the three fields below. The fake's methods lock it to write and the tests lock it to
    // read. It is not recursive, so a test has to release it before a server call that reaches the
    // publisher.
    std::mutex mutex;
    std::vector<platform::ServicePublisher::Service> published;
    std::vector<platform::ServicePublisher::TXTRecord> records;
    // Counts stop() over all fakes that share this log, so a republication shows up here as well
    // as the final withdrawal.
    int stops = 0;
};

class FakePublisher : public platform::ServicePublisher {
public:
    explicit FakePublisher(std::shared_ptr<PublisherLog> log)
        : log_(std::move(log))
    {
    }
    // Reports success from inside the call, with the log still locked, so the callback must not
    // re-enter a method that locks. An unnamed service comes out as "computer", while "Desk" keeps
    // its name.
    void publish(const Service& service, Callbacks callbacks) override
    {
        std::lock_guard<std::mutex> lock(log_->mutex);
        log_->published.push_back(service);
        name_ = service.name.isEmpty() ? QStringLiteral("computer") : service.name;
        callbacks.published(name_);
    }
    void setTXTRecord(const TXTRecord& record) override
    {
        std::lock_guard<std::mutex> lock(log_->mutex);
        log_->records.push_back(record);
    }
    void stop() override
    {
        std::lock_guard<std::mutex> lock(log_->mutex);
        ++log_->stops;
        // Null again, the same state as before the first publish().
        name_ = QString();
    }
    QString publishedName() const override { return name_; }

private:
    std::shared_ptr<PublisherLog> log_;
    QString name_;
};

class HTTPServerPublicationTest : public HTTPServerFixture {
protected:
    void SetUp() override
    {
        HTTPServerFixture::SetUp();
        // Has to be in place before the test body starts a server. The lambda holds its own shared
        // pointer, so every fake it makes writes to this one log.
        platform::ServicePublisher::setFactory(
            [log = log] { return std::make_unique<FakePublisher>(log); });
    }
    void TearDown() override
    {
        // The fixture's teardown runs first, while the fake factory is still installed; only then
        // is the factory taken away, so it does not leak into later tests.
        HTTPServerFixture::TearDown();
        platform::ServicePublisher::setFactory(nullptr);
    }
    std::shared_ptr<PublisherLog> log = std::make_shared<PublisherLog>();
};

} // namespace

TEST_F(HTTPServerPublicationTest, TypedServerIsPublishedUpdatedAndWithdrawn)
{
    server = std::make_shared<NXHTTPServer>();
    server->setInterface(QStringLiteral("127.0.0.1"));
    server->setType(QStringLiteral("_brivanta._tcp."));
    const QMap<QString, QByteArray> before{{QStringLiteral("v"), "1"}};
    server->setTXTRecordDictionary(before);
    ASSERT_TRUE(server->start());
    {
        std::lock_guard<std::mutex> lock(log->mutex);
        ASSERT_EQ(log->published.size(), 1u);
        EXPECT_EQ(log->published[0].domain, QStringLiteral("local."));
        EXPECT_EQ(log->published[0].type, QStringLiteral("_brivanta._tcp."));
        EXPECT_EQ(log->published[0].name, QStringLiteral(""));
        EXPECT_EQ(log->published[0].port, server->listeningPort());
        EXPECT_EQ(log->published[0].txtRecord, before);
    }
    EXPECT_EQ(server->publishedName(), QStringLiteral("computer"));

    // A new record goes to the live service.
    const QMap<QString, QByteArray> after{{QStringLiteral("v"), "2"}};
    server->setTXTRecordDictionary(after);
    EXPECT_EQ(server->TXTRecordDictionary(), after);
    {
        std::lock_guard<std::mutex> lock(log->mutex);
        ASSERT_EQ(log->records.size(), 1u);
        EXPECT_EQ(log->records[0], after);
    }

    server->setName(QStringLiteral("Desk"));
    server->republishBonjour();
    EXPECT_EQ(server->publishedName(), QStringLiteral("Desk"));

    server->stop();
    EXPECT_TRUE(server->publishedName().isNull());
    std::lock_guard<std::mutex> lock(log->mutex);
    // One stop comes from republishBonjour() withdrawing the unnamed service, the other from
    // server->stop(). The two publications are the unnamed one and "Desk".
    EXPECT_EQ(log->stops, 2);
    EXPECT_EQ(log->published.size(), 2u);
}

TEST_F(HTTPServerPublicationTest, RecordSetWhileStoppedWaitsForThePublication)
{
    server = std::make_shared<NXHTTPServer>();
    server->setInterface(QStringLiteral("127.0.0.1"));
    server->setTXTRecordDictionary(QMap<QString, QByteArray>{{QStringLiteral("k"), "v"}});
    ASSERT_TRUE(server->start());
    EXPECT_TRUE(server->publishedName().isNull()); // no type, nothing published
    server->stop();
    server->setType(QStringLiteral("_brivanta._tcp."));
    ASSERT_TRUE(server->start());
    std::lock_guard<std::mutex> lock(log->mutex);
    // A record set before there is a service travels inside the published Service, so
    // setTXTRecord() of the publisher is not called at all.
    EXPECT_TRUE(log->records.empty());
    ASSERT_EQ(log->published.size(), 1u);
    EXPECT_EQ(log->published[0].txtRecord->value(QStringLiteral("k")), QByteArray("v"));
}
