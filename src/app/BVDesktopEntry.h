// BVDesktopEntry: makes Brivanta known to the desktop (its launcher entry, its icon and its
// "brivanta:" links) by installing both into the user's XDG data folders.
#pragma once

#include <QString>

namespace BVDesktopEntry {

// Writes "applications/brivanta.desktop" when it is missing or starts another binary, and the
// icon "icons/hicolor/scalable/apps/brivanta.svg" when it is missing, under `dataFolder` (empty:
// XDG_DATA_HOME). An entry that already starts `binary` stays as it is, with any edit the user
// made. Answers false with *error (when not null) set when a file could not be written.
bool install(const QString& binary, QString* error = nullptr, const QString& dataFolder = {});

// The Exec value that starts `binary` with a link: the path quoted where it needs to be, then
// " %u", escaped for a desktop file.
QString execValue(const QString& binary);

// The program an Exec value starts (its first word, unquoted and unescaped); empty when the
// value is malformed.
QString programOfExec(const QString& value);

} // namespace BVDesktopEntry
