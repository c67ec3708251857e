// platform::LauncherEntry: the count on the application's launcher icon, the desktop's form of a
// dock badge, sent as the launcher-entry D-Bus signal that docks and task bars listen for.
#pragma once

#include <QDBusConnection>
#include <QString>

#include <cstdint>

namespace platform {

// Each change is one "Update" signal of the interface "com.canonical.Unity.LauncherEntry" for
// the application's desktop entry, with the properties "count" (64-bit) and "count-visible".
// Sending never waits for the bus. Main thread (the connection's owner thread).
class LauncherEntry {
public:
    static constexpr const char* kApplicationUri = "application://brivanta.desktop";
    static constexpr const char* kInterface = "com.canonical.Unity.LauncherEntry";
    static constexpr const char* kObjectPath = "/com/canonical/unity/launcherentry/brivanta";

    // Speaks on `connection` (normally the session bus; tests pass a private one). A connection
    // that is not connected makes every call a no-op.
    explicit LauncherEntry(const QDBusConnection& connection,
                           const QString& applicationUri = QString::fromLatin1(kApplicationUri));

    // Shows `count` on the icon when it is 1 or more and hides the count otherwise. False when
    // nothing was sent (no bus); the last count is kept either way.
    bool setCount(int64_t count);
    int64_t count() const { return count_; }

private:
    QDBusConnection connection_;
    QString applicationUri_;
    int64_t count_ = 0;
};

} // namespace platform
