// Desktop notifications against a notification server of the test's own on a private bus: what
// the server receives, how bodies are made safe, that a missing or hung server never holds the
// caller up, and that only clicks on our own bubbles are reported.
#include "platform/DesktopNotifications.h"

#include "EventLoop.h"
#include "FakeNotificationService.h"
#include "LogCapture.h"
#include "PrivateBus.h"

#include <QDBusMessage>

#include <gtest/gtest.h>

namespace {

using platform::DesktopNotifications;

DesktopNotifications::Notification bubbleWithBody(const QString& body)
{
    DesktopNotifications::Notification bubble;
    bubble.applicationName = QStringLiteral("Brivanta");
    bubble.icon = QStringLiteral("brivanta");
    bubble.summary = QStringLiteral("Call the dentist");
    bubble.body = body;
    bubble.actions = {QStringLiteral("default"), QStringLiteral("Show")};
    bubble.expireTimeout = 0;
    bubble.desktopEntry = QStringLiteral("brivanta");
    return bubble;
}

// A round trip on `connection`: what it asked of the bus daemon before (a signal match) is in
// place afterwards.
void roundTrip(QDBusConnection& connection)
{
    connection.call(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
}

int warnings(const LogCapture& log)
{
    int count = 0;
    for (const QString& line : log.lines())
        count += line.startsWith(QLatin1String("WARNING: Desktop notifications"));
    return count;
}

} // namespace

TEST(DesktopNotificationsTest, TheServerReceivesTheBubbleWithItsBodyMadeSafe)
{
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
    FakeNotificationService server(bus.address());
    ASSERT_TRUE(server.isRegistered());
    DesktopNotifications notifications(bus.connect(QStringLiteral("application")));

    struct Case {
        QString body;
        QString received;
    };
    const Case cases[] = {
        {QStringLiteral("Bring the card"), QStringLiteral("Bring the card")},
        {QString(), QString()},
        // A peer's notes must not turn into markup the server draws.
        {QStringLiteral("<b>Fees</b> & \"tips\""),
         QStringLiteral("&lt;b&gt;Fees&lt;/b&gt; &amp; &quot;tips&quot;")},
        {QStringLiteral("<a href=\"http://x\">link</a>"),
         QStringLiteral("&lt;a href=&quot;http://x&quot;&gt;link&lt;/a&gt;")},
        // Line breaks and tabs stay; NUL and other control characters would break the call.
        {QStringLiteral("one\ntwo\tthree") + QChar(0) + QStringLiteral("\x01\x1b[31m"),
         QStringLiteral("one\ntwo\tthree[31m")},
        // Characters outside the basic plane pass; an unpaired surrogate has no UTF-8 form.
        {QString::fromUtf8("\xf0\x9f\xa6\xb7 dentist"), QString::fromUtf8("\xf0\x9f\xa6\xb7 dentist")},
        {QStringLiteral("a") + QChar(0xd800) + QStringLiteral("b"),
         QStringLiteral("a") + QChar(0xfffd) + QStringLiteral("b")},
        // Megabytes of notes from a peer are cut to what a bubble shows, markup escaped after.
        {QString(2'000'000, QLatin1Char('<')),
         QString(DesktopNotifications::kMaximumTextLength, QLatin1Char('<'))
                 .toHtmlEscaped()
             + QChar(0x2026)},
    };
    qsizetype sent = 0;
    for (const Case& c : cases) {
        ASSERT_TRUE(notifications.notify(bubbleWithBody(c.body)));
        ASSERT_TRUE(server.waitForBubbles(++sent)) << qPrintable(c.body.left(40));
        const auto bubble = server.bubbles().last();
        EXPECT_EQ(bubble.body, c.received) << qPrintable(c.body.left(40));
        EXPECT_EQ(bubble.summary, QStringLiteral("Call the dentist"));
    }
    const auto bubble = server.bubbles().first();
    EXPECT_EQ(bubble.applicationName, QStringLiteral("Brivanta"));
    EXPECT_EQ(bubble.icon, QStringLiteral("brivanta"));
    EXPECT_EQ(bubble.replacesId, 0u);
    EXPECT_EQ(bubble.actions, QStringList({QStringLiteral("default"), QStringLiteral("Show")}));
    EXPECT_EQ(bubble.expireTimeout, 0);
    EXPECT_EQ(bubble.hints.value(QStringLiteral("urgency")).metaType(),
              QMetaType::fromType<uchar>());
    EXPECT_EQ(bubble.hints.value(QStringLiteral("urgency")).toInt(), 1);
    EXPECT_EQ(bubble.hints.value(QStringLiteral("desktop-entry")).toString(),
              QStringLiteral("brivanta"));
    // The summary is never markup: it arrives as written.
    auto marked = bubbleWithBody(QString());
    marked.summary = QStringLiteral("Fish & <chips>");
    ASSERT_TRUE(notifications.notify(marked));
    ASSERT_TRUE(server.waitForBubbles(++sent));
    EXPECT_EQ(server.bubbles().last().summary, QStringLiteral("Fish & <chips>"));
    EXPECT_EQ(server.capabilityQueries(), 1);
    // Shown bubbles are not handed back.
    int notShown = 0;
    QObject::connect(&notifications, &DesktopNotifications::notShown, [&] { ++notShown; });
    ASSERT_TRUE(notifications.notify(marked));
    ASSERT_TRUE(runEventLoopUntil([&] { return notifications.pendingCalls() == 0; }, 10000));
    EXPECT_EQ(notShown, 0);
}

TEST(DesktopNotificationsTest, AServerThatShowsBodiesAsTheyAreGetsThemUnescaped)
{
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
    FakeNotificationService::Options plain;
    plain.capabilities = {QStringLiteral("body"), QStringLiteral("actions")};
    FakeNotificationService server(bus.address(), plain);
    ASSERT_TRUE(server.isRegistered());
    DesktopNotifications notifications(bus.connect(QStringLiteral("application")));
    ASSERT_TRUE(notifications.notify(bubbleWithBody(QStringLiteral("first"))));
    ASSERT_TRUE(runEventLoopUntil([&] { return notifications.serverReadsBodyMarkup().has_value(); },
                                  10000));
    EXPECT_FALSE(*notifications.serverReadsBodyMarkup());
    ASSERT_TRUE(notifications.notify(bubbleWithBody(QStringLiteral("Fish & <chips>"))));
    ASSERT_TRUE(server.waitForBubbles(2));
    EXPECT_EQ(server.bubbles().last().body, QStringLiteral("Fish & <chips>"));
}

TEST(DesktopNotificationsTest, WithoutAServerSendingReturnsAtOnceAndWarnsOnce)
{
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
    DesktopNotifications notifications(bus.connect(QStringLiteral("application")));
    LogCapture log;
    // Every bubble that could not be shown comes back, so that the caller can show it itself.
    QStringList notShown;
    const auto hear = [&](DesktopNotifications& source) {
        QObject::connect(&source, &DesktopNotifications::notShown,
                         [&](const DesktopNotifications::Notification& bubble) {
                             notShown << bubble.body;
                         });
    };
    hear(notifications);
    ASSERT_TRUE(notifications.notify(bubbleWithBody(QStringLiteral("one"))));
    // The bus's refusal comes through the event loop: the call did not wait for it.
    EXPECT_EQ(notifications.pendingCalls(), 1);
    EXPECT_EQ(warnings(log), 0);
    ASSERT_TRUE(runEventLoopUntil([&] { return notifications.pendingCalls() == 0; }, 10000));
    ASSERT_TRUE(runEventLoopUntil([&] { return warnings(log) == 1; }));
    ASSERT_TRUE(notifications.notify(bubbleWithBody(QStringLiteral("two"))));
    ASSERT_TRUE(runEventLoopUntil([&] { return notifications.pendingCalls() == 0; }, 10000));
    EXPECT_EQ(warnings(log), 1) << qPrintable(log.lines().join('\n'));
    EXPECT_FALSE(log.lines().join('\n').contains(QLatin1String("one")))
        << "the warning carries no text of the bubble";
    EXPECT_EQ(notShown, QStringList({"one", "two"}));

    // No bus at all: nothing is sent, one warning.
    QDBusConnection none = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=/nonexistent/brivanta-test-bus"), QStringLiteral("none"));
    ASSERT_FALSE(none.isConnected());
    {
        DesktopNotifications nowhere(none);
        hear(nowhere);
        notShown.clear();
        log.clear();
        EXPECT_FALSE(nowhere.notify(bubbleWithBody(QStringLiteral("three"))));
        EXPECT_FALSE(nowhere.notify(bubbleWithBody(QStringLiteral("four"))));
        ASSERT_TRUE(runEventLoopUntil([&] { return warnings(log) == 1; }));
        EXPECT_EQ(notShown, QStringList({"three", "four"}));
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("none"));
}

TEST(DesktopNotificationsTest, AHungServerDoesNotHoldTheNextBubbleUp)
{
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
    FakeNotificationService::Options hung;
    hung.answers = false;
    FakeNotificationService server(bus.address(), hung);
    ASSERT_TRUE(server.isRegistered());
    DesktopNotifications notifications(bus.connect(QStringLiteral("application")));
    // Were a send to wait for its answer, the second would leave only after the bus's time-out
    // of 25 s, long after the server's wait below gives up.
    ASSERT_TRUE(notifications.notify(bubbleWithBody(QStringLiteral("one"))));
    ASSERT_TRUE(notifications.notify(bubbleWithBody(QStringLiteral("two"))));
    EXPECT_TRUE(server.waitForBubbles(2, 5000));
    EXPECT_EQ(notifications.pendingCalls(), 2);
}

TEST(DesktopNotificationsTest, OnlyClicksOnOurOwnBubblesAreReportedWhileListening)
{
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
    FakeNotificationService server(bus.address());
    ASSERT_TRUE(server.isRegistered());
    QDBusConnection connection = bus.connect(QStringLiteral("application"));
    DesktopNotifications notifications(connection);
    QList<std::pair<QString, QByteArray>> heard;
    QObject::connect(&notifications, &DesktopNotifications::actionInvoked,
                     [&](const QString& action, const QByteArray& token) {
                         heard.append({action, token});
                     });
    notifications.startListening();
    roundTrip(connection);
    ASSERT_TRUE(notifications.notify(bubbleWithBody(QStringLiteral("mine"))));
    ASSERT_TRUE(runEventLoopUntil([&] { return notifications.shownIds().size() == 1; }, 10000));
    const uint mine = *notifications.shownIds().begin();

    // Another application's bubble, then ours with a token for raising the window.
    server.invokeAction(mine + 100, QStringLiteral("default"));
    server.invokeAction(mine, QStringLiteral("default"), QStringLiteral("token-1"));
    ASSERT_TRUE(runEventLoopUntil([&] { return !heard.isEmpty(); }, 10000));
    runEventLoopFor(100);
    ASSERT_EQ(heard.size(), 1);
    EXPECT_EQ(heard.first().first, QStringLiteral("default"));
    EXPECT_EQ(heard.first().second, QByteArray("token-1"));

    // Once closed, the bubble is no longer ours to hear.
    server.closeBubble(mine);
    ASSERT_TRUE(runEventLoopUntil([&] { return notifications.shownIds().isEmpty(); }, 10000));
    server.invokeAction(mine, QStringLiteral("default"));
    // Stopped, nothing is heard even of a shown bubble.
    ASSERT_TRUE(notifications.notify(bubbleWithBody(QStringLiteral("later"))));
    ASSERT_TRUE(runEventLoopUntil([&] { return notifications.shownIds().size() == 1; }, 10000));
    notifications.stopListening();
    server.invokeAction(*notifications.shownIds().begin(), QStringLiteral("default"));
    runEventLoopFor(300);
    EXPECT_EQ(heard.size(), 1);
}
