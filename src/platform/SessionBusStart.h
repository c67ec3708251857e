// platform::SessionBusStart: the start's first connection to the session bus when there is no bus
// and nothing could start one. D-Bus then falls back to "autolaunch": it forks this process and
// runs dbus-launch in the child, and with no dbus-launch on the system the child tries every folder
// of PATH and fails. The process waits for that child before its first picture (Qt's first
// accessibility check connects), and the fork write-protects its whole memory, so the writes that
// follow each take a fault. Where the attempt can only fail, it is made to fail at once instead.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace platform::SessionBusStart {

// What decides whether D-Bus would fork to start a bus: a variable of the environment (null when
// unset), and whether a file exists and may be run.
struct Surroundings {
    std::function<QByteArray(const char* name)> variable;
    std::function<bool(const QString& path)> runnable;
    std::function<bool(const QString& path)> exists;
};

// This process's environment and file system.
Surroundings ofThisProcess();

// True when D-Bus would fork to start a session bus and that can only fail: no bus address is
// set, no bus listens in the runtime folder, an X display is named (D-Bus starts a bus only for
// one), and neither dbus-launch's own folder nor any folder of PATH holds dbus-launch.
bool startingABusCanOnlyFail(const Surroundings& surroundings);

// At the top of main, before any other thread runs (it writes the environment): where starting a
// bus can only fail, names a bus address that fails without a fork.
void begin();

// Starts Qt's D-Bus thread without connecting to any bus. The process's first connection, made
// before its first picture (settle below, or Qt's accessibility at the first window shown),
// waits for that thread to run; started here, it has done so meanwhile. Main thread.
void startQtsThread();

// Once the application object exists: makes Qt's one session-bus connection (Qt keeps its answer,
// connected or not, for the process's life) and takes the address begin() set out of the
// environment again, so the programs this one starts see the environment as it was. Main thread.
void settle();

} // namespace platform::SessionBusStart
