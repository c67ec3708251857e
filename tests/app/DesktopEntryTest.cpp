// The user launcher entry: written for a Brivanta that is not installed, kept out of the way of an
// installed one, never written over an entry the user made or edited; an Exec line that starts the
// very binary whatever its path holds; and the desktop's link handler known soon after the write,
// its cache rebuilt in the background, one run at a time, before the link is claimed.
#include "app/BVDesktopEntry.h"

#include "EventLoop.h"
#include "LogCapture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

namespace {

using Outcome = BVDesktopEntry::Outcome;

// Test files get no execute bit by default, so stub programs and scripts are written with these
// permissions.
const QFile::Permissions Executable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// A missing file and an empty one both read as an empty array, so a check that a file is gone has
// to use QFile::exists instead.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The parent folders are made first, so callers can name a path deep inside a fresh world.
// ASSERT_TRUE needs a void function and leaves just this helper: the failure is recorded, but the
// calling test runs on.
void writeFile(const QString& path, const QByteArray& contents,
               QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
    // Closing flushes the contents, so a script is complete on disk before it is made executable.
    file.close();
    file.setPermissions(permissions);
}

// The first line that begins with the key and '=' wins, whatever group it stands in. For "Exec"
// the line "Exec=/a %u" gives "/a %u", while "TryExec=/a" does not match because the line has to
// start with the key. The value comes back raw, with its escapes still in place; a missing key
// gives a null string.
QString valueOf(const QByteArray& entry, const char* key)
{
    for (const QByteArray& line : entry.split('\n'))
        if (line.startsWith(QByteArray(key) + '='))
            return QString::fromUtf8(line.mid(qstrlen(key) + 1));
    return {};
}

// How an earlier release wrote its entry for `exec`, before entries carried a checksum.
QByteArray legacyEntry(const QByteArray& exec)
{
    // The exec text goes in unescaped. The rest has to stay byte for byte as it is, since
    // StartSituations expects this text to be taken as ours and the same text with one more line
    // to be left alone.
    return "[Desktop Entry]\nType=Application\nVersion=1.5\nName=Brivanta\n"
           "GenericName=Task Manager\nComment=Keep tasks, projects, categories and checklists\n"
           "Icon=brivanta\nExec="
        + exec
        + "\nTerminal=false\nCategories=Office;ProjectManagement;Qt;\n"
          "Keywords=tasks;todo;projects;checklists;reminders;\n"
          "MimeType=x-scheme-handler/brivanta;\nStartupNotify=true\nStartupWMClass=brivanta\n"
          "SingleMainWindow=true\n";
}

// Whether the refresh of the desktop's cache that install started ends within `timeoutMs`.
bool refreshEnds(int timeoutMs = 20000)
{
    // With a short timeout the callback can still be pending when this function returns, and it
    // writes to a local variable. The context object is therefore a local too, and its life ends
    // here along with that variable.
    QObject context;
    bool ended = false;
    BVDesktopEntry::whenRefreshed(&context, [&ended] { ended = true; });
    // The result is false when the time runs out first, so a timeout of 0 asks whether the refresh
    // is over already without waiting for it.
    return runEventLoopUntil([&ended] { return ended; }, timeoutMs);
}

// A private file tree per test, with a user data folder and two system ones under a temporary root
// that is deleted with the object. Handing its folders to install keeps the real home of whoever
// runs the tests out of play.
struct World {
    QTemporaryDir root;
    BVDesktopEntry::Folders folders;
    QString installedProgram;

    // Only the program file is created here. The user and system folders are just paths until
    // something is written below them, so install also meets a home without an applications
    // folder.
    World()
    {
        folders.user = root.filePath(QStringLiteral("home/.local/share"));
        folders.system = {root.filePath(QStringLiteral("usr/local/share")),
                          root.filePath(QStringLiteral("usr/share"))};
        installedProgram = root.filePath(QStringLiteral("usr/bin/brivanta"));
        writeFile(installedProgram, "#!/bin/sh\n", Executable);
    }
    QString userEntry() const { return folders.user + QStringLiteral("/applications/brivanta.desktop"); }
    QString userIcon() const
    {
        return folders.user + QStringLiteral("/icons/hicolor/scalable/apps/brivanta.svg");
    }
    // Plays the part of a system package, unlike BVDesktopEntry::install, which writes the user's
    // entry. An empty program means the one the constructor made. The extra text lands after Exec
    // in the same group, so it has to be whole lines, such as "Hidden=true\n".
    void install(const QByteArray& extra = {}, const QString& program = {}) const
    {
        const QString exec = program.isEmpty() ? installedProgram : program;
        // The entry goes into the last system folder, so finding it takes a search that does not
        // stop at the first one. Exec is written without quotes, which relies on a path free of
        // spaces and reserved characters.
        writeFile(folders.system.last() + QStringLiteral("/applications/brivanta.desktop"),
                  "[Desktop Entry]\nType=Application\nName=Brivanta\nExec=" + exec.toUtf8()
                      + " %u\n" + extra);
    }
};

} // namespace

// A round trip: entryFor builds the entry, and programOfExec has to get the same path back out of
// its Exec line.
TEST(DesktopEntry, ExecStartsTheBinaryWhateverItsPathHolds)
{
    // After a plain path come a space, the characters that stay special inside double quotes, a
    // percent sign, which begins a field code in an Exec line, and a letter outside ASCII.
    for (const QString& binary :
         {QStringLiteral("/usr/bin/brivanta"), QStringLiteral("/home/ann/My Apps/brivanta"),
          QStringLiteral("/tmp/a\"b$c`d\\e/brivanta"), QStringLiteral("/opt/50%/brivanta"),
          QStringLiteral("/home/zoë/bin/brivanta")}) {
        const QByteArray entry = BVDesktopEntry::entryFor(binary);
        const QString exec = valueOf(entry, "Exec");
        // The desktop puts the clicked link in place of %u; without it the program would start but
        // not learn which link was opened.
        EXPECT_TRUE(exec.endsWith(QLatin1String(" %u"))) << qPrintable(exec);
        EXPECT_EQ(BVDesktopEntry::programOfExec(exec), binary) << qPrintable(exec);
        // TryExec is a plain string value: only its backslashes are escaped.
        EXPECT_EQ(valueOf(entry, "TryExec").replace(QStringLiteral("\\\\"), QStringLiteral("\\")),
                  binary);
    }
    // A quote that is not closed names no program, so the answer is an empty string and not the
    // part read so far.
    EXPECT_EQ(BVDesktopEntry::programOfExec(QStringLiteral("\"/unterminated %u")), QString());
}

// Each case gets a world of its own, sets up the user's and the installed entry, runs install once
// and then checks both the reported outcome and what is left on disk.
TEST(DesktopEntry, StartSituations)
{
    const QString binary = QStringLiteral("/home/ann/build/src/app/brivanta");
    // This serves both as an entry already in place and as the exact text expected after a write.
    const QByteArray ours = BVDesktopEntry::entryFor(binary);
    // An empty text would make the checks below meaningless: the table reads it as no user entry,
    // and a missing file also reads as empty, so the comparison would pass with nothing written.
    ASSERT_FALSE(ours.isEmpty());
    // A genuine entry in all but its path, which stands for a binary that has since moved.
    const QByteArray oursElsewhere = BVDesktopEntry::entryFor(QStringLiteral("/old/brivanta"));
    const QByteArray usersOwn = "[Desktop Entry]\nType=Application\nName=My Brivanta\n"
                                "Exec=/home/ann/bin/brivanta-wrapper %u\n";
    // The change is made on a copy, since replace works in place. It needs the line
    // "Name=Brivanta" in the generated entry; without it the text would equal ours and the edited
    // cases would test nothing.
    const QByteArray edited = QByteArray(ours).replace("Name=Brivanta", "Name=Tasks");

    // Ours means the exact generated entry plus an icon, Absent means neither file exists, and
    // Unchanged means the entry has the same bytes as before.
    enum class After { Ours, Absent, Unchanged };
    struct Case {
        const char* name;
        QByteArray userEntry;      // empty: none
        bool installed;
        QByteArray installedExtra; // more keys of the installed entry
        // Read only when installed is true; the installed entry then names a path where no file
        // was made.
        bool installedProgramGone;
        Outcome outcome;
        After after;
    };
    // The cases fix an order of precedence. An entry the user made or changed stays, installed or
    // not. Next, a working installed entry wins, and one of ours is removed so that it does not
    // shadow it. Otherwise ours is written, or kept when it is already current. The last case has
    // a missing Exec program but still counts as installed, because its TryExec names sh, which is
    // found on the search path.
    const Case cases[] = {
        {"not installed: a user entry is written", {}, false, {}, false, Outcome::Written,
         After::Ours},
        {"installed: no user entry", {}, true, {}, false, Outcome::Installed, After::Absent},
        {"the user's own entry is left alone", usersOwn, false, {}, false, Outcome::LeftAlone,
         After::Unchanged},
        {"an entry the user edited is left alone", edited, false, {}, false, Outcome::LeftAlone,
         After::Unchanged},
        {"an edited entry is left alone even when installed", edited, true, {}, false,
         Outcome::LeftAlone, After::Unchanged},
        {"ours and current is kept", ours, false, {}, false, Outcome::Current, After::Unchanged},
        {"ours for a binary that moved is rewritten", oursElsewhere, false, {}, false,
         Outcome::Written, After::Ours},
        {"an earlier release's entry is ours and rewritten", legacyEntry("/old/brivanta %u"), false,
         {}, false, Outcome::Written, After::Ours},
        {"an earlier release's entry, edited, is left alone",
         legacyEntry("/old/brivanta %u") + "NoDisplay=true\n", false, {}, false,
         Outcome::LeftAlone, After::Unchanged},
        {"ours would shadow an installed entry and goes", oursElsewhere, true, {}, false,
         Outcome::Installed, After::Absent},
        {"an installed entry whose program is gone does not count", {}, true, {}, true,
         Outcome::Written, After::Ours},
        {"a hidden installed entry does not count", {}, true, "Hidden=true\n", false,
         Outcome::Written, After::Ours},
        {"an installed entry found through TryExec on the search path", {}, true,
         "TryExec=sh\n", true, Outcome::Installed, After::Absent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        if (!c.userEntry.isEmpty())
            writeFile(world.userEntry(), c.userEntry);
        if (c.installed)
            world.install(c.installedExtra,
                          c.installedProgramGone ? world.root.filePath(QStringLiteral("gone"))
                                                 : QString());
        QString error;
        EXPECT_EQ(BVDesktopEntry::install(binary, &error, world.folders), c.outcome)
            << qPrintable(error);
        // Read straight after install returns, before the refresh is awaited, because the entry
        // itself has to be in place by then.
        const QByteArray now = readFile(world.userEntry());
        switch (c.after) {
        case After::Ours:
            EXPECT_EQ(now, ours);
            EXPECT_EQ(valueOf(now, "TryExec"), binary);
            EXPECT_TRUE(readFile(world.userIcon()).startsWith("<svg"));
            break;
        case After::Absent:
            // Existence is asked for directly, since an empty file left behind would read the same
            // as a missing one.
            EXPECT_FALSE(QFile::exists(world.userEntry()));
            EXPECT_FALSE(QFile::exists(world.userIcon()));
            break;
        case After::Unchanged:
            // Comparing the full bytes also catches an entry that was rewritten with just a small
            // difference.
            EXPECT_EQ(now, c.userEntry);
            break;
        }
        // Not before the world goes with the folder the tool works in.
        EXPECT_TRUE(refreshEnds());
    }
}

// No user entry exists, so install does write one; the icon that was there first has to survive
// that write.
TEST(DesktopEntry, TheUsersIconStays)
{
    World world;
    // This text starts with "<svg" like the shipped icon, so the check below compares the whole
    // file and not just its beginning.
    writeFile(world.userIcon(), "<svg>mine</svg>");
    EXPECT_EQ(BVDesktopEntry::install(QStringLiteral("/opt/brivanta"), nullptr, world.folders),
              Outcome::Written);
    EXPECT_EQ(readFile(world.userIcon()), "<svg>mine</svg>");
}

// A plain file in the way stops the folder from being made even for root, whom a read-only folder
// would not stop, so the failure does not depend on who runs the test.
TEST(DesktopEntry, AFolderThatCannotBeWrittenIsReported)
{
    World world;
    // A file where the applications folder should be.
    writeFile(world.folders.user + QStringLiteral("/applications"), "not a folder");
    QString error;
    EXPECT_EQ(BVDesktopEntry::install(QStringLiteral("/usr/bin/brivanta"), &error, world.folders),
              Outcome::Failed);
    // Just the end of the path is checked, because the rest lies under a temporary folder with a
    // random name.
    EXPECT_TRUE(error.contains(QLatin1String("applications/brivanta.desktop")))
        << qPrintable(error);
}

// Runs the real desktop tools against the world, to show that the written entry is understood
// outside Brivanta's own code.
TEST(DesktopEntry, TheDesktopKnowsTheLinkHandlerSoonAfterTheWrite)
{
    // A missing tool fails the test at once, with the reason, instead of showing up later as a
    // handler that was not found.
    for (const char* tool : {"gio", "update-desktop-database"})
        ASSERT_FALSE(QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            << tool << " is missing (scripts/packages.txt installs it)";
    World world;
    // TryExec must name a program that exists, or the desktop hides the entry.
    const QString binary = QCoreApplication::applicationFilePath();
    ASSERT_EQ(BVDesktopEntry::install(binary, nullptr, world.folders), Outcome::Written);
    // gio looks handlers up in the cache that update-desktop-database writes, so asking before the
    // refresh ends could miss the new entry.
    ASSERT_TRUE(refreshEnds());

    QProcess gio;
    // The changed variables go to the child process alone; the environment of the test process
    // stays as it is.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), world.folders.user);
    environment.insert(QStringLiteral("XDG_DATA_DIRS"), world.folders.system.join(u':'));
    // Neither configuration folder is created, so no handler list of the real user or system can
    // answer in place of the entry.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), world.root.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_CONFIG_DIRS"), world.root.filePath(QStringLiteral("etc")));
    gio.setProcessEnvironment(environment);
    gio.start(QStringLiteral("gio"), {QStringLiteral("mime"), QStringLiteral("x-scheme-handler/brivanta")});
    ASSERT_TRUE(gio.waitForFinished(20000));
    const QString said = QString::fromUtf8(gio.readAllStandardOutput() + gio.readAllStandardError());
    // Only the entry's file name is looked for, because gio translates the words around it.
    EXPECT_TRUE(said.contains(QLatin1String("brivanta.desktop"))) << qPrintable(said);
}

namespace {

// Points the XDG variables (and PATH) at a world of the test's own for as long as it lives, with
// no desktop named, so xdg-mime uses its generic lists.
class ScopedDesktopEnvironment {
public:
    // The change applies to the whole process, so tools started while this object lives inherit
    // it. The world is used just here and not kept.
    ScopedDesktopEnvironment(const World& world, const QString& path)
    {
        set("XDG_DATA_HOME", world.folders.user);
        set("XDG_DATA_DIRS", world.folders.system.join(u':'));
        set("XDG_CONFIG_HOME", world.root.filePath(QStringLiteral("config")));
        set("XDG_CONFIG_DIRS", world.root.filePath(QStringLiteral("etc")));
        set("PATH", path);
        // An empty initializer makes a null string, which set takes as a request to remove the
        // variable.
        for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                                 "GNOME_DESKTOP_SESSION_ID", "DBUS_SESSION_BUS_ADDRESS"})
            set(name, {});
    }
    // Going backwards means that if a name were ever set twice, its oldest saved value would be
    // put back last and win.
    ~ScopedDesktopEnvironment()
    {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                qputenv(it->first.constData(), *it->second);
            else
                qunsetenv(it->first.constData());
        }
    }

private:
    // A null value removes the variable, while an empty string that is not null sets it to
    // nothing.
    void set(const char* name, const QString& value)
    {
        // The old value is saved before the change. qgetenv gives an empty array both for an unset
        // variable and for an empty one, so the optional keeps the two apart for the destructor.
        saved_.emplace_back(name, qEnvironmentVariableIsSet(name)
                                      ? std::optional<QByteArray>(qgetenv(name))
                                      : std::nullopt);
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value.toLocal8Bit());
    }
    std::vector<std::pair<QByteArray, std::optional<QByteArray>>> saved_;
};

// The handler the user's own list names for "brivanta:" links, empty when none.
QString chosenLinkHandler(const World& world)
{
    // This is the folder ScopedDesktopEnvironment names as XDG_CONFIG_HOME. Group headers are not
    // looked at: the first line with the key counts.
    const QByteArray list = readFile(world.root.filePath(QStringLiteral("config/mimeapps.list")));
    return valueOf(list, "x-scheme-handler/brivanta");
}

} // namespace

// xdg-mime's generic lookup also takes any entry that lists the type, so on a plain desktop the
// written entry already answers; a desktop whose own lookup knows no handler (the first case:
// the entry is not where the lookup searches) gets Brivanta named in the user's list.
TEST(DesktopEntry, BrivantaBecomesTheLinkHandlerOnlyWhereNoneIsChosen)
{
    // Looked up before any case replaces PATH, so it tells whether the real tool exists on this
    // machine.
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    ASSERT_FALSE(xdgMime.isEmpty()) << "xdg-mime is missing (scripts/packages.txt installs it)";
    const QString systemPath = qEnvironmentVariable("PATH");
    struct Case {
        const char* name;
        QByteArray chosen; // the user's mimeapps.list, empty for none
        bool withTool;
        // The value the callback has to deliver: true when Brivanta was named as the handler,
        // false when the list was left as it was.
        bool claimed;
        const char* chosenAfter;
    };
    const Case cases[] = {
        {"no handler known", {}, true, true, "brivanta.desktop"},
        {"the user chose another program",
         "[Default Applications]\nx-scheme-handler/brivanta=other.desktop\n", true, false,
         "other.desktop"},
        {"no xdg-mime on this desktop", {}, false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        // The choice is made complete: the list names other.desktop, and that entry exists and
        // lists the scheme.
        if (!c.chosen.isEmpty()) {
            writeFile(world.root.filePath(QStringLiteral("config/mimeapps.list")), c.chosen);
            writeFile(world.folders.user + QStringLiteral("/applications/other.desktop"),
                      "[Desktop Entry]\nType=Application\nName=Other\nExec=true %u\n"
                      "MimeType=x-scheme-handler/brivanta;\n");
        }
        const QString emptyFolder = world.root.filePath(QStringLiteral("bin"));
        QDir().mkpath(emptyFolder);
        // Declared after the world, so it is destroyed first and the variables are back before the
        // folders they point to are deleted. The empty folder as the whole PATH hides xdg-mime.
        ScopedDesktopEnvironment environment(world, c.withTool ? systemPath : emptyFolder);

        QObject context;
        // Unset until the callback runs, which keeps an answer of false apart from no answer yet.
        std::optional<bool> claimed;
        BVDesktopEntry::claimLinkScheme(&context, [&claimed](bool set) { claimed = set; });
        ASSERT_TRUE(runEventLoopUntil([&] { return claimed.has_value(); }, 20000));
        EXPECT_EQ(*claimed, c.claimed);
        EXPECT_EQ(chosenLinkHandler(world), QLatin1String(c.chosenAfter));
    }
}

// The entry is written at once and the cache rebuilt behind it: a second folder waits for the
// first run to end, and the link is claimed only after both.
TEST(DesktopEntry, TheCacheIsRebuiltInTheBackgroundOneRunAtATimeBeforeTheLinkIsClaimed)
{
    World first;
    World second;
    const QString bin = first.root.filePath(QStringLiteral("bin"));
    const QByteArray log = first.root.filePath(QStringLiteral("tools.log")).toUtf8();
    // As long as this file exists the stub tool below keeps running, so the test decides when a
    // refresh may end.
    const QByteArray hold = first.root.filePath(QStringLiteral("hold")).toUtf8();
    writeFile(QString::fromUtf8(hold), {});
    // The stub logs its second argument, the folder, at the start and at the end, so overlapping
    // runs would show as two "refresh" lines in a row. It calls sleep by its full path because
    // PATH will hold just the stubs.
    writeFile(bin + QStringLiteral("/update-desktop-database"),
              "#!/bin/sh\necho \"refresh $2\" >> '" + log + "'\nwhile [ -e '" + hold
                  + "' ]; do /bin/sleep 0.01; done\necho \"refreshed $2\" >> '" + log + "'\n",
              Executable);
    // Knows no handler, and takes the one it is given.
    writeFile(bin + QStringLiteral("/xdg-mime"),
              "#!/bin/sh\necho \"xdg-mime $1\" >> '" + log + "'\n", Executable);
    ScopedDesktopEnvironment environment(first, bin);

    const QString binary = QCoreApplication::applicationFilePath();
    ASSERT_EQ(BVDesktopEntry::install(binary, nullptr, first.folders), Outcome::Written);
    // Returns while the run for the first folder cannot have ended, which shows that a second
    // install does not wait for it either.
    ASSERT_EQ(BVDesktopEntry::install(binary, nullptr, second.folders), Outcome::Written);
    QObject context;
    std::optional<bool> claimed;
    BVDesktopEntry::claimLinkScheme(&context, [&claimed](bool set) { claimed = set; });
    // The tool runs, held, after install returned.
    ASSERT_TRUE(runEventLoopUntil([&] { return QFile(QString::fromUtf8(log)).size() > 0; },
                                  20000));
    // Zero milliseconds: the refresh must still be pending here, and so must the claim that was
    // asked for after it.
    EXPECT_FALSE(refreshEnds(0));
    EXPECT_FALSE(claimed.has_value());

    // Frees both runs: the one in progress leaves its loop, and the later one finds no file to
    // wait for.
    QFile::remove(QString::fromUtf8(hold));
    ASSERT_TRUE(runEventLoopUntil([&] { return claimed.has_value(); }, 20000));
    const QByteArray firstFolder = QFileInfo(first.userEntry()).path().toUtf8();
    const QByteArray secondFolder = QFileInfo(second.userEntry()).path().toUtf8();
    // The exact order is the point: the first folder from start to end, then the second, and then
    // the claim. The xdg-mime stub prints nothing, so the query finds no handler and "default"
    // follows.
    EXPECT_EQ(readFile(QString::fromUtf8(log)),
              "refresh " + firstFolder + "\nrefreshed " + firstFolder + "\nrefresh " + secondFolder
                  + "\nrefreshed " + secondFolder + "\nxdg-mime query\nxdg-mime default\n");
    EXPECT_TRUE(*claimed);
}

// A tool that is missing, fails or hangs holds neither install nor the claim after it back beyond
// its limit, and says so once.
TEST(DesktopEntry, ARefreshThatCannotBeDoneIsLoggedOnce)
{
    struct Case {
        const char* name;
        QByteArray tool; // the script, empty for none
        const char* logged;
    };
    // A missing tool is logged as mere information, the other three as warnings. The script with a
    // nonexistent interpreter is found on PATH but cannot be started. The hanging one uses exec,
    // so stopping the process stops the sleep itself and leaves no child behind.
    const Case cases[] = {
        {"no tool", {}, "INFO: update-desktop-database not found"},
        {"the tool fails", "#!/bin/sh\nexit 1\n", "WARNING: update-desktop-database failed"},
        {"the tool cannot start", "#!/nonexistent/interpreter\n",
         "WARNING: update-desktop-database failed"},
        {"the tool hangs", "#!/bin/sh\nexec /bin/sleep 30\n",
         "WARNING: update-desktop-database failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        const QString bin = world.root.filePath(QStringLiteral("bin"));
        // Needed for the first case, where no script is written and so nothing else would create
        // the folder.
        QDir().mkpath(bin);
        if (!c.tool.isEmpty())
            writeFile(bin + QStringLiteral("/update-desktop-database"), c.tool, Executable);
        ScopedDesktopEnvironment environment(world, bin);
        LogCapture captured;

        QElapsedTimer clock;
        clock.start();
        ASSERT_EQ(BVDesktopEntry::install(QCoreApplication::applicationFilePath(), nullptr,
                                          world.folders),
                  Outcome::Written);
        // Holds for the hanging tool too, so install cannot be waiting for the run to end.
        EXPECT_LT(clock.elapsed(), 1000);
        QObject context;
        std::optional<bool> claimed;
        BVDesktopEntry::claimLinkScheme(&context, [&claimed](bool set) { claimed = set; });
        // The hanging tool is stopped after five seconds.
        ASSERT_TRUE(runEventLoopUntil([&] { return claimed.has_value(); }, 20000));
        // The clock has run since before install. Five seconds until the tool is stopped fit
        // within the limit, while waiting out its sleep of thirty would not.
        EXPECT_LT(clock.elapsed(), 10000);
        const QStringList lines = captured.lines();
        EXPECT_EQ(lines.filter(QLatin1String(c.logged)).size(), 1) << qPrintable(lines.join('\n'));
        // Counts every line that names the tool, so a second message with other words or another
        // level fails as well.
        EXPECT_EQ(lines.filter(QLatin1String("update-desktop-database")).size(), 1)
            << qPrintable(lines.join('\n'));
    }
}
