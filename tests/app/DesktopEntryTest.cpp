// The launcher entry and icon: written when missing or stale, left alone when current, and an
// Exec line that starts the very binary whatever its path holds.
#include "app/BVDesktopEntry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& contents)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
}

QString execOf(const QByteArray& entry)
{
    for (const QByteArray& line : entry.split('\n'))
        if (line.startsWith("Exec="))
            return QString::fromUtf8(line.mid(5));
    return {};
}

} // namespace

TEST(DesktopEntry, ExecStartsTheBinaryWhateverItsPathHolds)
{
    for (const QString& binary :
         {QStringLiteral("/usr/bin/brivanta"), QStringLiteral("/home/ann/My Apps/brivanta"),
          QStringLiteral("/tmp/a\"b$c`d\\e/brivanta"), QStringLiteral("/opt/50%/brivanta"),
          QStringLiteral("/home/zoë/bin/brivanta")}) {
        const QString value = BVDesktopEntry::execValue(binary);
        EXPECT_TRUE(value.endsWith(QLatin1String(" %u"))) << qPrintable(value);
        EXPECT_EQ(BVDesktopEntry::programOfExec(value), binary) << qPrintable(value);
    }
    EXPECT_EQ(BVDesktopEntry::programOfExec(QStringLiteral("\"/unterminated %u")), QString());
}

TEST(DesktopEntry, InstallsWhatIsMissingOrStaleAndKeepsWhatIsCurrent)
{
    QTemporaryDir data;
    const QString entry = data.filePath(QStringLiteral("applications/brivanta.desktop"));
    const QString icon = data.filePath(QStringLiteral("icons/hicolor/scalable/apps/brivanta.svg"));
    const QString binary = QStringLiteral("/home/ann/My Apps/brivanta");

    ASSERT_TRUE(BVDesktopEntry::install(binary, nullptr, data.path()));
    const QByteArray written = readFile(entry);
    EXPECT_EQ(BVDesktopEntry::programOfExec(execOf(written)), binary);
    EXPECT_TRUE(written.contains("MimeType=x-scheme-handler/brivanta;"));
    EXPECT_TRUE(readFile(icon).startsWith("<svg"));

    // The user's own edits to a current entry and icon stay.
    writeFile(entry, written + "NoDisplay=true\n");
    writeFile(icon, "<svg>mine</svg>");
    ASSERT_TRUE(BVDesktopEntry::install(binary, nullptr, data.path()));
    EXPECT_TRUE(readFile(entry).endsWith("NoDisplay=true\n"));
    EXPECT_EQ(readFile(icon), "<svg>mine</svg>");

    // An entry that starts another build is replaced.
    ASSERT_TRUE(BVDesktopEntry::install(QStringLiteral("/usr/bin/brivanta"), nullptr, data.path()));
    EXPECT_EQ(BVDesktopEntry::programOfExec(execOf(readFile(entry))),
              QStringLiteral("/usr/bin/brivanta"));
}

TEST(DesktopEntry, AFolderThatCannotBeWrittenIsReported)
{
    QTemporaryDir data;
    // A file where the applications folder should be.
    writeFile(data.filePath(QStringLiteral("applications")), "not a folder");
    QString error;
    EXPECT_FALSE(BVDesktopEntry::install(QStringLiteral("/usr/bin/brivanta"), &error, data.path()));
    EXPECT_TRUE(error.contains(QLatin1String("applications/brivanta.desktop")))
        << qPrintable(error);
}
