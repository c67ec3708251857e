// The timers of the running application, on a pinned clock with short intervals: the hourly
// roll-over of repeating tasks, and reminders raised as desktop notifications to a notification
// server of the test's own.
#include "ApplicationFixture.h"
#include "EventLoop.h"
#include "FakeNotificationService.h"
#include "LogCapture.h"
#include "PinnedNow.h"
#include "PrivateBus.h"

#include "app/BVMacNotificationManager.h"
#include "app/BVMainWindow.h"
#include "app/BVMacReminderManager.h"
#include "app/BVMacRepeatingTasksManager.h"
#include "model/BVBadgeManager.h"
#include "model/BVObjectManager.h"
#include "model/BVTask.h"
#include "overview/BVBrivantaOverviewController.h"
#include "overview/BVOverviewModel.h"
#include "platform/DesktopNotifications.h"
#include "syncclient/BVClientSyncManager.h"
#include "values/EXCalendar.h"
#include "values/EXDateFactory.h"

#include <QApplication>
#include <QDBusMessage>
#include <QLabel>
#include <QMessageBox>

namespace {

using T = BVBrivantaTools;

// The reminder cases count their offsets from this instant. Being UTC, it has no daylight-saving
// jumps, so addDays(1) moves exactly 24 hours and addSecs never crosses a clock change.
const QDateTime kStart(QDate(2026, 12, 14), QTime(9, 0), Qt::UTC);

// Counts the badge updates and notes whether the screen already showed the task then.
class RecordingBadges : public BVBadgeManager {
public:
    // Each call appends one entry, so the list's size is the number of updates and each value
    // tells what the screen showed at that very moment. Without a probe in shown the entry is
    // false.
    void updateAllBadgeValues() override { updates.append(shown ? shown() : false); }
    std::function<bool()> shown;
    QList<bool> updates;
};

// Null when the active controller is of another type. The pointer is borrowed, so callers look it
// up again at each use and do not keep it over a screen change.
BVOverviewModel* activeModel(BVBrivantaApplicationDelegate& delegate)
{
    auto* controller
        = dynamic_cast<BVBrivantaOverviewController*>(delegate.activeOverviewController());
    return controller ? controller->overviewModel().get() : nullptr;
}

class TimersTest : public ApplicationFixture {
protected:
    // Both timers and the default notification manager are static and would outlive the test. The
    // managers the tests register are locals of the test body, already destroyed here, so the
    // pointer is cleared before the base class tears down. An ASSERT that leaves a test early also
    // skips its own stop() calls; these make up for it.
    void TearDown() override
    {
        BVMacReminderManager::stop();
        BVMacRepeatingTasksManager::stop();
        BVMacNotificationManager::setDefaultNotificationManager(nullptr);
        ApplicationFixture::TearDown();
    }

    // Returns the new task's id, or 0 when it could not be added, which is why callers assert a
    // value above 0.
    int64_t task(const QString& name, int64_t status, const QDateTime& reminder,
                 const QString& notes = QString())
    {
        auto task = BVObjectManager::newTask();
        task->setName(name);
        task->setStatus(status);
        task->setReminder(reminder);
        task->setNotes(notes);
        return BVObjectManager::addTask(*task) ? task->oid() : 0;
    }
    // Lets the reminder timer fire once more.
    bool tick()
    {
        // The count is taken before waiting, so a line logged by an earlier check cannot satisfy
        // the wait; only a further check does.
        const int before = log.count(QStringLiteral("SEND-REMINDERS"));
        return runEventLoopUntil(
            [&] { return log.count(QStringLiteral("SEND-REMINDERS")) > before; });
    }
    // Every bubble sent so far has reached the server and been answered.
    bool delivered(BVMacNotificationManager& manager)
    {
        // Needed before bubbles are counted: an empty or short list could otherwise just mean that
        // one is still on its way. When nothing was sent the condition holds at once, so cases
        // that expect no bubble pass through here too.
        return runEventLoopUntil(
            [&] { return manager.notifications().pendingCalls() == 0; }, 10000);
    }

    // Googletest builds a new fixture object for each test, so the capture is new as well.
    LogCapture log;
};

} // namespace

// A completed repeating task that was due yesterday must not change at the start. After one
// interval it is actionable again and due today, the open screen shows it, and only then are the
// badges counted.
TEST_F(TimersTest, TheFirstRollOverComesOneIntervalAfterTheStartAndTheScreenFollows)
{
    ASSERT_TRUE(awake());
    delegate->switchToTool(T::todayIdentifier());
    const EXCalendar& calendar = EXCalendar::currentCalendar();
    auto plants = BVObjectManager::newTask();
    plants->setName(QStringLiteral("Water the plants"));
    plants->setStatus(BVTask::StatusCompleted);
    plants->setRepeat(1);
    plants->setDue(EXDateFactory::today(calendar).addDays(-1));
    ASSERT_TRUE(BVObjectManager::addTask(*plants));
    auto badges = std::make_shared<RecordingBadges>();
    // Runs inside updateAllBadgeValues, so it samples the model at the moment of the badge update.
    // It searches by id because a roll-over may change everything else about the task.
    badges->shown = [&] {
        BVOverviewModel* model = activeModel(*delegate);
        return model && model->indexPathForObjectWithId(plants->oid()).has_value();
    };
    BVBadgeManager::setInstance(badges);

    // Long enough that the processEvents() below returns before the first interval is over, short
    // enough to wait for two roll-overs.
    BVMacRepeatingTasksManager::setTimeInterval(0.2);
    BVMacRepeatingTasksManager::start();
    // Handles whatever start() may have queued, so a roll-over posted for immediate execution
    // would show up in the two checks that follow.
    QCoreApplication::processEvents();
    EXPECT_FALSE(log.contains(QStringLiteral("UPDATE-REPEATING-TASKS"))) << "not at the start";
    EXPECT_FALSE(badges->shown());

    // The wait ends at the first badge update, before another interval has passed, which is why
    // exactly one log line is expected.
    ASSERT_TRUE(runEventLoopUntil([&] { return !badges->updates.isEmpty(); }));
    EXPECT_EQ(log.count(QStringLiteral("UPDATE-REPEATING-TASKS")), 1);
    EXPECT_TRUE(badges->updates.first()) << "the badges are counted after the screen reloaded";
    // Fetched again by id, so the checks see what the roll-over stored and not the values set on
    // plants above.
    const auto rolled = BVObjectManager::taskWithId(plants->oid());
    ASSERT_TRUE(rolled);
    EXPECT_EQ(rolled->status(), BVTask::StatusActionable);
    EXPECT_EQ(rolled->due(), EXDateFactory::today(calendar));

    // It repeats; stopped, it stays quiet.
    ASSERT_TRUE(runEventLoopUntil([&] { return badges->updates.size() >= 2; }));
    BVMacRepeatingTasksManager::stop();
    EXPECT_FALSE(BVMacRepeatingTasksManager::isRunning());
}

// Each case adds its task with the clock at base, lets one check run, then moves the clock to 61
// seconds later for two more. A check covers the time since the one before: the first of the two
// spans base to base + 61 and finds a reminder at 60, the second spans nothing.
TEST_F(TimersTest, RemindersAreRaisedOnceByTheFirstCheckAfterTheirTime)
{
    ASSERT_TRUE(awake());
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
    FakeNotificationService server(bus.address());
    ASSERT_TRUE(server.isRegistered());
    BVMacNotificationManager manager(bus.connect(QStringLiteral("application")));
    BVMacNotificationManager::setDefaultNotificationManager(&manager);

    struct Case {
        const char* what;
        int64_t status;
        // Seconds from the start: the reminder, and (when not 0) where it is moved after the
        // start.
        int reminder;
        int editedTo;
        QString notes;
        // The body the server receives; null when no bubble may come.
        QString body;
    };
    // A null body means no bubble, while an empty literal means a bubble with an empty body. The
    // two compare equal as strings, so only isNull() tells them apart. The moved reminder lies at
    // base - 30, before the first window opens, and is never raised. Markup must arrive escaped.
    const Case cases[] = {
        {"one minute ahead", BVTask::StatusActionable, 60, 0, QStringLiteral("Bring the card"),
         QStringLiteral("Bring the card")},
        {"in progress", BVTask::StatusInProgress, 30, 0, QString(), QStringLiteral("")},
        {"completed before its time", BVTask::StatusCompleted, 60, 0, QString(), QString()},
        {"moved to before the start", BVTask::StatusActionable, 60, -30, QString(), QString()},
        {"notes with markup", BVTask::StatusActionable, 60, 0, QStringLiteral("<b>Fees</b> & co"),
         QStringLiteral("&lt;b&gt;Fees&lt;/b&gt; &amp; co")},
    };
    int day = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A day of its own, so that the tasks of the cases before are out of its windows.
        const QDateTime base = kStart.addDays(day++);
        // Pinned before start(), because the first window begins at the time start() sees.
        PinnedNow start(base);
        // The server serves all the cases; mid(before) later picks out the bubbles of this one.
        const qsizetype before = server.bubbles().size();
        BVMacReminderManager::setTimeInterval(0.02);
        BVMacReminderManager::start();
        const QString name = QStringLiteral("Task ") + QLatin1String(c.what);
        const int64_t id = task(name, c.status, base.addSecs(c.reminder), c.notes);
        ASSERT_GT(id, 0);
        if (c.editedTo != 0) {
            auto edited = BVObjectManager::taskWithId(id);
            edited->setReminder(base.addSecs(c.editedTo));
            ASSERT_TRUE(BVObjectManager::saveTask(*edited));
        }
        // This check still sees base as the current time, so the next window also begins at base.
        ASSERT_TRUE(tick());
        {
            // The time has come: the next check raises it, later checks do not again.
            PinnedNow later(base.addSecs(61));
            ASSERT_TRUE(tick());
            ASSERT_TRUE(tick());
            ASSERT_TRUE(delivered(manager));
        }
        const QList<FakeNotificationService::Bubble> bubbles = server.bubbles().mid(before);
        if (c.body.isNull()) {
            EXPECT_TRUE(bubbles.isEmpty());
        } else {
            ASSERT_EQ(bubbles.size(), 1);
            EXPECT_EQ(bubbles.first().summary, name);
            EXPECT_EQ(bubbles.first().body, c.body);
        }
        BVMacReminderManager::stop();
    }
}

// The reminder is due at 60 seconds. The check at 90 falls into a sync run and must leave
// lastCheck at the start; had it moved to 90, the check at 150 would cover only 90 to 150 and the
// reminder would be lost.
TEST_F(TimersTest, AReminderDuringASyncRunComesAfterTheRun)
{
    ASSERT_TRUE(awake());
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
    FakeNotificationService server(bus.address());
    ASSERT_TRUE(server.isRegistered());
    BVMacNotificationManager manager(bus.connect(QStringLiteral("application")));
    BVMacNotificationManager::setDefaultNotificationManager(&manager);
    PinnedNow start(kStart);
    BVMacReminderManager::start();
    ASSERT_GT(task(QStringLiteral("Call the dentist"), BVTask::StatusActionable,
                   kStart.addSecs(60)),
              0);

    // A check while a run is in progress keeps its window.
    BVClientSyncManager::setSyncInProgress(true);
    {
        PinnedNow during(kStart.addSecs(90));
        BVMacReminderManager::sendReminders();
        EXPECT_EQ(BVMacReminderManager::lastCheck(), kStart);
    }
    BVClientSyncManager::setSyncInProgress(false);
    PinnedNow after(kStart.addSecs(150));
    BVMacReminderManager::sendReminders();
    EXPECT_EQ(BVMacReminderManager::lastCheck(), kStart.addSecs(150));
    ASSERT_TRUE(delivered(manager));
    ASSERT_EQ(server.bubbles().size(), 1);
    EXPECT_EQ(server.bubbles().first().summary, QStringLiteral("Call the dentist"));
    EXPECT_EQ(server.bubbles().first().body, QString());
}

// The check at 120 seconds raises the reminder set for 60. If the check an hour before the start
// pulled the window back with the clock, the one at 90 would cover the reminder's time again and
// raise a second bubble.
TEST_F(TimersTest, AClockSetBackRaisesNothingTwice)
{
    ASSERT_TRUE(awake());
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
    FakeNotificationService server(bus.address());
    ASSERT_TRUE(server.isRegistered());
    BVMacNotificationManager manager(bus.connect(QStringLiteral("application")));
    BVMacNotificationManager::setDefaultNotificationManager(&manager);
    PinnedNow start(kStart);
    BVMacReminderManager::start();
    ASSERT_GT(task(QStringLiteral("Call the dentist"), BVTask::StatusActionable,
                   kStart.addSecs(60)),
              0);
    {
        PinnedNow later(kStart.addSecs(120));
        BVMacReminderManager::sendReminders();
    }
    {
        // The user sets the clock back an hour, then it runs past the reminder again.
        PinnedNow back(kStart.addSecs(-3600));
        BVMacReminderManager::sendReminders();
    }
    {
        PinnedNow again(kStart.addSecs(90));
        BVMacReminderManager::sendReminders();
    }
    ASSERT_TRUE(delivered(manager));
    EXPECT_EQ(server.bubbles().size(), 1);
}

TEST_F(TimersTest, AClickOnABubbleBringsTheMainWindowForward)
{
    ASSERT_TRUE(awake());
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
    FakeNotificationService server(bus.address());
    ASSERT_TRUE(server.isRegistered());
    QDBusConnection connection = bus.connect(QStringLiteral("application"));
    BVMacNotificationManager manager(connection);
    // Sets up listening for the server's signals, which the tests that only send do without. The
    // blocking call after it returns once the daemon has answered, and the daemon handles one
    // connection's messages in order, so the match is in place by then.
    manager.start();
    // The match for the server's signals reaches the bus daemon before the server sends.
    connection.call(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
    // Hidden first, so that its becoming visible can only come from the click.
    delegate->window()->hide();
    manager.sendNotificationWithTitle(QStringLiteral("Call the dentist"), QString());
    ASSERT_TRUE(server.waitForBubbles(1));
    // The server having the bubble is not enough: its reply carries the id, and the click below is
    // reported by that id, so the manager has to know it first.
    ASSERT_TRUE(runEventLoopUntil([&] { return !manager.notifications().shownIds().isEmpty(); },
                                  10000));
    const auto bubble = server.bubbles().first();
    EXPECT_EQ(bubble.applicationName, QStringLiteral("Brivanta"));
    EXPECT_EQ(bubble.icon, QStringLiteral("brivanta"));
    EXPECT_EQ(bubble.expireTimeout, 0);
    EXPECT_EQ(bubble.actions.value(0), QStringLiteral("default"));
    EXPECT_EQ(bubble.hints.value(QStringLiteral("urgency")).toInt(), 1);

    server.invokeAction(bubble.id, QStringLiteral("default"), QStringLiteral("token-7"));
    ASSERT_TRUE(runEventLoopUntil([&] { return delegate->window()->isVisible(); }, 10000));
    EXPECT_EQ(qgetenv("XDG_ACTIVATION_TOKEN"), QByteArray("token-7"));
}

// A desktop without a notification server (or without a session bus) would lose the reminder:
// it shows in a window of Brivanta's own, as plain text, without taking the keyboard.
TEST_F(TimersTest, WithoutANotificationServerAReminderShowsInAWindowOfItsOwn)
{
    ASSERT_TRUE(awake());
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
    // Gives a connection object that is not connected. Qt keeps it under its name until
    // disconnectFromBus at the end of the test.
    QDBusConnection none = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=/nonexistent/brivanta-test-bus"), QStringLiteral("none"));
    struct Case {
        const char* what;
        QDBusConnection connection;
    };
    const Case cases[] = {
        {"a bus without a server", bus.connect(QStringLiteral("application"))},
        {"no bus", none},
    };
    // Closed boxes are left out through isVisible(), so the list empties on close even if the
    // object is deleted later.
    const auto reminderWindows = [] {
        QList<QMessageBox*> shown;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget);
                box && box->objectName() == QLatin1String("reminderWindow") && box->isVisible())
                shown << box;
        return shown;
    };
    int day = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A day of its own, so that the case before's task is out of its window.
        const QDateTime base = kStart.addDays(day++);
        BVMacNotificationManager manager(c.connection);
        BVMacNotificationManager::setDefaultNotificationManager(&manager);
        PinnedNow start(base);
        BVMacReminderManager::start();
        ASSERT_GT(task(QStringLiteral("Call <b>the</b> dentist"), BVTask::StatusActionable,
                       base.addSecs(60), QStringLiteral("Bring the card & <i>form</i>")),
                  0);
        {
            PinnedNow later(base.addSecs(90));
            BVMacReminderManager::sendReminders();
        }
        ASSERT_TRUE(runEventLoopUntil([&] { return reminderWindows().size() == 1; }, 10000));
        QMessageBox* window = reminderWindows().first();
        // The text stays as typed, unlike the body sent to a server, where the same markup is
        // escaped.
        EXPECT_EQ(window->text(), QStringLiteral("Call <b>the</b> dentist"));
        EXPECT_EQ(window->informativeText(), QStringLiteral("Bring the card & <i>form</i>"));
        // A label left on automatic format would render the tags in these texts as rich text.
        // Labels without text are skipped.
        for (auto* label : window->findChildren<QLabel*>())
            if (!label->text().isEmpty()) {
                EXPECT_EQ(label->textFormat(), Qt::PlainText) << qPrintable(label->text());
            }
        EXPECT_EQ(window->windowModality(), Qt::NonModal);
        // (The offscreen platform activates every window it shows, so only the ask is seen.)
        EXPECT_TRUE(window->testAttribute(Qt::WA_ShowWithoutActivating));
        // A window left open would be counted in the next case, which waits for exactly one.
        window->close();
        ASSERT_TRUE(runEventLoopUntil([&] { return reminderWindows().isEmpty(); }));
        BVMacReminderManager::stop();
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("none"));
}
