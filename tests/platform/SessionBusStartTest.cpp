// The start's first session-bus connection where no bus can be had: when D-Bus would fork to start
// one, and that the start's connection then forks nothing and leaves the environment as it was.
#include "platform/SessionBusStart.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

struct Place {
    const char* name;
    QMap<QByteArray, QByteArray> variables; // the set ones (a null value is unset)
    QSet<QString> files;                    // those that exist
    QSet<QString> runnable;                 // those that exist and may be run
    bool canOnlyFail;
};

// A process with no session bus to be had: no bus address, none in the runtime folder, an X
// display named, and PATH only a scratch folder of the test's (for a dbus-launch it writes, which
// only leaves a mark); PATH comes back when it goes.
class SessionBusStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* folder : {"/usr/bin", "/usr/local/bin"})
            if (QFileInfo(QDir(QString::fromLatin1(folder)).filePath(QStringLiteral("dbus-launch")))
                    .isExecutable())
                GTEST_SKIP() << "this system has a dbus-launch that could start a bus";
        ASSERT_TRUE(scratch.isValid());
        ASSERT_TRUE(QDir().mkpath(bin()));
        setenv("PATH", QFile::encodeName(bin()).constData(), 1);
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        setenv("DISPLAY", ":97", 1);
        setenv("XDG_RUNTIME_DIR", QFile::encodeName(scratch.path()).constData(), 1);
    }
    void TearDown() override { setenv("PATH", oldPath.constData(), 1); }

    QString bin() const { return scratch.filePath(QStringLiteral("bin")); }
    QString mark() const { return scratch.filePath(QStringLiteral("forked")); }
    bool writeMarkingLauncher() const
    {
        QFile launcher(QDir(bin()).filePath(QStringLiteral("dbus-launch")));
        if (!launcher.open(QIODevice::WriteOnly))
            return false;
        launcher.write("#!/bin/sh\necho started > '" + QFile::encodeName(mark()) + "'\nexit 1\n");
        launcher.close();
        return launcher.setPermissions(launcher.permissions() | QFileDevice::ExeOwner);
    }

    QTemporaryDir scratch;
    const QByteArray oldPath = qgetenv("PATH");
};

platform::SessionBusStart::Surroundings surroundingsOf(const Place& place)
{
    return {
        [place](const char* name) { return place.variables.value(name); },
        [place](const QString& path) { return place.runnable.contains(path); },
        [place](const QString& path) {
            return place.files.contains(path) || place.runnable.contains(path);
        },
    };
}

// A desktop with no bus: an X display, a runtime folder without a bus, PATH without dbus-launch.
QMap<QByteArray, QByteArray> noBus(QMap<QByteArray, QByteArray> changes = {})
{
    QMap<QByteArray, QByteArray> variables {{"DISPLAY", ":0"},
                                            {"XDG_RUNTIME_DIR", "/run/user/1000"},
                                            {"PATH", "/home/a/bin:/usr/bin:/bin"}};
    for (auto it = changes.begin(); it != changes.end(); ++it)
        variables[it.key()] = it.value();
    return variables;
}

class SessionBusPlaces : public testing::TestWithParam<Place> {};

void PrintTo(const Place& place, std::ostream* out)
{
    *out << place.name;
}

} // namespace

TEST_P(SessionBusPlaces, OnlyWhereNoBusIsNamedFoundOrStartableDoesStartingOneOnlyFail)
{
    const Place& place = GetParam();
    EXPECT_EQ(platform::SessionBusStart::startingABusCanOnlyFail(surroundingsOf(place)),
              place.canOnlyFail);
}

INSTANTIATE_TEST_SUITE_P(
    Places, SessionBusPlaces,
    testing::Values(
        Place {"NoBus", noBus(), {}, {}, true},
        Place {"AddressSet", noBus({{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/tmp/b"}}), {}, {},
               false},
        // D-Bus refuses an empty address by itself, without forking.
        Place {"AddressSetEmpty", noBus({{"DBUS_SESSION_BUS_ADDRESS", ""}}), {}, {}, false},
        Place {"BusInTheRuntimeFolder", noBus(), {"/run/user/1000/bus"}, {}, false},
        Place {"NoRuntimeFolder", noBus({{"XDG_RUNTIME_DIR", QByteArray()}}),
               {"/run/user/1000/bus"}, {}, true},
        Place {"NoDisplay", noBus({{"DISPLAY", QByteArray()}}), {}, {}, false},
        Place {"EmptyDisplay", noBus({{"DISPLAY", ""}}), {}, {}, false},
        Place {"LauncherOnPath", noBus(), {}, {"/home/a/bin/dbus-launch"}, false},
        Place {"LauncherInItsOwnFolderOffPath", noBus({{"PATH", "/home/a/bin"}}), {},
               {"/usr/bin/dbus-launch"}, false},
        Place {"LauncherThatCannotRun", noBus(), {"/home/a/bin/dbus-launch"}, {}, true},
        Place {"LauncherOnTheDefaultPathWithPathUnset", noBus({{"PATH", QByteArray()}}), {},
               {"/bin/dbus-launch"}, false},
        Place {"LauncherInTheCurrentFolderAnEmptyPathEntryNames", noBus({{"PATH", "/home/a/bin::"}}),
               {}, {"./dbus-launch"}, false}),
    [](const testing::TestParamInfo<Place>& info) { return std::string(info.param.name); });

// A dbus-launch on PATH that only leaves a mark and fails stands for a system without one: it
// shows whether D-Bus forked to start a bus. (Qt keeps its session-bus answer for the process's
// life: each test runs in a process of its own.)
TEST_F(SessionBusStart, TheStartsConnectionForksNothingAndLeavesTheEnvironmentAsItWas)
{
    const QStringList before = QProcessEnvironment::systemEnvironment().toStringList();

    platform::SessionBusStart::begin();
    platform::SessionBusStart::settle();
    EXPECT_EQ(QProcessEnvironment::systemEnvironment().toStringList(), before);

    // Placed only now: begin() must not have seen it.
    ASSERT_TRUE(writeMarkingLauncher());

    EXPECT_FALSE(QDBusConnection::sessionBus().isConnected());
    EXPECT_FALSE(QFileInfo::exists(mark()));

    // Another program started now, in the environment as it was, still tries to start a bus: the
    // mark shows what the start was spared.
    const QString send = QStringLiteral("/usr/bin/dbus-send");
    if (QFileInfo(send).isExecutable()) {
        QProcess other;
        other.start(send, {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                           QStringLiteral("--dest=org.freedesktop.DBus"),
                           QStringLiteral("/org/freedesktop/DBus"),
                           QStringLiteral("org.freedesktop.DBus.GetId")});
        EXPECT_TRUE(other.waitForFinished(30000));
        EXPECT_NE(other.exitCode(), 0);
        EXPECT_TRUE(QFileInfo::exists(mark()));
    }
}

// Starting Qt's D-Bus thread ahead connects to no bus: where none runs, a connection would have
// forked to start one (the mark), with no address named to stop it.
TEST_F(SessionBusStart, StartingQtsThreadConnectsToNothing)
{
    ASSERT_TRUE(writeMarkingLauncher());
    platform::SessionBusStart::startQtsThread();
    EXPECT_FALSE(QFileInfo::exists(mark()));
}
