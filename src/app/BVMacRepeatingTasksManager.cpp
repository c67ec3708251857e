// BVMacRepeatingTasksManager: the hourly roll-over timer.
#include "app/BVMacRepeatingTasksManager.h"

#include "core/Log.h"
#include "model/BVBadgeManager.h"
#include "model/BVObjectManager.h"
#include "overview/BVApplicationDelegate.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace {

double interval = 3600.0;
// Owned by the application object, so it never outlives the event loop's thread data.
QPointer<QTimer> timer;

} // namespace

void BVMacRepeatingTasksManager::setTimeInterval(double seconds)
{
    interval = seconds;
}

double BVMacRepeatingTasksManager::timeInterval()
{
    return interval;
}

void BVMacRepeatingTasksManager::start()
{
    if (timer)
        stop();
    timer = new QTimer(QCoreApplication::instance());
    // At least a millisecond: a zero interval would fire on every pass of the event loop.
    timer->setInterval(std::chrono::milliseconds(std::max<qint64>(1, qint64(interval * 1000.0))));
    QObject::connect(timer, &QTimer::timeout, timer, [] { updateRepeatingTasks(); });
    timer->start();
}

void BVMacRepeatingTasksManager::stop()
{
    if (!timer)
        return;
    timer->stop();
    delete timer.data();
}

bool BVMacRepeatingTasksManager::isRunning()
{
    return timer && timer->isActive();
}

void BVMacRepeatingTasksManager::updateRepeatingTasks()
{
    platform::log(QStringLiteral("UPDATE-REPEATING-TASKS"));
    BVObjectManager::updateRepeatingTasks();
    if (BVApplicationDelegate* delegate = BVApplicationDelegate::instance())
        delegate->reloadActiveOverview();
    if (const auto badges = BVBadgeManager::instance())
        badges->updateAllBadgeValues();
}
