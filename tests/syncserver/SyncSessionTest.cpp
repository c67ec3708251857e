// Who a sync session serves: its own address only, its device only until the device signs on
// again, and never pushed out by sessions that have not signed on.
#include "SyncServerFixture.h"

namespace {

// One request with a cookie, as a new connection sends it; the reply body.
QByteArray withCookie(BVBrivantaService& service, const QString& pathAndQuery,
                      const QString& cookie, const QString& address)
{
    std::shared_ptr<EXRESTSession> connection;
    return service
        .responseForRequest("GET", "/sync." + pathAndQuery, cookie, {}, connection, address)
        ->body();
}

} // namespace

TEST_F(SyncServerTest, ASessionServesItsDeviceFromItsAddressUntilTheDeviceSignsOnAgain)
{
    SyncClient phone;
    phone.address = "192.0.2.10";
    ASSERT_TRUE(beginRun(phone));
    const QString cookie = phone.session->cookie();
    const QString list = QStringLiteral("listServerInsertedTaskIds");

    struct Case {
        const char* what;
        const char* address;
        bool served;
    };
    const Case before[] = {
        {"the cookie from the phone's address", "192.0.2.10", true},
        {"the cookie from another address", "192.0.2.66", false},
    };
    for (const Case& c : before) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(!withCookie(*service, list, cookie, c.address).isEmpty(), c.served);
    }

    // The phone restarts and signs on anew: the old session ends, on its connection too.
    SyncClient restarted;
    restarted.address = phone.address;
    const int64_t deviceId = phone.brivantaSession().clientDevice()->oid();
    ASSERT_EQ(signOn(restarted, deviceId), deviceId);
    EXPECT_TRUE(withCookie(*service, list, cookie, phone.address).isEmpty());
    EXPECT_TRUE(send(phone, list).isEmpty());
    EXPECT_FALSE(phone.brivantaSession().clientDevice());
    // The new session may end the old one's run (or finds it ended) and begins its own.
    call(restarted, "cancelSyncing");
    EXPECT_EQ(text(call(restarted, "beginSyncing"), "result"), "true");
    EXPECT_FALSE(send(restarted, list).isEmpty());
}

TEST_F(SyncServerTest, AFloodOfNewSessionsDoesNotPushOutOneAboutToSignOn)
{
    SyncClient phone;
    phone.address = "192.0.2.10";
    const int64_t id = pair(phone, "Phone");
    ASSERT_GT(id, 0);
    SyncClient later;
    later.address = phone.address;
    call(later, "negotiateProtocolVersion?clientVersion=3");
    for (int i = 0; i < 1100; ++i) {
        SyncClient flood;
        flood.address = QStringLiteral("192.0.2.%1").arg(100 + i % 50);
        send(flood, "negotiateProtocolVersion");
    }
    EXPECT_LE(service->countSessions(), EXRESTService::kMaximumUnauthenticatedSessions + 1);
    // The negotiated session, found again by its cookie, signs on.
    auto device = EXSyncedDevice::loadSyncedDevice(*broker, id);
    const QByteArray reply = withCookie(
        *service,
        QStringLiteral("signOnTrusted?clientName=Phone&authorizationCode=%1&trustedToken=%2")
            .arg(device->authorizationCode())
            .arg(device->trustedToken()),
        later.session->cookie(), later.address);
    EXPECT_EQ(number(EXRESTResponse(reply).parseData(), "clientId"), id);
}
