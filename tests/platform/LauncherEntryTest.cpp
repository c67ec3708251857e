// The launcher count on a private bus: what a dock listening for the launcher-entry signal
// receives, and that without a bus nothing fails or waits.
#include "platform/LauncherEntry.h"

#include "EventLoop.h"
#include "LauncherSignalRecorder.h"
#include "PrivateBus.h"

#include <QDBusMessage>
#include <QElapsedTimer>

#include <gtest/gtest.h>

// Both ends live in this process, as two named connections to one bus: the entry sends on the
// first, the recorder listens on the second. A count therefore travels through the daemon and
// comes back as a queued message, so each case has to run the event loop before it can look at
// what arrived.
TEST(LauncherEntryTest, ADockReceivesTheCountAndItsVisibility)
{
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
    QDBusConnection application = bus.connect(QStringLiteral("application"));
    QDBusConnection dock = bus.connect(QStringLiteral("dock"));
    ASSERT_TRUE(application.isConnected());
    ASSERT_TRUE(dock.isConnected());
    LauncherSignalRecorder recorder;
    // Empty service and path match a signal from any sender and object, so interface and member
    // alone select it, as for a dock that does not know its senders.
    ASSERT_TRUE(dock.connect(QString(), QString(), QString::fromLatin1(
                                 platform::LauncherEntry::kInterface),
                             QStringLiteral("Update"), &recorder,
                             SLOT(update(QString, QVariantMap))));
    // The match rule reaches the daemon asynchronously: a round trip on the dock's connection
    // makes sure it is in place before the application sends.
    dock.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                             QStringLiteral("/org/freedesktop/DBus"),
                                             QStringLiteral("org.freedesktop.DBus"),
                                             QStringLiteral("GetId")));

    platform::LauncherEntry entry(application);
    struct Case {
        int64_t count;
        qint64 sent;
        bool visible;
    };
    // One entry goes through the counts in turn. Zero is sent but hidden; a negative count is sent
    // as zero, so -3 arrives as 0 with count-visible false.
    const Case cases[] = {{12, 12, true}, {0, 0, false}, {1, 1, true}, {-3, 0, false}};
    for (const Case& c : cases) {
        // Emptied before sending, so that front() below is this count's update and not the
        // previous one's.
        recorder.updates.clear();
        ASSERT_TRUE(entry.setCount(c.count));
        ASSERT_TRUE(runEventLoopUntil([&] { return !recorder.updates.empty(); }, 10000))
            << c.count;
        const auto& update = recorder.updates.front();
        EXPECT_EQ(update.applicationUri, QStringLiteral("application://brivanta.desktop"));
        EXPECT_EQ(update.properties.value(QStringLiteral("count")).toLongLong(), c.sent)
            << c.count;
        // toLongLong() above would convert a narrower integer too; only the stored type shows that
        // the count crossed the bus as a 64-bit one.
        EXPECT_EQ(update.properties.value(QStringLiteral("count")).metaType(),
                  QMetaType::fromType<qlonglong>());
        EXPECT_EQ(update.properties.value(QStringLiteral("count-visible")).toBool(), c.visible)
            << c.count;
    }
}

TEST(LauncherEntryTest, WithoutABusNothingIsSentAndNothingWaits)
{
    // No socket exists at this path, so connecting fails and leaves a connection object that is
    // not connected.
    QDBusConnection none = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=/nonexistent/brivanta-test-bus"), QStringLiteral("none"));
    ASSERT_FALSE(none.isConnected());
    platform::LauncherEntry entry(none);
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(entry.setCount(12));
    EXPECT_FALSE(entry.setCount(0));
    EXPECT_LT(timer.elapsed(), 1000);
    // The count of 12 that could not be sent is not kept either.
    EXPECT_EQ(entry.count(), 0);
    // Qt keeps connections by name for the whole process; dropping this one frees the name.
    QDBusConnection::disconnectFromBus(QStringLiteral("none"));
}
