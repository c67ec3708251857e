// BVMacReminderManager: the reminder timer and its window of time.
#include "app/BVMacReminderManager.h"

#include "app/BVMacNotificationManager.h"
#include "core/Log.h"
#include "model/BVObjectManager.h"
#include "model/BVTask.h"
#include "model/BVTaskList.h"
#include "syncclient/BVClientSyncManager.h"
#include "values/EXCalendar.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace {

double interval = 60.0;
QPointer<QTimer> timer;
QDateTime lastCheckDate;

QString logText(const QDateTime& date)
{
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss '+0000'"));
}

} // namespace

void BVMacReminderManager::setTimeInterval(double seconds)
{
    interval = seconds;
}

double BVMacReminderManager::timeInterval()
{
    return interval;
}

void BVMacReminderManager::start()
{
    if (timer)
        stop();
    timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(std::chrono::milliseconds(std::max<qint64>(1, qint64(interval * 1000.0))));
    QObject::connect(timer, &QTimer::timeout, timer, [] { sendReminders(); });
    timer->start();
    lastCheckDate = EXCalendar::now();
}

void BVMacReminderManager::stop()
{
    if (!timer)
        return;
    timer->stop();
    delete timer.data();
    lastCheckDate = QDateTime();
}

bool BVMacReminderManager::isRunning()
{
    return timer && timer->isActive();
}

QDateTime BVMacReminderManager::lastCheck()
{
    return lastCheckDate;
}

void BVMacReminderManager::sendReminders()
{
    // The sync run writes tasks meanwhile; the skipped time is covered by the next check.
    if (BVClientSyncManager::syncInProgress())
        return;
    platform::log(QStringLiteral("SEND-REMINDERS"));
    const QDateTime now = EXCalendar::now();
    // A check without a window (called while stopped) starts one here.
    if (!lastCheckDate.isValid()) {
        lastCheckDate = now;
        return;
    }
    // The clock was set back: the time up to the last check was covered already, and covering
    // it again would raise its reminders twice.
    if (now <= lastCheckDate)
        return;
    BVTaskList due = BVObjectManager::openTasksWithReminderAfter(lastCheckDate, now);
    for (int64_t i = 0; i < due.count(); ++i) {
        const std::shared_ptr<BVTask> task = due.taskAtIndex(i);
        if (!task)
            continue;
        platform::log(QStringLiteral("### REMINDER: Task '%1' is due today at %2")
                          .arg(task->name(), logText(task->reminder())));
        BVMacNotificationManager::defaultNotificationManager()->sendNotificationWithTitle(
            task->name(), task->notes());
    }
    lastCheckDate = now;
}
