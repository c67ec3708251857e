// platform::makePrivateFolder and makePrivateFile: keep what holds the user's tasks and the
// paired devices' tokens (the database, its journal, the settings) readable by the user alone,
// whatever the umask, and take group and other access away from such files found wider.
#pragma once

#include <QString>

namespace platform {

// Makes `folder` exist (missing parents with the usual mode), the folder itself with mode 0700
// when created, and takes group and other access away when it is found wider. False when it is
// not a folder or cannot be made or changed.
bool makePrivateFolder(const QString& folder);

// With `create`, makes a missing `file` as an empty file of mode 0600 (an empty file is a valid
// empty database or settings file); takes group and other access away from an existing regular
// file. Anything else (a folder, a missing file without `create`) is left alone: true for a
// missing file, false for the rest and on failure.
bool makePrivateFile(const QString& file, bool create);

} // namespace platform
