#include "platform/Modules.h"

#include "core/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QMutex>

#include <map>
#include <memory>

namespace platform {

namespace {

struct Search {
    QMutex mutex;
    // Null: the program's own folder.
    QString programFolder;
    QString builtFolder = QStringLiteral(BRIVANTA_MODULES_BUILT);
    // Opened modules (null: looked for and not found). Never unloaded (a QLibrary unloads only
    // when asked to): what they made may live until the process ends.
    std::map<QString, std::unique_ptr<QLibrary>> opened;
};

Search& search()
{
    static Search shared;
    return shared;
}

// Opens the module `name`; the caller holds the search's lock.
std::unique_ptr<QLibrary> open(Search& s, const QString& name)
{
    const QString file = QStringLiteral("libbrivanta_%1.so").arg(name);
    const QString program = s.programFolder.isNull() ? QCoreApplication::applicationDirPath()
                                                     : s.programFolder;
    const QString installed = QDir(program).filePath(QStringLiteral(BRIVANTA_MODULES_FROM_PROGRAM));
    // An installed program has its modules' folder and looks nowhere else: the build tree's
    // folder, compiled in, may be anybody's on the machine the program runs on.
    const bool fromBuildTree = !s.builtFolder.isEmpty() && !QFileInfo(installed).isDir();
    const QString candidates[] = {
        QDir(installed).filePath(file),
        fromBuildTree ? QDir(s.builtFolder).filePath(file) : QString(),
    };
    QStringList failures;
    for (const QString& candidate : candidates) {
        if (candidate.isEmpty() || !QFileInfo::exists(candidate))
            continue;
        auto library = std::make_unique<QLibrary>(candidate);
        if (library->load())
            return library;
        failures.append(library->errorString());
    }
    log(QStringLiteral("WARNING: Cannot open the %1 module (%2)")
            .arg(name, failures.isEmpty() ? QStringLiteral("not found") : failures.join(u"; ")));
    return nullptr;
}

} // namespace

QFunctionPointer Modules::resolve(const QString& name, const char* symbol)
{
    Search& s = search();
    QMutexLocker lock(&s.mutex);
    auto found = s.opened.find(name);
    if (found == s.opened.end())
        found = s.opened.emplace(name, open(s, name)).first;
    return found->second ? found->second->resolve(symbol) : nullptr;
}

QString Modules::fileOf(const QString& name)
{
    Search& s = search();
    QMutexLocker lock(&s.mutex);
    const auto found = s.opened.find(name);
    return found != s.opened.end() && found->second ? found->second->fileName() : QString();
}

void Modules::setSearch(const QString& programFolder, const QString& builtFolder)
{
    Search& s = search();
    QMutexLocker lock(&s.mutex);
    s.programFolder = programFolder;
    s.builtFolder = builtFolder;
}

} // namespace platform
