// Modules: the program's own libraries that are opened when first needed instead of at start
// (printing, SVG drawings), so that a start maps and binds only what its first picture needs.
// Each shares a header-only interface with the program and exports one C function.
#pragma once

#include <QFunctionPointer>
#include <QString>

namespace platform {

class Modules {
public:
    // The function `symbol` of the module `name` (libbrivanta_<name>.so), which is opened on
    // the first call and stays open: from beside an installed program
    // (<program folder>/../<libdir>/brivanta), else, for a program without that folder (one run
    // from the build tree), from the build tree. Null when neither
    // opens or the module lacks the function; the first failure is logged. Thread-safe: a second
    // thread asking meanwhile waits for the first one's opening.
    static QFunctionPointer resolve(const QString& name, const char* symbol);
    // The file the module `name` was opened from; empty before it was or when it was not found.
    static QString fileOf(const QString& name);
    // Test-only: look in these folders in place of the program's own and the build tree's; for
    // modules not yet opened.
    static void setSearch(const QString& programFolder, const QString& builtFolder);
};

} // namespace platform
