/*
 * Keeps the user's settings in a process-wide cache in front of a QSettings store. The first
 * getter or setter to run triggers load() through ensureLoaded(); from then on getters read the
 * cache, while setters change the cache first and then hand the value to writeValue(), which
 * writes only when the stored text differs. Stored values can come back as text, so
 * integerValue(), boolValue() and floatValue() turn what is found into a number or flag. Window
 * frames and the repository location reach the store only in a desktop process. The show-tools map
 * is a separate copy behind its own mutex, dropped by load() and updateShowToolsMap().
 */
#include "model/BVPreferences.h"

#include "core/PrivateFiles.h"
#include "values/EXLocalizable.h"
#include "values/NXEnvironment.h"

#include <QFileInfo>
#include <QLocale>
#include <QMetaType>
#include <QVariant>

#include <atomic>
#include <limits>
#include <mutex>
#include <optional>

namespace {

// Every cached value is an atomic, so the sync thread may read while the main thread writes.
struct Cache {
    // Each field is atomic by itself, but there is no snapshot across fields: a thread that reads
    // the quick-entry key code and then the modifiers during a reload can get one old and one new
    // value. Apart from this version (load() raises it to 1) and the show flags (their defaults
    // stand in kShowKeys), the initial values equal what load() gives for an empty store.
    std::atomic<int64_t> preferencesVersion{0};
    std::atomic<int64_t> showDue{0};
    std::atomic<int64_t> notificationHour{8};
    std::atomic<bool> autoSyncing{true};
    std::atomic<int64_t> autoSyncingTimeout{5};
    std::atomic<int32_t> repositoryLocation{0};
    std::atomic<bool> alwaysShowNotes{false};
    std::atomic<int32_t> syncingMode{2};
    std::atomic<int64_t> autoSyncingInterval{-1};
    std::atomic<double> frames[8] = {};
    std::atomic<int64_t> quickEntryKeyCode{47};
    std::atomic<int64_t> quickEntryModifiers{0x140000};
    std::atomic<bool> show[12] = {};
};

Cache cache;
// Set once the first load() has finished; reloadPreferences() relies on it to tell a first load
// from a repeated one.
std::once_flag loaded;

// Guards cachedShowToolsMap alone, since a QMap cannot be an atomic. The mutex is not recursive,
// so it must not be held while calling anything that may run load(), which locks it too.
std::mutex showToolsMapMutex;
// Empty means that the next showToolsMap() call has to build the map from the cached flags.
std::optional<QMap<QString, bool>> cachedShowToolsMap;

// The enumerators index both cache.frames and kFrameKeys, so their order must stay that of the key
// table; swapping two would store one coordinate under another's key.
enum Frame {
    MainWindowX,
    MainWindowY,
    MainWindowWidth,
    MainWindowHeight,
    QuickEntryX,
    QuickEntryY,
    QuickEntryWidth,
    QuickEntryHeight
};
const char* const kFrameKeys[8] = {
    "userInterfaceMainWindowX",     "userInterfaceMainWindowY",
    "userInterfaceMainWindowWidth", "userInterfaceMainWindowHeight",
    "userInterfaceQuickEntryX",     "userInterfaceQuickEntryY",
    "userInterfaceQuickEntryWidth", "userInterfaceQuickEntryHeight",
};

// Indexes cache.show and kShowKeys, and updateShowToolsMap() casts a plain table index back to it.
// A new tool needs an entry at the same position in both lists, and the literal 12 raised in the
// array sizes and loops.
enum Tool {
    Inbox,
    Today,
    Scratchboard,
    Projects,
    Categories,
    Organize,
    Calendar,
    Someday,
    Assigned,
    Priorities,
    Flagged,
    Archive
};
// The default counts only while the key is absent from the store: a tool hidden by the user is
// stored as false and stays hidden although its default here is true.
const struct {
    const char* key;
    bool initialDefault;
} kShowKeys[12] = {
    {"userInterfaceShowInbox", true},      {"userInterfaceShowToday", true},
    {"userInterfaceShowScratchboard", true}, {"userInterfaceShowProjects", true},
    {"userInterfaceShowCategories", true}, {"userInterfaceShowOrganize", true},
    {"userInterfaceShowCalendar", true},   {"userInterfaceShowSomeday", true},
    {"userInterfaceShowAssigned", false},  {"userInterfaceShowPriorities", false},
    {"userInterfaceShowFlagged", false},   {"userInterfaceShowArchive", true},
};

const char kPreferencesVersion[] = "BVPreferencesVersion";
const char kShowDue[] = "userInterfaceShowDue";
const char kNotificationTime[] = "localNotificationsNotificationTime";
const char kAutoSyncing[] = "autoSyncing";
const char kAutoSyncingTimeout[] = "autoSyncingTimeout";
const char kRepositoryLocation[] = "persistenceRepositoryLocation";
const char kAlwaysShowNotes[] = "userInterfaceAlwaysShowNotes";
const char kSyncingMode[] = "syncingMode";
const char kAutoSyncingInterval[] = "autoSyncingInterval";
const char kQuickEntryKeyCode[] = "userInterfaceQuickEntryKeyCode";
const char kQuickEntryModifiers[] = "userInterfaceQuickEntryModifiers";

// The names are plain ASCII literals, so the Latin-1 conversion is exact.
QString key(const char* name)
{
    return QString::fromLatin1(name);
}

// The leading integer of a stored text ("12", "-3", "7 days"); nothing when it has none.
std::optional<int64_t> leadingInteger(const QString& text)
{
    // Scans an optional sign and then the ASCII digits; whatever follows is ignored. For "-3" the
    // sign moves end to 1, digits becomes 1 and end stops at 2; for "7 days" end stops at 1 and
    // the result is 7.
    qsizetype end = 0;
    if (end < text.size() && (text[end] == u'-' || text[end] == u'+'))
        ++end;
    const qsizetype digits = end;
    while (end < text.size() && text[end] >= u'0' && text[end] <= u'9')
        ++end;
    // No digit after the optional sign, as in "", "-" or "true": the caller must be able to tell
    // this from a real 0.
    if (end == digits)
        return std::nullopt;
    bool ok = false;
    const qlonglong value = QLocale::c().toLongLong(QStringView(text).left(end), &ok);
    if (ok)
        return value;
    // The text up to end is known to be a well-formed integer, so a failed conversion can only
    // mean overflow, and the result is clamped to the nearest limit: twenty nines give the largest
    // int64_t, the same with a minus sign the smallest. text[0] exists because at least one digit
    // was found.
    return text[0] == u'-' ? std::numeric_limits<int64_t>::min()
                           : std::numeric_limits<int64_t>::max();
}

// Bool is left out on purpose: the readers treat it before asking here, and writeValue() names it
// separately.
bool isNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Float:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

// Readings in the manner of the user defaults: numbers, booleans and the texts the store keeps
// them as ("8", "true", "123.5") are understood; anything else reads as 0 or false.
int64_t integerValue(const QVariant& value)
{
    // The INI format of QSettings does not keep types, so a number or flag read from disk arrives
    // as text, while a typed value is taken directly. An invalid variant, which is what a missing
    // key gives, becomes an empty text and ends as 0.
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? 1 : 0;
    if (isNumber(value))
        return value.toLongLong();
    const QString text = value.toString().trimmed();
    // Digits win over words: "123.5" gives 123 and "8" gives 8. Only a text without a leading
    // integer goes on to the comparison with "true" and "yes".
    if (const auto number = leadingInteger(text))
        return *number;
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
        || text.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0)
        return 1;
    return 0;
}

bool boolValue(const QVariant& value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (isNumber(value))
        return value.toDouble() != 0;
    // A text is true when it starts with Y, T or a non-zero digit ("YES", "true", "1").
    QString text = value.toString().trimmed();
    // Drops one sign and then the leading zeros, so the first character left decides: "-1" and
    // "007" are true, through '1' and '7'; "0", "+" and "" run out of characters and are false;
    // "no" and "false" fail the last test.
    if (text.startsWith(u'+') || text.startsWith(u'-'))
        text.remove(0, 1);
    qsizetype i = 0;
    while (i < text.size() && text[i] == u'0')
        ++i;
    if (i == text.size())
        return false;
    const QChar c = text[i].toLower();
    return c == u'y' || c == u't' || (c >= u'1' && c <= u'9');
}

float floatValue(const QVariant& value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? 1.0f : 0.0f;
    if (isNumber(value))
        return value.toFloat();
    bool ok = false;
    // The whole text has to be a number here, unlike in integerValue(): "12 px" gives 0, not 12.
    // The C locale keeps the decimal point a period whatever language the user runs.
    const float number = QLocale::c().toFloat(value.toString().trimmed(), &ok);
    return ok ? number : 0.0f;
}

// Every stored setting goes out through here, on a settings object opened for this one call. It
// must not call ensureLoaded(), because load() itself uses it while the once-flag is still being
// held.
void writeValue(const char* name, const QVariant& value)
{
    const auto settings = BVPreferences::standardUserDefaults();
    // Quitting stores both windows' frames and a flag, mostly as they were: a file that holds
    // the value already (as the text a number or flag is stored as) is not written anew and
    // flushed to disk.
    const bool scalar = isNumber(value) || value.typeId() == QMetaType::Bool
        || value.typeId() == QMetaType::QString;
    const QVariant held = settings->value(key(name));
    // An absent key also reads as an empty text, so isValid() is needed to keep it from matching
    // an empty string. Equal values in different spelling still count as a change: a stored "1" is
    // replaced when the flag true arrives as "true".
    if (scalar && held.isValid() && held.toString() == value.toString())
        return;
    settings->setValue(key(name), value);
    // Flushes now instead of waiting for the event loop or the destructor, so the value is on its
    // way to disk before the setter returns.
    settings->sync();
}

// Fills the whole cache from the store. It runs inside call_once on the first use, so nothing
// called from here may reach ensureLoaded(): entering the same once-flag again would deadlock.
// That is why it goes through boolForKey() and the cache directly and not through the getters.
void load()
{
    const auto settings = BVPreferences::standardUserDefaults();
    const auto integer = [&](const char* name) {
        return integerValue(settings->value(key(name)));
    };
    // An absent key and a stored 0 both read as 0 and cannot be told apart here, so this serves
    // only settings for which 0 is no choice of its own. Negative values pass unchanged: a stored
    // notification hour of -1 stays -1.
    const auto orDefault = [](int64_t value, int64_t fallback) {
        return value == 0 ? fallback : value;
    };

    cache.preferencesVersion = integer(kPreferencesVersion);
    cache.showDue = integer(kShowDue);
    cache.notificationHour = orDefault(integer(kNotificationTime), 8);
    // Asks for the key itself, since false is a real choice that must not be taken for an absent
    // value.
    cache.autoSyncing = settings->contains(key(kAutoSyncing))
        ? boolValue(settings->value(key(kAutoSyncing)))
        : true;
    cache.autoSyncingTimeout = orDefault(integer(kAutoSyncingTimeout), 5);
    cache.repositoryLocation = int32_t(integer(kRepositoryLocation));
    cache.alwaysShowNotes = integer(kAlwaysShowNotes) != 0;
    // Narrowed to 32 bits before the zero test: a stored 4294967296 becomes 0 and then 2, whereas
    // narrowing afterwards would leave 0 in the cache.
    cache.syncingMode = int32_t(orDefault(int32_t(integer(kSyncingMode)), 2));
    cache.autoSyncingInterval = orDefault(integer(kAutoSyncingInterval), -1);
    for (int i = 0; i < 8; ++i)
        cache.frames[i] = double(floatValue(settings->value(key(kFrameKeys[i]))));
    // Tests for presence rather than for zero, so a stored key code of 0 is kept. With a key code
    // but no modifiers in the store, the modifiers become 0 and not the default pair.
    if (settings->contains(key(kQuickEntryKeyCode))) {
        cache.quickEntryKeyCode = integer(kQuickEntryKeyCode);
        cache.quickEntryModifiers = integer(kQuickEntryModifiers);
    } else {
        cache.quickEntryKeyCode = 47;
        cache.quickEntryModifiers = 0x140000;
    }

    // Only raises the version: a stored 2 stays 2. The cast to qint64, here and in the setters,
    // picks one QVariant constructor; where int64_t is long, passing it bare would be ambiguous.
    if (cache.preferencesVersion < 1) {
        cache.preferencesVersion = 1;
        writeValue(kPreferencesVersion, qint64(1));
    }

    for (int i = 0; i < 12; ++i)
        cache.show[i] = BVPreferences::boolForKey(*settings, key(kShowKeys[i].key),
                                                  kShowKeys[i].initialDefault);

    // Dropped only after all flags are stored. Were it dropped first, another thread could rebuild
    // the map from half-updated flags in between, and that map would then be kept.
    std::lock_guard<std::mutex> lock(showToolsMapMutex);
    cachedShowToolsMap.reset();
}

void ensureLoaded()
{
    // Threads arriving during the first load wait here until it has finished, so no caller sees
    // the cache's initial values.
    std::call_once(loaded, load);
}

void setFrame(Frame frame, double value)
{
    ensureLoaded();
    cache.frames[frame] = value;
    // In any other process the frame lives in the cache alone, and the next load() replaces it
    // with the stored one.
    if (NXEnvironment::isDesktop())
        writeValue(kFrameKeys[frame], float(value));
}

double frame(Frame frame)
{
    ensureLoaded();
    return cache.frames[frame];
}

bool showFlag(Tool tool)
{
    ensureLoaded();
    return cache.show[tool];
}

// Leaves cachedShowToolsMap alone; whoever needs the map to follow has to drop it, as
// updateShowToolsMap() does after its loop.
void setShowFlag(Tool tool, bool show)
{
    ensureLoaded();
    cache.show[tool] = show;
    writeValue(kShowKeys[tool].key, show);
}

} // namespace

// The caller owns the object, and no two calls share one, so threads never use the same QSettings.
// Fallbacks are left on, as is the QSettings default: a key missing from the user's file is also
// looked for in the organisation-wide and system-wide files, so contains() may be true for a key
// the user's file lacks.
std::unique_ptr<QSettings> BVPreferences::standardUserDefaults()
{
    auto settings = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                                QStringLiteral("Brivanta"),
                                                QStringLiteral("Brivanta"));
    // The settings name the sync server and account: the user's alone. Qt keeps a settings
    // file's mode when it writes it anew, so the file is made private before the first write.
    platform::makePrivateFolder(QFileInfo(settings->fileName()).path());
    platform::makePrivateFile(settings->fileName(), true);
    return settings;
}

void BVPreferences::reloadPreferences()
{
    // When this is the first use, call_once does the load and ranNow prevents a second, identical
    // one. Otherwise the lambda is skipped, ranNow stays false and load() runs outside the
    // once-flag.
    bool ranNow = false;
    std::call_once(loaded, [&] {
        load();
        ranNow = true;
    });
    if (!ranNow)
        load();
}

// Touches neither the cache nor the once-flag, which lets load() call it for the show flags. A key
// that is present but unreadable gives false, not the default.
bool BVPreferences::boolForKey(const QSettings& userDefaults, const QString& key,
                               bool initialDefault)
{
    return userDefaults.contains(key) ? boolValue(userDefaults.value(key)) : initialDefault;
}

int64_t BVPreferences::preferencesVersion()
{
    ensureLoaded();
    return cache.preferencesVersion;
}

void BVPreferences::setPreferencesVersion(int64_t version)
{
    ensureLoaded();
    cache.preferencesVersion = version;
    writeValue(kPreferencesVersion, qint64(version));
}

int64_t BVPreferences::getShowDue()
{
    ensureLoaded();
    return cache.showDue;
}

void BVPreferences::setShowDue(int64_t showDue)
{
    ensureLoaded();
    cache.showDue = showDue;
    writeValue(kShowDue, qint64(showDue));
}

// Works on one copy of the setting, so the range test and the arithmetic agree even if the value
// changes meanwhile. Setting 2 gives 2 * 2 + 1 = 5 days.
int64_t BVPreferences::daysForShowDue()
{
    // A hand-edited settings file may hold anything: outside the four choices there is no window.
    const int64_t setting = getShowDue();
    return setting < 0 || setting > 3 ? 0 : 2 * setting + 1;
}

QString BVPreferences::localizedNameForShowDue()
{
    // In order of the setting, matching the 1, 3, 5 and 7 days of daysForShowDue(); the range test
    // below also keeps the index inside this array.
    static const char* const keys[] = {"DueTomorrow", "Due3Days", "Due5Days", "Due7Days"};
    const int64_t setting = getShowDue();
    if (setting < 0 || setting > 3)
        return QLatin1String("");
    return EXLocalizable::localize(QString::fromLatin1(keys[setting]));
}

// The class has no setter for the hour: a change is made in the store and taken up by
// reloadPreferences().
int64_t BVPreferences::hourForNotificationTime()
{
    ensureLoaded();
    return cache.notificationHour;
}

bool BVPreferences::localNotificationsEnabled()
{
    return hourForNotificationTime() >= 0;
}

bool BVPreferences::autoSyncing()
{
    ensureLoaded();
    return cache.autoSyncing;
}

void BVPreferences::setAutoSyncing(bool autoSyncing)
{
    ensureLoaded();
    cache.autoSyncing = autoSyncing;
    writeValue(kAutoSyncing, autoSyncing);
}

int64_t BVPreferences::autoSyncingTimeout()
{
    ensureLoaded();
    return cache.autoSyncingTimeout;
}

int32_t BVPreferences::syncingMode()
{
    ensureLoaded();
    return cache.syncingMode;
}

void BVPreferences::setSyncingMode(int32_t syncingMode)
{
    ensureLoaded();
    cache.syncingMode = syncingMode;
    writeValue(kSyncingMode, qint64(syncingMode));
}

int64_t BVPreferences::autoSyncingInterval()
{
    ensureLoaded();
    return cache.autoSyncingInterval;
}

void BVPreferences::setAutoSyncingInterval(int64_t interval)
{
    ensureLoaded();
    cache.autoSyncingInterval = interval;
    writeValue(kAutoSyncingInterval, qint64(interval));
}

int32_t BVPreferences::repositoryLocation()
{
    ensureLoaded();
    return cache.repositoryLocation;
}

void BVPreferences::setRepositoryLocation(int32_t location)
{
    ensureLoaded();
    cache.repositoryLocation = location;
    if (NXEnvironment::isDesktop())
        writeValue(kRepositoryLocation, qint64(location));
}

// Belongs with databasePathForRepositoryLocation(), and both switches must change together.
// Location 0 is "Brivanta" under base 2, location 1 "Brivanta" under base 0, and location 3
// "Dropbox/Brivanta" under base 1; anything else is base 0 with an empty sub-folder.
int64_t BVPreferences::baseFolderForRepositoryLocation()
{
    switch (repositoryLocation()) {
    case 0:
        return 2;
    case 3:
        return 1;
    default:
        return 0;
    }
}

QString BVPreferences::databasePathForRepositoryLocation()
{
    switch (repositoryLocation()) {
    case 0:
    case 1:
        return QStringLiteral("Brivanta");
    case 3:
        return QStringLiteral("Dropbox/Brivanta");
    default:
        return QLatin1String("");
    }
}

bool BVPreferences::alwaysShowNotes()
{
    ensureLoaded();
    return cache.alwaysShowNotes;
}

void BVPreferences::setAlwaysShowNotes(bool alwaysShowNotes)
{
    ensureLoaded();
    cache.alwaysShowNotes = alwaysShowNotes;
    // Stored as 1 or 0 rather than as a boolean, in line with load(), which reads this flag
    // through integer().
    writeValue(kAlwaysShowNotes, qint64(alwaysShowNotes ? 1 : 0));
}

// The frame accessors differ only in the Frame constant they pass on; loading, caching and the
// desktop rule sit in frame() and setFrame().
double BVPreferences::mainWindowX()
{
    return frame(MainWindowX);
}

void BVPreferences::setMainWindowX(double value)
{
    setFrame(MainWindowX, value);
}

double BVPreferences::mainWindowY()
{
    return frame(MainWindowY);
}

void BVPreferences::setMainWindowY(double value)
{
    setFrame(MainWindowY, value);
}

double BVPreferences::mainWindowWidth()
{
    return frame(MainWindowWidth);
}

void BVPreferences::setMainWindowWidth(double value)
{
    setFrame(MainWindowWidth, value);
}

double BVPreferences::mainWindowHeight()
{
    return frame(MainWindowHeight);
}

void BVPreferences::setMainWindowHeight(double value)
{
    setFrame(MainWindowHeight, value);
}

double BVPreferences::quickEntryX()
{
    return frame(QuickEntryX);
}

void BVPreferences::setQuickEntryX(double value)
{
    setFrame(QuickEntryX, value);
}

double BVPreferences::quickEntryY()
{
    return frame(QuickEntryY);
}

void BVPreferences::setQuickEntryY(double value)
{
    setFrame(QuickEntryY, value);
}

double BVPreferences::quickEntryWidth()
{
    return frame(QuickEntryWidth);
}

void BVPreferences::setQuickEntryWidth(double value)
{
    setFrame(QuickEntryWidth, value);
}

double BVPreferences::quickEntryHeight()
{
    return frame(QuickEntryHeight);
}

void BVPreferences::setQuickEntryHeight(double value)
{
    setFrame(QuickEntryHeight, value);
}

int64_t BVPreferences::quickEntryKeyCode()
{
    ensureLoaded();
    return cache.quickEntryKeyCode;
}

void BVPreferences::setQuickEntryKeyCode(int64_t keyCode)
{
    ensureLoaded();
    cache.quickEntryKeyCode = keyCode;
    writeValue(kQuickEntryKeyCode, qint64(keyCode));
}

int64_t BVPreferences::quickEntryModifiers()
{
    ensureLoaded();
    return cache.quickEntryModifiers;
}

void BVPreferences::setQuickEntryModifiers(int64_t modifiers)
{
    ensureLoaded();
    cache.quickEntryModifiers = modifiers;
    writeValue(kQuickEntryModifiers, qint64(modifiers));
}

// The show accessors likewise only name their Tool. Each setter stores its flag at once under the
// key at that position in kShowKeys.
bool BVPreferences::showInbox()
{
    return showFlag(Inbox);
}

void BVPreferences::setShowInbox(bool show)
{
    setShowFlag(Inbox, show);
}

bool BVPreferences::showToday()
{
    return showFlag(Today);
}

void BVPreferences::setShowToday(bool show)
{
    setShowFlag(Today, show);
}

bool BVPreferences::showScratchboard()
{
    return showFlag(Scratchboard);
}

void BVPreferences::setShowScratchboard(bool show)
{
    setShowFlag(Scratchboard, show);
}

bool BVPreferences::showProjects()
{
    return showFlag(Projects);
}

void BVPreferences::setShowProjects(bool show)
{
    setShowFlag(Projects, show);
}

bool BVPreferences::showCategories()
{
    return showFlag(Categories);
}

void BVPreferences::setShowCategories(bool show)
{
    setShowFlag(Categories, show);
}

bool BVPreferences::showOrganize()
{
    return showFlag(Organize);
}

void BVPreferences::setShowOrganize(bool show)
{
    setShowFlag(Organize, show);
}

bool BVPreferences::showCalendar()
{
    return showFlag(Calendar);
}

void BVPreferences::setShowCalendar(bool show)
{
    setShowFlag(Calendar, show);
}

bool BVPreferences::showSomeday()
{
    return showFlag(Someday);
}

void BVPreferences::setShowSomeday(bool show)
{
    setShowFlag(Someday, show);
}

bool BVPreferences::showAssigned()
{
    return showFlag(Assigned);
}

void BVPreferences::setShowAssigned(bool show)
{
    setShowFlag(Assigned, show);
}

bool BVPreferences::showPriorities()
{
    return showFlag(Priorities);
}

void BVPreferences::setShowPriorities(bool show)
{
    setShowFlag(Priorities, show);
}

bool BVPreferences::showFlagged()
{
    return showFlag(Flagged);
}

void BVPreferences::setShowFlagged(bool show)
{
    setShowFlag(Flagged, show);
}

bool BVPreferences::showArchive()
{
    return showFlag(Archive);
}

void BVPreferences::setShowArchive(bool show)
{
    setShowFlag(Archive, show);
}

QMap<QString, bool> BVPreferences::showToolsMap()
{
    // Has to come before the lock: a first load locks the same mutex and would deadlock if it were
    // already held here.
    ensureLoaded();
    std::lock_guard<std::mutex> lock(showToolsMapMutex);
    if (!cachedShowToolsMap) {
        QMap<QString, bool> map;
        for (int i = 0; i < 12; ++i)
            map.insert(key(kShowKeys[i].key), cache.show[i].load());
        cachedShowToolsMap = map;
    }
    // The copy is made while the lock is held, so a reset on another thread cannot destroy the map
    // halfway through.
    return *cachedShowToolsMap;
}

void BVPreferences::updateShowToolsMap(const QMap<QString, bool>& map)
{
    ensureLoaded();
    for (int i = 0; i < 12; ++i) {
        // Looks up the twelve known keys instead of walking the given map, so foreign keys in it
        // are ignored. Flags equal to the stored ones cost no write, as writeValue() skips them.
        const auto found = map.constFind(key(kShowKeys[i].key));
        if (found != map.constEnd())
            setShowFlag(Tool(i), *found);
    }
    // Comes after the flags are set, so a map built by another thread during the loop is dropped
    // as well.
    std::lock_guard<std::mutex> lock(showToolsMapMutex);
    cachedShowToolsMap.reset();
}
