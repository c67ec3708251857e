#include "app/BVDesktopEntry.h"

#include "core/Log.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>

#include <utility>
#include <vector>

namespace {

const QString EntryName = QStringLiteral("applications/brivanta.desktop");
const QString EntryFile = QStringLiteral("brivanta.desktop");
const QString LinkType = QStringLiteral("x-scheme-handler/brivanta");
const QString RefreshTool = QStringLiteral("update-desktop-database");
const QString IconName = QStringLiteral("icons/hicolor/scalable/apps/brivanta.svg");
const QByteArray ChecksumKey = "X-Brivanta-Checksum=";
const QByteArray Group = "[Desktop Entry]\n";

// The entry earlier releases wrote at every start, before entries carried a checksum; with its
// Exec value put back, an entry of exactly these bytes is ours and untouched.
const QByteArray LegacyEntry = "[Desktop Entry]\nType=Application\nVersion=1.5\nName=Brivanta\n"
                               "GenericName=Task Manager\n"
                               "Comment=Keep tasks, projects, categories and checklists\n"
                               "Icon=brivanta\nExec=@EXEC@\nTerminal=false\n"
                               "Categories=Office;ProjectManagement;Qt;\n"
                               "Keywords=tasks;todo;projects;checklists;reminders;\n"
                               "MimeType=x-scheme-handler/brivanta;\nStartupNotify=true\n"
                               "StartupWMClass=brivanta\nSingleMainWindow=true\n";

// Characters that force an Exec argument into double quotes.
const QString Reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");

// Reads a desktop file's string value: "\s", "\n", "\t", "\r" and "\\" are escapes.
QString unescapeValue(const QString& value)
{
    QString out;
    for (qsizetype index = 0; index < value.size(); ++index) {
        const QChar c = value.at(index);
        if (c != u'\\' || index + 1 == value.size()) {
            out.append(c);
            continue;
        }
        const QChar next = value.at(++index);
        out.append(next == u's'       ? QChar(u' ')
                       : next == u'n' ? QChar(u'\n')
                       : next == u't' ? QChar(u'\t')
                       : next == u'r' ? QChar(u'\r')
                                      : next);
    }
    return out;
}

// Writes a string value: a path with a backslash or a line break stays one value.
QString escapeValue(const QString& value)
{
    QString out;
    for (const QChar c : value) {
        if (c == u'\\')
            out.append(QStringLiteral("\\\\"));
        else if (c == u'\n')
            out.append(QStringLiteral("\\n"));
        else if (c == u'\t')
            out.append(QStringLiteral("\\t"));
        else if (c == u'\r')
            out.append(QStringLiteral("\\r"));
        else
            out.append(c);
    }
    return out;
}

// The keys of the file's "Desktop Entry" group with their raw values (the first of a repeated
// key).
QHash<QString, QString> keysOf(const QByteArray& file)
{
    QHash<QString, QString> keys;
    bool inEntry = false;
    for (const QByteArray& raw : file.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(u'[')) {
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (inEntry && equals > 0 && !line.startsWith(u'#')) {
            const QString key = line.left(equals).trimmed();
            if (!keys.contains(key))
                keys.insert(key, line.mid(equals + 1).trimmed());
        }
    }
    return keys;
}

QByteArray checksumOf(const QByteArray& body)
{
    return QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex();
}

// Whether `file` is an entry this program wrote and nobody changed since.
bool isOurs(const QByteArray& file)
{
    const qsizetype start = file.indexOf("\n" + ChecksumKey);
    if (start >= 0) {
        const qsizetype end = file.indexOf('\n', start + 1);
        if (end < 0)
            return false;
        const QByteArray stated = file.mid(start + 1 + ChecksumKey.size(),
                                           end - start - 1 - ChecksumKey.size());
        QByteArray body = file;
        body.remove(start + 1, end - start);
        return stated == checksumOf(body);
    }
    const QString exec = keysOf(file).value(QStringLiteral("Exec"));
    return !exec.isEmpty()
        && file == QByteArray(LegacyEntry).replace("@EXEC@", exec.toUtf8());
}

// Whether `path` holds an entry that starts a Brivanta present on this machine.
bool isUsableInstalledEntry(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QHash<QString, QString> keys = keysOf(file.readAll());
    if (keys.value(QStringLiteral("Hidden")) == QLatin1String("true"))
        return false;
    const QString program = keys.contains(QStringLiteral("TryExec"))
        ? unescapeValue(keys.value(QStringLiteral("TryExec")))
        : BVDesktopEntry::programOfExec(keys.value(QStringLiteral("Exec")));
    if (program.isEmpty())
        return false;
    if (program.contains(u'/')) {
        const QFileInfo info(program);
        return info.isFile() && info.isExecutable();
    }
    return !QStandardPaths::findExecutable(program).isEmpty();
}

bool writeFile(const QString& path, const QByteArray& contents, QString* error)
{
    QDir().mkpath(QFileInfo(path).path());
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size() && file.commit())
        return true;
    if (error)
        *error = QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
    return false;
}

// Runs `tool` with `arguments` in the background and hands its exit (true for a normal exit with
// status 0) and its standard output to `then`, on `context`'s thread. The process is a child of
// `context` until it ends.
QProcess* runTool(QObject* context, const QString& tool, const QStringList& arguments,
                  std::function<void(bool, const QByteArray&)> then)
{
    auto* process = new QProcess(context);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(process, &QProcess::finished, context,
                     [process, then](int code, QProcess::ExitStatus status) {
                         then(status == QProcess::NormalExit && code == 0,
                              process->readAllStandardOutput());
                         process->deleteLater();
                     });
    QObject::connect(process, &QProcess::errorOccurred, context,
                     [process, then](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart)
                             return;
                         then(false, {});
                         process->deleteLater();
                     });
    process->start(tool, arguments);
    return process;
}

// The longest update-desktop-database may run before it is stopped.
constexpr int RefreshLimitMs = 5000;
// How long quitting waits for a refresh still running before stopping it: the tool takes tens of
// milliseconds, so a quit right after a first start still leaves the cache written, while a tool
// that hangs holds the quit back no longer than this.
constexpr int QuitGraceMs = 500;

// The desktop reads which program handles a link scheme from the folder's cache, not from the
// entries themselves, so a new or removed entry needs the cache rebuilt. Nothing else waits for
// that, so update-desktop-database runs in the background, one run at a time; a folder asked for
// while a run is on is rebuilt again once it ends. Lives on the main thread as a child of the
// application, which ends a run still going when it goes.
class DatabaseRefresh : public QObject {
public:
    static DatabaseRefresh& instance()
    {
        static QPointer<DatabaseRefresh> refresh;
        if (!refresh)
            refresh = new DatabaseRefresh(QCoreApplication::instance());
        return *refresh;
    }

    void request(const QString& folder)
    {
        const QString tool = QStandardPaths::findExecutable(RefreshTool);
        if (tool.isEmpty()) {
            platform::log(QStringLiteral("INFO: update-desktop-database not found; brivanta: "
                                         "links work once the desktop rebuilds its application "
                                         "cache"));
            return;
        }
        tool_ = tool;
        if (!queued_.contains(folder))
            queued_ << folder;
        if (!running_)
            startNext();
    }

    void whenIdle(QObject* context, std::function<void()> then)
    {
        if (running_)
            waiting_.emplace_back(context, std::move(then));
        else
            then();
    }

private:
    explicit DatabaseRefresh(QObject* parent) : QObject(parent) {}

    ~DatabaseRefresh() override
    {
        queued_.clear();
        waiting_.clear();
        // A run not done by then is killed as its process goes with this object.
        if (running_)
            running_->waitForFinished(QuitGraceMs);
    }

    void startNext()
    {
        if (queued_.isEmpty()) {
            for (auto& [context, then] : std::exchange(waiting_, {}))
                if (context)
                    then();
            return;
        }
        QProcess* process = runTool(
            this, tool_, {QStringLiteral("-q"), queued_.takeFirst()},
            [this](bool ok, const QByteArray&) {
                if (!ok)
                    platform::log(QStringLiteral("WARNING: update-desktop-database failed or was "
                                                 "stopped; brivanta: links work once the desktop "
                                                 "rebuilds its application cache"));
                running_ = nullptr;
                startNext();
            });
        // A start that failed at once (the tool went since it was looked up) has been handled.
        if (process->state() == QProcess::NotRunning)
            return;
        running_ = process;
        auto* limit = new QTimer(process);
        limit->setSingleShot(true);
        connect(limit, &QTimer::timeout, process, &QProcess::kill);
        limit->start(RefreshLimitMs);
    }

    QString tool_; // as found by the latest request
    QPointer<QProcess> running_;
    QStringList queued_;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> waiting_;
};

// Asks xdg-mime for the handler of "brivanta:" links and names Brivanta when there is none.
void claimWhenRefreshed(QObject* context, const std::function<void(bool)>& done)
{
    const auto finish = [done](bool claimed) {
        if (done)
            done(claimed);
    };
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (tool.isEmpty()) {
        finish(false);
        return;
    }
    runTool(context, tool, {QStringLiteral("query"), QStringLiteral("default"), LinkType},
            [context, tool, finish](bool ok, const QByteArray& handler) {
                // A failed query tells nothing: better no change than replacing a choice.
                if (!ok || !handler.trimmed().isEmpty()) {
                    finish(false);
                    return;
                }
                runTool(context, tool, {QStringLiteral("default"), EntryFile, LinkType},
                        [finish](bool set, const QByteArray&) {
                            if (set)
                                platform::log(QStringLiteral("INFO: Brivanta now opens brivanta: "
                                                             "links (no other program did)"));
                            else
                                platform::log(QStringLiteral("WARNING: Could not make Brivanta "
                                                             "the handler of brivanta: links"));
                            finish(set);
                        });
            });
}

} // namespace

void BVDesktopEntry::whenRefreshed(QObject* context, std::function<void()> then)
{
    DatabaseRefresh::instance().whenIdle(context, std::move(then));
}

void BVDesktopEntry::claimLinkScheme(QObject* context, std::function<void(bool)> done)
{
    // After the refresh, so the query sees the cache with the entry just written.
    whenRefreshed(context, [context, done] { claimWhenRefreshed(context, done); });
}

BVDesktopEntry::Folders BVDesktopEntry::Folders::standard()
{
    Folders folders;
    folders.user = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString user = QDir::cleanPath(folders.user);
    for (const QString& folder :
         QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        if (QDir::cleanPath(folder) != user)
            folders.system << folder;
    return folders;
}

QString BVDesktopEntry::execArgument(const QString& binary)
{
    QString argument = binary;
    if (std::any_of(binary.begin(), binary.end(), [](QChar c) { return Reserved.contains(c); })) {
        argument.clear();
        for (const QChar c : binary) {
            if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
                argument.append(u'\\');
            argument.append(c);
        }
        argument = u'"' + argument + u'"';
    }
    // A literal "%" would start a field code.
    argument.replace(u'%', QStringLiteral("%%"));
    // The string-value level of the file escapes every backslash once more.
    return argument.replace(u'\\', QStringLiteral("\\\\"));
}

QString BVDesktopEntry::programOfExec(const QString& value)
{
    const QString unescaped = unescapeValue(value);
    QString program;
    qsizetype index = 0;
    if (unescaped.startsWith(u'"')) {
        for (index = 1; index < unescaped.size(); ++index) {
            const QChar c = unescaped.at(index);
            if (c == u'"')
                break;
            if (c == u'\\' && index + 1 < unescaped.size())
                program.append(unescaped.at(++index));
            else
                program.append(c);
        }
        if (index >= unescaped.size())
            return {};
    } else {
        program = unescaped.section(u' ', 0, 0);
    }
    return program.replace(QStringLiteral("%%"), QStringLiteral("%"));
}

QByteArray BVDesktopEntry::entryFor(const QString& binary)
{
    QFile source(QStringLiteral(":/brivanta/desktop/brivanta.desktop.in"));
    if (!source.open(QIODevice::ReadOnly))
        return {};
    QByteArray body = source.readAll()
                          .replace("@BRIVANTA_EXEC@", execArgument(binary).toUtf8())
                          .replace("@BRIVANTA_TRYEXEC@", escapeValue(binary).toUtf8());
    if (!body.startsWith(Group))
        return {};
    // The checksum covers every other byte, so any edit makes the entry the user's.
    body.insert(Group.size(), ChecksumKey + checksumOf(body) + '\n');
    return body;
}

BVDesktopEntry::Outcome
BVDesktopEntry::install(const QString& binary, QString* error, const Folders& folders)
{
    const QDir user(folders.user);
    const QString entryPath = user.filePath(EntryName);
    QFile existing(entryPath);
    const bool exists = existing.exists();
    QByteArray current;
    if (exists) {
        if (!existing.open(QIODevice::ReadOnly) || !isOurs(current = existing.readAll()))
            return Outcome::LeftAlone;
        existing.close();
    }

    const bool installed
        = std::any_of(folders.system.begin(), folders.system.end(), [](const QString& folder) {
              return isUsableInstalledEntry(QDir(folder).filePath(EntryName));
          });
    if (installed) {
        if (!exists)
            return Outcome::Installed;
        // Ours would shadow the installed entry, and name a binary that may go with its folder.
        if (!QFile::remove(entryPath)) {
            if (error)
                *error = QStringLiteral("Cannot remove %1").arg(entryPath);
            return Outcome::Failed;
        }
        DatabaseRefresh::instance().request(QFileInfo(entryPath).path());
        return Outcome::Installed;
    }

    const QByteArray wanted = entryFor(binary);
    if (wanted.isEmpty()) {
        if (error)
            *error = QStringLiteral("The desktop entry is missing from the program.");
        return Outcome::Failed;
    }
    const bool written = current != wanted;
    if (written) {
        if (!writeFile(entryPath, wanted, error))
            return Outcome::Failed;
        DatabaseRefresh::instance().request(QFileInfo(entryPath).path());
    }
    const QString iconPath = user.filePath(IconName);
    if (!QFileInfo::exists(iconPath)) {
        QFile icon(QStringLiteral(":/brivanta/desktop/brivanta.svg"));
        if (!icon.open(QIODevice::ReadOnly) || !writeFile(iconPath, icon.readAll(), error))
            return Outcome::Failed;
    }
    return written ? Outcome::Written : Outcome::Current;
}
