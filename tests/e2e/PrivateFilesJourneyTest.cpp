// A person on a machine shared with others starts Brivanta with the usual umask 022: the folder of
// its database is theirs alone, and so are the database and the settings; a database left
// readable by everyone by an earlier release is made private at the next start.
#include "e2e/ApplicationProbe.h"
#include "e2e/HostProgram.h"
#include "e2e/VirtualDisplay.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace ApplicationProbe;

namespace {

int modeOf(const QString& path)
{
    struct stat status;
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 07777)
                                                                       : -1;
}

void setMode(const QString& path, int mode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0) << qPrintable(path);
}

// Starts Brivanta, waits for Today and quits it the way the session does at log-out (SIGTERM),
// which saves the settings.
void startAndQuit(const VirtualDisplay& display)
{
    HostProgram app(display, QStringLiteral(BRIVANTA_APP), {}, environment(), true);
    ASSERT_TRUE(waitForReportLines(app, {"tool FOCUS/Today"})) << qPrintable(app.lines().join('\n'));
}

} // namespace

TEST(PrivateFilesJourney, TheDatabaseAndSettingsAreTheUsersAlone)
{
    const mode_t previous = ::umask(022);
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString folder = data + QStringLiteral("/Brivanta");
    const QString database = folder + QStringLiteral("/brivanta.sql");
    const QString settings = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Brivanta/Brivanta.conf");
    VirtualDisplay display;
    ASSERT_TRUE(display.isRunning()) << qPrintable(display.error());

    startAndQuit(display);
    EXPECT_EQ(modeOf(folder), 0700);
    EXPECT_EQ(modeOf(database), 0600);
    EXPECT_EQ(modeOf(settings), 0600);
    EXPECT_GT(QFileInfo(settings).size(), 0) << "the settings were written at quit";

    // As an earlier release left them.
    setMode(folder, 0755);
    setMode(database, 0644);
    setMode(settings, 0644);
    startAndQuit(display);
    EXPECT_EQ(modeOf(folder), 0700);
    EXPECT_EQ(modeOf(database), 0600);
    EXPECT_EQ(modeOf(settings), 0600);
    ::umask(previous);
}
