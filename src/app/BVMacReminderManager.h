// BVMacReminderManager: while Brivanta runs, looks once an interval (a minute unless set
// otherwise) for open tasks whose reminder time has come, and shows each as a desktop
// notification, once.
#pragma once

#include <QDateTime>

// Class-level state only; main thread. The timer fires on the main event loop; "now" is
// EXCalendar::now().
class BVMacReminderManager {
public:
    BVMacReminderManager() = delete;

    // Seconds between checks, used by the next start(); 60 at first.
    static void setTimeInterval(double seconds);
    static double timeInterval();
    // (Re)starts the timer and sets the last check to now: reminders before the start are never
    // raised.
    static void start();
    // Stops the timer and forgets the last check.
    static void stop();
    static bool isRunning();
    // The moment up to which reminders have been raised; invalid while stopped.
    static QDateTime lastCheck();
    // One check, the timer's action. While a client sync run is in progress it does nothing and
    // keeps the last check, so the next check covers the skipped time. Otherwise every open task
    // whose reminder lies after the last check and not after now is raised, in reminder order,
    // and now becomes the last check.
    static void sendReminders();
};
