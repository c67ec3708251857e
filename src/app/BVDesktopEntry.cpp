#include "BVDesktopEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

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

QString execLineOf(const QByteArray& file)
{
    bool inEntry = false;
    for (const QByteArray& raw : file.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(u'['))
            inEntry = line == QLatin1String("[Desktop Entry]");
        else if (inEntry && line.startsWith(QLatin1String("Exec=")))
            return line.mid(5);
    }
    return {};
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

} // namespace

QString BVDesktopEntry::execValue(const QString& binary)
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
    return argument.replace(u'\\', QStringLiteral("\\\\")) + QStringLiteral(" %u");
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

bool BVDesktopEntry::install(const QString& binary, QString* error, const QString& dataFolder)
{
    const QDir data(dataFolder.isEmpty()
                        ? QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                        : dataFolder);
    const QString entryPath = data.filePath(QStringLiteral("applications/brivanta.desktop"));
    QFile existing(entryPath);
    const bool current = existing.open(QIODevice::ReadOnly)
        && programOfExec(execLineOf(existing.readAll())) == binary;
    if (!current) {
        QFile source(QStringLiteral(":/brivanta/desktop/brivanta.desktop"));
        if (!source.open(QIODevice::ReadOnly)) {
            if (error)
                *error = QStringLiteral("The desktop entry is missing from the program.");
            return false;
        }
        const QByteArray entry = source.readAll().replace("@EXEC@ %u", execValue(binary).toUtf8());
        if (!writeFile(entryPath, entry, error))
            return false;
    }
    const QString iconPath
        = data.filePath(QStringLiteral("icons/hicolor/scalable/apps/brivanta.svg"));
    if (QFileInfo::exists(iconPath))
        return true;
    QFile icon(QStringLiteral(":/brivanta/desktop/brivanta.svg"));
    return icon.open(QIODevice::ReadOnly) && writeFile(iconPath, icon.readAll(), error);
}
