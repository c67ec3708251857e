// Brivanta left running: a repeating task completed yesterday comes back to Today by itself, and
// a task's reminder comes due and the desktop shows it as a notification, once. The desktop's
// notification server is the test's own, on the private message bus Brivanta is given.
#include "FakeNotificationService.h"
#include "SeededTasks.h"

#include "e2e/ApplicationProbe.h"
#include "e2e/HostProgram.h"
#include "e2e/VirtualDisplay.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace ApplicationProbe;

TEST(NotificationsJourney, AReminderPopsUpOnceAndARepeatingTaskComesBack)
{
    {
        SeededTasks seed;
        ASSERT_TRUE(seed.isOpen());
        const int64_t home = seed.project(QStringLiteral("Home"));
        ASSERT_TRUE(home);
        // Watered yesterday, every day.
        auto plants = BVObjectManager::newTask();
        plants->setName(QStringLiteral("Water the plants"));
        plants->setStatus(BVTask::StatusCompleted);
        plants->setProjectRef(home);
        plants->setRepeat(1);
        plants->setDue(EXDateFactory::today(EXCalendar::currentCalendar()).addDays(-1));
        ASSERT_TRUE(BVObjectManager::addTask(*plants));
    }
    VirtualDisplay display;
    ASSERT_TRUE(display.isRunning()) << qPrintable(display.error());
    QProcessEnvironment extra = environment();
    // Roll-over and reminder checks every second instead of every hour and minute.
    extra.insert(QStringLiteral("BRIVANTA_TIMER_INTERVAL"), QStringLiteral("1"));
    HostProgram app(display, QStringLiteral(BRIVANTA_APP), {}, extra, true);
    FakeNotificationService server(
        app.environment().value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")));
    ASSERT_TRUE(server.isRegistered());
    const auto report = [&] { return lastReport(app.lines()).join('\n'); };

    ASSERT_TRUE(waitForReportLines(app, {"tool FOCUS/Today"})) << qPrintable(report());
    // The completed repeating task comes back, due today, at the first roll-over.
    EXPECT_TRUE(waitForRows(app, {"Water the plants"})) << qPrintable(report());

    // Brivanta is up: a task with a reminder three seconds from now joins its database (as a
    // sync would bring it). Reminders from before a start are never raised, so the task waits
    // for the start, however long a loaded machine takes for it.
    {
        SeededTasks seed;
        ASSERT_TRUE(seed.isOpen());
        const auto addDentist = [] {
            auto dentist = BVObjectManager::newTask();
            dentist->setName(QStringLiteral("Call the dentist"));
            dentist->setNotes(QStringLiteral("Bring the card"));
            dentist->setStatus(BVTask::StatusActionable);
            dentist->setReminder(QDateTime::currentDateTimeUtc().addSecs(3));
            return BVObjectManager::addTask(*dentist);
        };
        // Brivanta may be reading just then (no busy wait is set): again after its next line.
        bool added = addDentist();
        for (int attempt = 0; !added && attempt < 20; ++attempt) {
            const qsizetype seen = app.lines().size();
            app.waitUntil([seen](const QStringList& lines) { return lines.size() > seen; }, 2000);
            added = addDentist();
        }
        ASSERT_TRUE(added);
    }
    EXPECT_TRUE(waitForRows(app, {"Call the dentist", "Water the plants"})) << qPrintable(report());

    // The reminder pops up: Brivanta's bubble with the task's name and notes, kept until closed.
    ASSERT_TRUE(server.waitForBubbles(1, 30000)) << qPrintable(app.lines().join('\n'));
    const FakeNotificationService::Bubble bubble = server.bubbles().first();
    EXPECT_EQ(bubble.summary, QStringLiteral("Call the dentist"));
    EXPECT_EQ(bubble.body, QStringLiteral("Bring the card"));
    EXPECT_EQ(bubble.applicationName, QStringLiteral("Brivanta"));
    EXPECT_EQ(bubble.icon, QStringLiteral("brivanta"));
    EXPECT_EQ(bubble.expireTimeout, 0);
    EXPECT_TRUE(display.screenshot(
        QDir(QStringLiteral(BRIVANTA_TEST_OUTPUT_DIR)).filePath("notifications-journey.png")))
        << qPrintable(display.error());
    // Later checks do not raise it again.
    EXPECT_TRUE(server.noMoreBubblesThan(1, 5000));
    EXPECT_EQ(server.bubbles().size(), 1);

    ASSERT_TRUE(focusWindow(display, QStringLiteral("^Brivanta$")));
    ASSERT_TRUE(quitsWithCtrlQ(display, app));
    SeededTasks stored;
    ASSERT_TRUE(stored.isOpen());
    EXPECT_EQ(stored.statusOf(QStringLiteral("Water the plants")), BVTask::StatusActionable);
}
