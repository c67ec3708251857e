// A person meets Brivanta on the desktop: started from a build folder it makes itself a launcher
// entry (and brivanta: links then reach it), installed it leaves the launcher to the installed
// entry, an entry the person edited stays as it is, and a desktop tool that hangs holds back
// neither its first window nor its quit; and a launcher's busy feedback ends when the window is up,
// also when a second start hands over to the running Brivanta.
#include "e2e/ApplicationProbe.h"
#include "e2e/HostProgram.h"
#include "e2e/StartupListener.h"
#include "e2e/VirtualDisplay.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>

using namespace ApplicationProbe;

namespace {

QString output(const char* name)
{
    return QDir(QStringLiteral(BRIVANTA_TEST_OUTPUT_DIR)).filePath(QLatin1String(name));
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& contents,
               QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
    file.setPermissions(permissions);
}

bool isAlive(pid_t pid)
{
    return ::kill(pid, 0) == 0 || errno != ESRCH;
}

} // namespace

TEST(DesktopJourney, StartSituations)
{
    const QString app = QFileInfo(QStringLiteral(BRIVANTA_APP)).canonicalFilePath();
    const QByteArray edited = "[Desktop Entry]\nType=Application\nName=My tasks\nExec=" + app.toUtf8()
        + " --verbose %u\nMimeType=x-scheme-handler/brivanta;\n";
    enum class Entry { Written, None, Edited };
    struct Case {
        const char* name;
        bool installed;
        bool userEdited;
        Entry entry;
    };
    const Case cases[] = {
        {"not installed", false, false, Entry::Written},
        {"installed", true, false, Entry::None},
        {"an entry the user edited", false, true, Entry::Edited},
    };
    VirtualDisplay display;
    ASSERT_TRUE(display.isRunning()) << qPrintable(display.error());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        const QString data = home.filePath(QStringLiteral(".local/share"));
        const QString system = home.filePath(QStringLiteral("usr/share"));
        const QString entry = data + QStringLiteral("/applications/brivanta.desktop");
        if (c.installed)
            writeFile(system + QStringLiteral("/applications/brivanta.desktop"),
                      "[Desktop Entry]\nType=Application\nName=Brivanta\nExec=" + app.toUtf8()
                          + " %u\nMimeType=x-scheme-handler/brivanta;\n");
        if (c.userEdited)
            writeFile(entry, edited);
        QProcessEnvironment extra = environment();
        extra.insert(QStringLiteral("HOME"), home.path());
        extra.insert(QStringLiteral("XDG_DATA_HOME"), data);
        extra.insert(QStringLiteral("XDG_DATA_DIRS"), system);
        extra.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
        extra.insert(QStringLiteral("XDG_CONFIG_DIRS"), home.filePath(QStringLiteral("etc/xdg")));
        extra.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
        {
            HostProgram brivanta(display, app, {}, extra, true);
            ASSERT_TRUE(waitForReportLines(brivanta, {"tool FOCUS/Today"}))
                << qPrintable(brivanta.lines().join('\n'));
        }
        const QByteArray now = readFile(entry);
        switch (c.entry) {
        case Entry::Written:
            EXPECT_TRUE(now.contains("\nTryExec=" + app.toUtf8() + "\n")) << now.constData();
            EXPECT_TRUE(now.contains("\nMimeType=x-scheme-handler/brivanta;\n")) << now.constData();
            break;
        case Entry::None:
            EXPECT_FALSE(QFile::exists(entry));
            break;
        case Entry::Edited:
            EXPECT_EQ(now, edited);
            break;
        }
        // Whichever entry is there, the desktop knows who opens brivanta: links.
        QProcess gio;
        QProcessEnvironment gioEnvironment = display.environment();
        gioEnvironment.insert(extra);
        gio.setProcessEnvironment(gioEnvironment);
        gio.start(QStringLiteral("gio"),
                  {QStringLiteral("mime"), QStringLiteral("x-scheme-handler/brivanta")});
        ASSERT_TRUE(gio.waitForFinished(20000));
        const QString said = QString::fromUtf8(gio.readAll() + gio.readAllStandardError());
        if (c.entry == Entry::Written) {
            EXPECT_TRUE(said.contains(QLatin1String("brivanta.desktop"))) << qPrintable(said);
        }
    }
}

// The first start in a new home writes the launcher entry and has the desktop's cache rebuilt; the
// tool that does it here never ends.
TEST(DesktopJourney, AHangingDesktopToolHoldsBackNeitherTheFirstWindowNorTheQuit)
{
    VirtualDisplay display;
    ASSERT_TRUE(display.isRunning()) << qPrintable(display.error());
    QTemporaryDir home;
    const QString bin = home.filePath(QStringLiteral("bin"));
    const QString pidFile = home.filePath(QStringLiteral("tool.pid"));
    writeFile(bin + QStringLiteral("/update-desktop-database"),
              "#!/bin/sh\necho $$ > '" + pidFile.toUtf8() + "'\nexec /bin/sleep 60\n",
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment extra = environment();
    extra.insert(QStringLiteral("HOME"), home.path());
    extra.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
    extra.insert(QStringLiteral("XDG_DATA_DIRS"), home.filePath(QStringLiteral("usr/share")));
    extra.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    extra.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    extra.insert(QStringLiteral("PATH"), bin + u':' + qEnvironmentVariable("PATH"));

    pid_t tool = 0;
    {
        HostProgram app(display, QStringLiteral(BRIVANTA_APP), {}, extra, true);
        ASSERT_TRUE(waitForReportLines(app, {"tool FOCUS/Today"}))
            << qPrintable(app.lines().join('\n'));
        // The window is up while the tool still runs.
        tool = pid_t(readFile(pidFile).trimmed().toInt());
        ASSERT_GT(tool, 0);
        EXPECT_TRUE(isAlive(tool));

        ASSERT_TRUE(focusWindow(display, QStringLiteral("^Brivanta$")))
            << qPrintable(display.error());
        QElapsedTimer clock;
        clock.start();
        ASSERT_TRUE(quitsWithCtrlQ(display, app, 5000));
        EXPECT_LT(clock.elapsed(), 3000);
    }
    // Quitting stopped the tool rather than leaving it behind.
    const bool left = isAlive(tool);
    EXPECT_FALSE(left);
    if (left)
        ::kill(tool, SIGKILL);
}

TEST(DesktopJourney, TheLaunchFeedbackEndsWhenTheWindowIsUpAlsoAfterAHandOver)
{
    VirtualDisplay display;
    ASSERT_TRUE(display.isRunning()) << qPrintable(display.error());
    StartupListener launcher(display.name());
    ASSERT_TRUE(launcher.isValid());

    // The person clicks the launcher: the window comes up and the busy feedback ends.
    QProcessEnvironment extra = environment();
    extra.insert(QStringLiteral("DESKTOP_STARTUP_ID"), QStringLiteral("launcher-1-brivanta_TIME0"));
    HostProgram app(display, QStringLiteral(BRIVANTA_APP), {}, extra, true);
    ASSERT_TRUE(waitForReportLines(app, {"tool FOCUS/Today"})) << qPrintable(app.lines().join('\n'));
    EXPECT_TRUE(launcher.waitFor(QStringLiteral("remove: ID=launcher-1-brivanta_TIME0")))
        << qPrintable(launcher.messages().join('\n'));

    // Clicking it again while Brivanta runs: the second start hands over and ends, and the
    // running Brivanta ends that launch's feedback.
    QProcess second;
    QProcessEnvironment environment = app.environment();
    environment.insert(QStringLiteral("DESKTOP_STARTUP_ID"),
                       QStringLiteral("launcher-2-brivanta_TIME0"));
    second.setProcessEnvironment(environment);
    second.start(QStringLiteral(BRIVANTA_APP), {});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(launcher.waitFor(QStringLiteral("remove: ID=launcher-2-brivanta_TIME0")))
        << qPrintable(launcher.messages().join('\n'));
    EXPECT_TRUE(app.isRunning());
    EXPECT_TRUE(display.screenshot(output("desktop-handover.png"))) << qPrintable(display.error());
}
