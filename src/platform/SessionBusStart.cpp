#include "platform/SessionBusStart.h"

#include <QDBusConnection>
#include <QFileInfo>

#include <cstdlib>
#include <unistd.h>

namespace platform::SessionBusStart {

namespace {

constexpr const char* AddressVariable = "DBUS_SESSION_BUS_ADDRESS";

// Not a transport D-Bus knows: its parser refuses it, with no socket, child or message.
constexpr const char* NoBus = "disabled:";

bool addressSet = false;

} // namespace

Surroundings ofThisProcess()
{
    return {
        [](const char* name) {
            const char* value = std::getenv(name);
            return value ? QByteArray(value) : QByteArray();
        },
        [](const QString& path) {
            const QFileInfo file(path);
            return file.isFile() && file.isExecutable();
        },
        [](const QString& path) { return QFileInfo::exists(path); },
    };
}

bool startingABusCanOnlyFail(const Surroundings& surroundings)
{
    // Set, even empty, it is used as it stands and nothing is forked.
    if (!surroundings.variable(AddressVariable).isNull())
        return false;
    const QByteArray runtime = surroundings.variable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && surroundings.exists(QString::fromLocal8Bit(runtime + "/bus")))
        return false;
    if (surroundings.variable("DISPLAY").isEmpty())
        return false;
    // D-Bus runs its own folder's dbus-launch, else searches PATH (its default when unset); an
    // empty entry of PATH is the current folder.
    QByteArray path = surroundings.variable("PATH");
    if (path.isNull())
        path = "/bin:/usr/bin";
    QStringList folders {QStringLiteral("/usr/bin"), QStringLiteral("/usr/local/bin")};
    for (const QByteArray& folder : path.split(':'))
        folders << (folder.isEmpty() ? QStringLiteral(".") : QString::fromLocal8Bit(folder));
    for (const QString& folder : folders)
        if (surroundings.runnable(folder + QStringLiteral("/dbus-launch")))
            return false;
    return true;
}

void begin()
{
    if (addressSet || !startingABusCanOnlyFail(ofThisProcess()))
        return;
    // A new variable goes to the end of the environment, so taking it out again (settle) moves
    // no other: a thread reading another variable meanwhile still finds it.
    addressSet = setenv(AddressVariable, NoBus, 0) == 0;
}

void startQtsThread()
{
    // Looking up a named connection that does not exist makes Qt's connection manager, which
    // starts its thread, and asks that thread nothing.
    QDBusConnection(QStringLiteral("brivanta-none"));
}

void settle()
{
    if (!addressSet)
        return;
    QDBusConnection::sessionBus();
    unsetenv(AddressVariable);
    addressSet = false;
}

} // namespace platform::SessionBusStart
