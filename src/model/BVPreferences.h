// BVPreferences: the user's settings (Today horizon, synchronisation, legacy database place,
// window and quick-entry frames, hot key, sidebar tools, notes flag), read once from the
// per-user settings store, cached, and written back by each setter.
#pragma once

#include <QMap>
#include <QSettings>
#include <QString>

#include <cstdint>
#include <memory>

// Class operations only. The store is ~/.config/Brivanta/Brivanta.conf ($XDG_CONFIG_HOME). The
// values load on first use; getters read the cache only. Setters and reloadPreferences belong to
// the main thread; getters are safe on any thread.
class BVPreferences {
public:
    BVPreferences() = delete;

    // A new settings object on the store (the standard user defaults).
    static std::unique_ptr<QSettings> standardUserDefaults();
    // Re-reads every value from the store, marks the preferences as version 1 and drops the
    // cached show-tools map.
    static void reloadPreferences();
    // The store's boolean for the key when the key is present, else `initialDefault`.
    static bool boolForKey(const QSettings& userDefaults, const QString& key, bool initialDefault);

    static int64_t preferencesVersion();
    static void setPreferencesVersion(int64_t version);

    // Due horizon of the Today tool: 0 tomorrow, 1 three days, 2 five days, 3 seven days.
    static int64_t getShowDue();
    static void setShowDue(int64_t showDue);
    // 2 * setting + 1 (1, 3, 5 or 7); 0 for a setting outside 0..3.
    static int64_t daysForShowDue();
    // The horizon's text; empty for a setting outside 0..3.
    static QString localizedNameForShowDue();

    // Hour of the day for notifications (8 when absent or 0); a negative hour disables them.
    static int64_t hourForNotificationTime();
    static bool localNotificationsEnabled();

    static bool autoSyncing(); // on when absent
    static void setAutoSyncing(bool autoSyncing);
    // Seconds to find a peer's local sync service by name (5 when absent or 0).
    static int64_t autoSyncingTimeout();
    // 1 local network, 2 cloud (also when absent or 0), 3 none.
    static int32_t syncingMode();
    static void setSyncingMode(int32_t syncingMode);
    static int64_t autoSyncingInterval(); // -1 when absent or 0
    static void setAutoSyncingInterval(int64_t interval);

    // The legacy place of the database (0..3). Written to the store only in a desktop process.
    static int32_t repositoryLocation();
    static void setRepositoryLocation(int32_t location);
    // Base-folder code (0 Documents, 1 home, 2 Library) and sub-folder of the legacy place.
    static int64_t baseFolderForRepositoryLocation();
    static QString databasePathForRepositoryLocation();

    static bool alwaysShowNotes();
    static void setAlwaysShowNotes(bool alwaysShowNotes);

    // Frames in the stored (bottom-left origin) coordinates, kept as single-precision values.
    // The setters write the store only in a desktop process.
    static double mainWindowX();
    static void setMainWindowX(double value);
    static double mainWindowY();
    static void setMainWindowY(double value);
    static double mainWindowWidth();
    static void setMainWindowWidth(double value);
    static double mainWindowHeight();
    static void setMainWindowHeight(double value);
    static double quickEntryX();
    static void setQuickEntryX(double value);
    static double quickEntryY();
    static void setQuickEntryY(double value);
    static double quickEntryWidth();
    static void setQuickEntryWidth(double value);
    static double quickEntryHeight();
    static void setQuickEntryHeight(double value);

    // The quick-entry hot key: a Mac virtual key code (47, the period, by default) and Cocoa
    // modifier bits (0x140000, Control and Command). Both are read from the store only when the
    // key code is stored.
    static int64_t quickEntryKeyCode();
    static void setQuickEntryKeyCode(int64_t keyCode);
    static int64_t quickEntryModifiers();
    static void setQuickEntryModifiers(int64_t modifiers);

    // Which sidebar tools are shown.
    static bool showInbox();
    static void setShowInbox(bool show);
    static bool showToday();
    static void setShowToday(bool show);
    static bool showScratchboard();
    static void setShowScratchboard(bool show);
    static bool showProjects();
    static void setShowProjects(bool show);
    static bool showCategories();
    static void setShowCategories(bool show);
    static bool showOrganize();
    static void setShowOrganize(bool show);
    static bool showCalendar();
    static void setShowCalendar(bool show);
    static bool showSomeday();
    static void setShowSomeday(bool show);
    static bool showAssigned();
    static void setShowAssigned(bool show);
    static bool showPriorities();
    static void setShowPriorities(bool show);
    static bool showFlagged();
    static void setShowFlagged(bool show);
    static bool showArchive();
    static void setShowArchive(bool show);

    // The twelve show flags by their store keys ("userInterfaceShowInbox", ...). Built on first
    // use after a reload and kept: the single show setters do not change it.
    static QMap<QString, bool> showToolsMap();
    // Applies the flags the map holds (others stay) and drops the kept map.
    static void updateShowToolsMap(const QMap<QString, bool>& map);
};
