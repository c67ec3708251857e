/*
 * Checks the accessors of BVPreferences against the settings store beneath them. Values go in
 * either raw, through store(), or through the setters, and come back through the accessors or, raw
 * again, through stored(). The accessors answer from values held in memory, so a test that changes
 * the store after the first access has to call reloadPreferences() before it reads again. The
 * tests count on starting with an empty store and outside the desktop: some switch the desktop on,
 * and a later one asserts that it is off.
 */
#include "model/BVPreferences.h"

#include "values/EXLocalizable.h"
#include "values/NXEnvironment.h"

#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <limits>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Writes raw values into the store, as an earlier run or another build would have left them.
void store(const QMap<QString, QVariant>& values)
{
    // Goes past the setters, so values that BVPreferences already holds in memory stay as they
    // were.
    const auto settings = BVPreferences::standardUserDefaults();
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        settings->setValue(it.key(), it.value());
    // Puts the values into the file now instead of leaving that to QSettings at some later moment.
    settings->sync();
}

// Reads the store past the accessors and their defaults. An absent key gives an invalid QVariant,
// which is how the tests tell a value kept in memory from a saved one.
QVariant stored(const char* key)
{
    return BVPreferences::standardUserDefaults()->value(QString::fromLatin1(key));
}

} // namespace

TEST(Preferences, AnEmptyStoreGivesTheDefaultsAndIsMarkedVersionOne)
{
    const auto settings = BVPreferences::standardUserDefaults();
    // Fails if the store lies outside the configuration folder named by the environment, where the
    // tests would change other settings.
    EXPECT_TRUE(settings->fileName().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));
    // Has to come before the first accessor, since using the preferences writes the version number
    // into the store.
    EXPECT_TRUE(settings->allKeys().isEmpty());

    EXPECT_EQ(BVPreferences::getShowDue(), 0);
    // The window follows from the setting as 2 * setting + 1, so the default setting 0 gives 1
    // day.
    EXPECT_EQ(BVPreferences::daysForShowDue(), 1);
    EXPECT_EQ(BVPreferences::localizedNameForShowDue(), "Due Tomorrow");
    EXPECT_EQ(BVPreferences::hourForNotificationTime(), 8);
    EXPECT_TRUE(BVPreferences::localNotificationsEnabled());
    EXPECT_TRUE(BVPreferences::autoSyncing());
    EXPECT_EQ(BVPreferences::autoSyncingTimeout(), 5);
    EXPECT_EQ(BVPreferences::repositoryLocation(), 0);
    EXPECT_EQ(BVPreferences::syncingMode(), 2);
    EXPECT_EQ(BVPreferences::autoSyncingInterval(), -1);
    EXPECT_FALSE(BVPreferences::alwaysShowNotes());
    for (double frame : {BVPreferences::mainWindowX(), BVPreferences::mainWindowY(),
                         BVPreferences::mainWindowWidth(), BVPreferences::mainWindowHeight(),
                         BVPreferences::quickEntryX(), BVPreferences::quickEntryY(),
                         BVPreferences::quickEntryWidth(), BVPreferences::quickEntryHeight()})
        EXPECT_EQ(frame, 0.0);
    EXPECT_EQ(BVPreferences::quickEntryKeyCode(), 47);
    EXPECT_EQ(BVPreferences::quickEntryModifiers(), 0x140000);

    const QMap<QString, bool> shown = BVPreferences::showToolsMap();
    EXPECT_EQ(shown.size(), 12);
    for (auto it = shown.cbegin(); it != shown.cend(); ++it) {
        // Three of the twelve tools start hidden and the other nine start shown. The map carries
        // them under their full store keys.
        const bool hidden = it.key() == "userInterfaceShowAssigned"
            || it.key() == "userInterfaceShowPriorities" || it.key() == "userInterfaceShowFlagged";
        EXPECT_EQ(it.value(), !hidden) << qPrintable(it.key());
    }
    EXPECT_TRUE(BVPreferences::showInbox());
    EXPECT_FALSE(BVPreferences::showAssigned());

    EXPECT_EQ(BVPreferences::preferencesVersion(), 1);
    // The version raised to 1 is written to the store as well, not just held in memory.
    EXPECT_EQ(stored("BVPreferencesVersion").toInt(), 1);
    EXPECT_EQ(BVPreferences::baseFolderForRepositoryLocation(), 2);
    EXPECT_EQ(BVPreferences::databasePathForRepositoryLocation(), "Brivanta");
}

TEST(Preferences, StoredValuesAndTheirZeroes)
{
    // Zeroes are treated in two ways. For syncingMode, autoSyncingTimeout and autoSyncingInterval
    // a stored 0 counts as not set and gives the defaults 2, 5 and -1, while a stored false for
    // autoSyncing is a real choice and is kept.
    store({{"autoSyncing", false},
           {"syncingMode", 0},
           {"autoSyncingTimeout", 0},
           {"autoSyncingInterval", 0},
           {"localNotificationsNotificationTime", -1},
           {"userInterfaceShowDue", 4},
           {"userInterfaceQuickEntryModifiers", 0x100000}, // without a key code: ignored
           {"userInterfaceShowAssigned", true},
           {"userInterfaceShowInbox", "false"},
           {"BVPreferencesVersion", 3}});
    EXPECT_FALSE(BVPreferences::autoSyncing());
    EXPECT_EQ(BVPreferences::syncingMode(), 2);
    EXPECT_EQ(BVPreferences::autoSyncingTimeout(), 5);
    EXPECT_EQ(BVPreferences::autoSyncingInterval(), -1);
    EXPECT_EQ(BVPreferences::hourForNotificationTime(), -1);
    // There is no separate flag in the store here: the hour -1 is what turns notifications off.
    EXPECT_FALSE(BVPreferences::localNotificationsEnabled());
    // Setting 4 lies just past the last valid one, 3, and so has neither a window nor a name.
    EXPECT_EQ(BVPreferences::daysForShowDue(), 0);
    EXPECT_TRUE(BVPreferences::localizedNameForShowDue().isEmpty());
    EXPECT_EQ(BVPreferences::quickEntryKeyCode(), 47);
    EXPECT_EQ(BVPreferences::quickEntryModifiers(), 0x140000);
    EXPECT_TRUE(BVPreferences::showAssigned());
    EXPECT_FALSE(BVPreferences::showInbox());
    EXPECT_EQ(BVPreferences::preferencesVersion(), 3); // only a version below 1 is raised

    // With a stored key code both parts of the hot key come from the store.
    store({{"userInterfaceQuickEntryKeyCode", 49}, {"syncingMode", 3}});
    // The second store() changed the values underneath the ones in memory; without the reload the
    // key code would still be 47.
    BVPreferences::reloadPreferences();
    EXPECT_EQ(BVPreferences::quickEntryKeyCode(), 49);
    // This value comes from the first store() call. It was ignored as long as no key code stood
    // beside it.
    EXPECT_EQ(BVPreferences::quickEntryModifiers(), 0x100000);
    EXPECT_EQ(BVPreferences::syncingMode(), 3);

    const struct {
        int32_t location;
        int64_t baseFolder;
        const char* path;
    } places[] = {{0, 2, "Brivanta"}, {1, 0, "Brivanta"}, {2, 0, ""},
                  {3, 1, "Dropbox/Brivanta"}, {4, 0, ""}, {-1, 0, ""}};
    // Locations 0, 1 and 3 have a place; the others give folder 0 and an empty path. Folder 0 is
    // also the answer for location 1, so the empty path is what marks a location without a place.
    for (const auto& p : places) {
        BVPreferences::setRepositoryLocation(p.location);
        EXPECT_EQ(BVPreferences::baseFolderForRepositoryLocation(), p.baseFolder) << p.location;
        EXPECT_EQ(BVPreferences::databasePathForRepositoryLocation(), p.path) << p.location;
    }
    // The four valid settings give 1, 3, 5 and 7 days.
    for (int64_t setting = 0; setting <= 3; ++setting) {
        BVPreferences::setShowDue(setting);
        EXPECT_EQ(BVPreferences::daysForShowDue(), 2 * setting + 1);
        EXPECT_FALSE(BVPreferences::localizedNameForShowDue().isEmpty());
    }
    // What a hand-edited file may hold: no window, no overflow, no negative window.
    for (int64_t setting : {int64_t(-1), int64_t(4), std::numeric_limits<int64_t>::max(),
                            std::numeric_limits<int64_t>::min()}) {
        // The range has to be checked before the formula is applied: for the largest value 2 *
        // setting + 1 does not fit into 64 bits, and for -1 it would give a window of -1 days.
        BVPreferences::setShowDue(setting);
        EXPECT_EQ(BVPreferences::daysForShowDue(), 0) << setting;
        EXPECT_TRUE(BVPreferences::localizedNameForShowDue().isEmpty()) << setting;
    }
}

TEST(Preferences, SettersWriteThroughAndSurviveAReload)
{
    // Needed before the setters below, because window frames and the repository location are saved
    // only on the desktop.
    NXEnvironment::setDesktop(true);
    BVPreferences::setShowDue(2);
    BVPreferences::setAutoSyncing(false);
    BVPreferences::setSyncingMode(1);
    BVPreferences::setAutoSyncingInterval(600);
    BVPreferences::setRepositoryLocation(3);
    BVPreferences::setAlwaysShowNotes(true);
    BVPreferences::setMainWindowX(120.25);
    BVPreferences::setMainWindowY(-40);
    BVPreferences::setMainWindowWidth(1024.5);
    // 0.1 has no exact binary form, so it shows the narrowing to single precision: the file says
    // 0.1, but the value read back is double(0.1f), about 0.100000001.
    BVPreferences::setMainWindowHeight(0.1);
    BVPreferences::setQuickEntryX(10);
    BVPreferences::setQuickEntryY(20);
    BVPreferences::setQuickEntryWidth(400);
    BVPreferences::setQuickEntryHeight(60);
    BVPreferences::setQuickEntryKeyCode(49);
    BVPreferences::setQuickEntryModifiers(0x60000);
    BVPreferences::setShowFlagged(true);
    BVPreferences::setShowArchive(false);
    BVPreferences::setPreferencesVersion(2);

    // The values are in the file itself, in plain readable form.
    QFile file(BVPreferences::standardUserDefaults()->fileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The test reads the file without calling sync() first, so the setters themselves have to
    // bring their values to disk.
    const QByteArray contents = file.readAll();
    EXPECT_TRUE(contents.contains("userInterfaceMainWindowX=120.25")) << contents.constData();
    EXPECT_TRUE(contents.contains("userInterfaceMainWindowHeight=0.1")) << contents.constData();
    // The flag is written as the number 1, not as the word true.
    EXPECT_TRUE(contents.contains("userInterfaceAlwaysShowNotes=1")) << contents.constData();

    // Drops the values in memory, so the checks below see what was really stored.
    BVPreferences::reloadPreferences();
    EXPECT_EQ(BVPreferences::getShowDue(), 2);
    EXPECT_FALSE(BVPreferences::autoSyncing());
    EXPECT_EQ(BVPreferences::syncingMode(), 1);
    EXPECT_EQ(BVPreferences::autoSyncingInterval(), 600);
    EXPECT_EQ(BVPreferences::repositoryLocation(), 3);
    EXPECT_TRUE(BVPreferences::alwaysShowNotes());
    EXPECT_EQ(BVPreferences::mainWindowX(), 120.25);
    EXPECT_EQ(BVPreferences::mainWindowY(), -40.0);
    EXPECT_EQ(BVPreferences::mainWindowWidth(), 1024.5);
    EXPECT_EQ(BVPreferences::mainWindowHeight(), double(0.1f)); // kept in single precision
    EXPECT_EQ(BVPreferences::quickEntryX(), 10.0);
    EXPECT_EQ(BVPreferences::quickEntryY(), 20.0);
    EXPECT_EQ(BVPreferences::quickEntryWidth(), 400.0);
    EXPECT_EQ(BVPreferences::quickEntryHeight(), 60.0);
    EXPECT_EQ(BVPreferences::quickEntryKeyCode(), 49);
    EXPECT_EQ(BVPreferences::quickEntryModifiers(), 0x60000);
    EXPECT_TRUE(BVPreferences::showFlagged());
    EXPECT_FALSE(BVPreferences::showArchive());
    EXPECT_EQ(BVPreferences::preferencesVersion(), 2);
}

// A quit stores the windows' frames and a flag each time, most often unchanged: the file is then
// left as it is rather than written anew (a new copy, flushed to disk, renamed over it).
TEST(Preferences, AValueTheFileHoldsAlreadyLeavesTheFileAlone)
{
    NXEnvironment::setDesktop(true);
    // Covers a double, a flag and an integer in one go. One changed value among the five is enough
    // to have the file written again.
    const auto setAll = [](double x, bool notes) {
        BVPreferences::setMainWindowX(x);
        // This value catches a careless comparison: the kept number is double(0.1f), so comparing
        // it with the plain double 0.1 would find a difference each time and rewrite the file.
        BVPreferences::setMainWindowHeight(0.1);
        BVPreferences::setAlwaysShowNotes(notes);
        BVPreferences::setShowFlagged(true);
        BVPreferences::setQuickEntryKeyCode(49);
    };
    setAll(120.25, true);
    // Taken after the first setAll(), when the file exists and can be given an old time. The
    // system calls below need the name in its encoded form.
    const QByteArray path = QFile::encodeName(BVPreferences::standardUserDefaults()->fileName());
    // The file marked as written long ago: a file written anew is marked now.
    constexpr time_t longAgo = 946684800;
    // Sets the access and modification times by path, which also works after the file was replaced
    // by a new one. A failing ASSERT leaves only this lambda, not the whole test.
    const auto markOld = [&path] {
        const timespec times[2] = {{longAgo, 0}, {longAgo, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);
    };
    // Uses EXPECT because ASSERT needs a function returning void. A modification time other than
    // longAgo means that the file was written since markOld().
    const auto writtenAnew = [&path] {
        struct stat status {};
        EXPECT_EQ(::stat(path.constData(), &status), 0);
        return status.st_mtim.tv_sec != longAgo;
    };
    markOld();
    // The same five values again, so there is nothing to write.
    setAll(120.25, true);
    EXPECT_FALSE(writtenAnew());

    const struct {
        double x;
        bool notes;
    } changes[] = {{120.25, false}, {121.5, false}, {121.5, true}};
    // Each row differs from the state before it in exactly one value: first the flag, then the
    // position, then the flag again.
    for (const auto& change : changes) {
        // The previous round left a fresh time on the file, so it has to be marked old again
        // before each change.
        markOld();
        setAll(change.x, change.notes);
        EXPECT_TRUE(writtenAnew()) << change.x << " " << change.notes;
    }
    // Makes sure that skipping needless writes did not lose a needed one: the last values must be
    // the stored ones.
    BVPreferences::reloadPreferences();
    EXPECT_EQ(BVPreferences::mainWindowX(), 121.5);
    EXPECT_TRUE(BVPreferences::alwaysShowNotes());
    EXPECT_EQ(BVPreferences::mainWindowHeight(), double(0.1f));
}

TEST(Preferences, FramesAndLocationStayInMemoryOutsideTheDesktop)
{
    // A precondition: had the desktop been switched on before, the setters would save the frame
    // and the location, and the checks below would fail.
    ASSERT_FALSE(NXEnvironment::isDesktop());
    BVPreferences::setMainWindowWidth(800);
    BVPreferences::setRepositoryLocation(2);
    BVPreferences::setAlwaysShowNotes(true);
    EXPECT_EQ(BVPreferences::mainWindowWidth(), 800.0);
    EXPECT_EQ(BVPreferences::repositoryLocation(), 2);
    // The accessor above answers 800 from memory, while the store has no such key at all.
    EXPECT_FALSE(stored("userInterfaceMainWindowWidth").isValid());
    EXPECT_FALSE(stored("persistenceRepositoryLocation").isValid());
    // The notes flag is not tied to the desktop and is saved here too.
    EXPECT_TRUE(stored("userInterfaceAlwaysShowNotes").isValid());
    // The reload discards what was never saved, so width and location fall back to 0, while the
    // notes flag survives.
    BVPreferences::reloadPreferences();
    EXPECT_EQ(BVPreferences::mainWindowWidth(), 0.0);
    EXPECT_EQ(BVPreferences::repositoryLocation(), 0);
    EXPECT_TRUE(BVPreferences::alwaysShowNotes());
}

TEST(Preferences, TheShowToolsMapIsKeptUntilItIsApplied)
{
    const QMap<QString, bool> before = BVPreferences::showToolsMap();
    BVPreferences::setShowInbox(false);
    EXPECT_FALSE(BVPreferences::showInbox());
    EXPECT_EQ(BVPreferences::showToolsMap(), before); // the single setter leaves it alone

    // The update is merged into the map: listed keys change, unlisted ones keep their value, and a
    // key that is not one of the known tools is dropped.
    BVPreferences::updateShowToolsMap({{"userInterfaceShowToday", false},
                                       {"userInterfaceShowPriorities", true},
                                       {"notAShowKey", true}});
    const QMap<QString, bool> after = BVPreferences::showToolsMap();
    // The update did not name this key. Applying it also brings in the earlier
    // setShowInbox(false), which the map had not shown until now.
    EXPECT_FALSE(after.value("userInterfaceShowInbox"));
    EXPECT_FALSE(after.value("userInterfaceShowToday"));
    EXPECT_TRUE(after.value("userInterfaceShowPriorities"));
    EXPECT_TRUE(after.value("userInterfaceShowProjects")); // untouched
    EXPECT_FALSE(after.contains("notAShowKey"));
    EXPECT_FALSE(BVPreferences::showToday());
    EXPECT_FALSE(stored("userInterfaceShowToday").toBool());

    // Confirms that both the single setter and the map update reached the store.
    BVPreferences::reloadPreferences();
    EXPECT_FALSE(BVPreferences::showToday());
    EXPECT_TRUE(BVPreferences::showPriorities());
    EXPECT_FALSE(BVPreferences::showInbox());
}

TEST(Preferences, ReadsValuesTheWayTheUserDefaultsDo)
{
    // Hand-written text is read leniently: "12 seconds" counts as 12 by its leading digits, YES
    // and NO work as flags, and "garbage" is taken as false.
    store({{"userInterfaceShowDue", "3"},
           {"autoSyncingTimeout", "12 seconds"},
           {"userInterfaceAlwaysShowNotes", true},
           {"userInterfaceShowToday", "NO"},
           {"userInterfaceShowSomeday", "YES"},
           {"userInterfaceShowArchive", 0},
           {"userInterfaceShowOrganize", "garbage"},
           {"userInterfaceMainWindowX", "12.5"},
           {"userInterfaceMainWindowY", "not a number"},
           {"syncingMode", "x"}});
    const auto settings = BVPreferences::standardUserDefaults();
    // The last argument is the answer for an absent key. A key that is present wins over it, as
    // the stored "NO" does below.
    EXPECT_TRUE(BVPreferences::boolForKey(*settings, "absentKey", true));
    EXPECT_FALSE(BVPreferences::boolForKey(*settings, "absentKey", false));
    EXPECT_FALSE(BVPreferences::boolForKey(*settings, "userInterfaceShowToday", true));

    EXPECT_EQ(BVPreferences::getShowDue(), 3);
    EXPECT_EQ(BVPreferences::autoSyncingTimeout(), 12);
    EXPECT_TRUE(BVPreferences::alwaysShowNotes());
    EXPECT_FALSE(BVPreferences::showToday());
    EXPECT_TRUE(BVPreferences::showSomeday());
    EXPECT_FALSE(BVPreferences::showArchive());
    EXPECT_FALSE(BVPreferences::showOrganize());
    EXPECT_EQ(BVPreferences::mainWindowX(), 12.5);
    EXPECT_EQ(BVPreferences::mainWindowY(), 0.0);
    // "x" has no leading digits and reads as 0, and a mode of 0 gives the default 2.
    EXPECT_EQ(BVPreferences::syncingMode(), 2);
}
