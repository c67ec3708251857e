// BVDesktopEntry: makes a Brivanta that was not installed known to the desktop (its launcher
// entry, its icon and its "brivanta:" links) by writing a user launcher entry for the binary that
// runs, and stays out of the way of an installed Brivanta and of entries the user made.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

class QObject;

namespace BVDesktopEntry {

// Where entries are looked for: the user's data folder, where an entry is written (normally
// XDG_DATA_HOME), and the system's data folders of an installed Brivanta (XDG_DATA_DIRS).
struct Folders {
    QString user;
    QStringList system;

    // The XDG folders of this session, without the user's folder among the system ones.
    static Folders standard();
};

enum class Outcome {
    Written,   // the user entry was written (or rewritten for a binary that moved)
    Current,   // the user entry we wrote for this binary is there unchanged
    Installed, // an installed entry serves the launcher: no user entry (one we wrote is removed)
    LeftAlone, // the user entry is not ours, or was edited since we wrote it: untouched
    Failed,    // a file could not be written or removed; *error says which
};

// Settles the user entry "applications/brivanta.desktop" for `binary` (an absolute path):
// - an installed entry (one in a system folder, not hidden, whose program exists) makes a user
//   entry unneeded, and one we wrote would shadow it, so that one is removed;
// - otherwise our entry, with Exec and TryExec naming `binary`, is written when missing or when
//   the one we wrote names another binary, and the icon
//   "icons/hicolor/scalable/apps/brivanta.svg" when missing;
// - an entry we did not write, or one the user edited, is never changed.
// The entry is on disk when this returns. After a change the user's desktop database is refreshed
// in the background (update-desktop-database, stopped after 5 s), so the desktop knows the entry's
// "brivanta:" link handler soon after; whenRefreshed tells when. Quitting waits for a refresh
// still running for at most half a second, then stops it. Called on the main thread once the
// application object is made. *error (when not null) is set when Failed.
Outcome install(const QString& binary, QString* error = nullptr,
                const Folders& folders = Folders::standard());

// Runs `then` on the main thread once no refresh that install started is running or waiting:
// at once when none is, never when `context` is gone by then.
void whenRefreshed(QObject* context, std::function<void()> then);

// Makes Brivanta the handler of "brivanta:" links when the desktop has none (asks `xdg-mime`,
// once the refresh install started is done, then sets it). Runs the tool in the background, so it
// may be called right after the first paint; a default handler the user chose is never replaced,
// and a missing tool changes nothing.
// `done` (optional) runs on `context`'s thread once settled, with true when it set the handler.
void claimLinkScheme(QObject* context, std::function<void(bool)> done = {});

// The entry written for `binary`: the launcher entry with its program, and the checksum line
// that tells it apart from an entry the user edited.
QByteArray entryFor(const QString& binary);

// The first word of an Exec value that starts `binary`: the path, quoted where it needs to be,
// escaped for a desktop file.
QString execArgument(const QString& binary);

// The program an Exec value starts (its first word, unquoted and unescaped); empty when the
// value is malformed.
QString programOfExec(const QString& value);

} // namespace BVDesktopEntry
