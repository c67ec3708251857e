// Private files and folders under the common umask 022: made for the owner alone, tightened when
// found wider, and nothing else touched.
#include "core/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// The permission bits of `path`; -1 when it does not exist.
int modeOf(const QString& path)
{
    struct stat status;
    // Masking with 07777 drops the file type bits, so a folder's result compares directly with a
    // value such as 0700.
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 07777)
                                                                       : -1;
}

// Sets the process-wide umask for one scope and puts the old one back at its end, also when a
// failed ASSERT returns early from the test.
class Umask {
public:
    explicit Umask(mode_t mask) : previous_(::umask(mask)) { }
    ~Umask() { ::umask(previous_); }

private:
    mode_t previous_;
};

} // namespace

TEST(PrivateFiles, FoldersAreTheOwnersAlone)
{
    const Umask umask(022);
    QTemporaryDir root;
    // Neither level exists yet, so the call has to make `share` as well as the private folder
    // inside it.
    const QString fresh = root.filePath(QStringLiteral("share/Brivanta"));
    EXPECT_TRUE(platform::makePrivateFolder(fresh));
    EXPECT_EQ(modeOf(fresh), 0700);
    // The parents are the user's ordinary folders.
    EXPECT_EQ(modeOf(root.filePath(QStringLiteral("share"))), 0755);

    const QString wide = root.filePath(QStringLiteral("wide"));
    ASSERT_TRUE(QDir().mkdir(wide));
    // The umask does not apply to chmod, so this gives the group write access that mkdir under 022
    // would have masked out.
    ASSERT_EQ(::chmod(QFile::encodeName(wide).constData(), 0775), 0);
    EXPECT_TRUE(platform::makePrivateFolder(wide));
    EXPECT_EQ(modeOf(wide), 0700);

    const QString file = root.filePath(QStringLiteral("a file"));
    // Created as 0666 less 022, so finding 0644 afterwards shows that the refused call left the
    // file's mode alone.
    QFile(file).open(QIODevice::WriteOnly);
    EXPECT_FALSE(platform::makePrivateFolder(file));
    EXPECT_EQ(modeOf(file), 0644);
}

TEST(PrivateFiles, FilesAreTheOwnersAlone)
{
    const Umask umask(022);
    QTemporaryDir root;
    struct Case {
        const char* name;
        int existingMode; // -1: missing, 0: a folder
        bool create;
        bool answer;
        int mode; // afterwards; -1: missing
    };
    // Group and other bits go while the owner's stay as they were: 0755 becomes 0700, 0660 becomes
    // 0600, and 0400 gains no write bit.
    const Case cases[] = {
        {"missing, made", -1, true, true, 0600},
        {"missing, not made", -1, false, true, -1},
        {"readable by all", 0644, true, true, 0600},
        {"writable by the group", 0660, false, true, 0600},
        {"executable by all, kept executable for the owner", 0755, false, true, 0700},
        {"already private", 0600, true, true, 0600},
        {"read-only for the owner", 0400, true, true, 0400},
        {"a folder is not touched", 0, true, false, 0755},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case name doubles as the file name in the shared folder, so names must be unique and
        // hold no slash.
        const QString path = root.filePath(QLatin1String(c.name));
        if (c.existingMode == 0) {
            ASSERT_TRUE(QDir().mkdir(path));
        } else if (c.existingMode > 0) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("SQLite format 3");
            file.close();
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode_t(c.existingMode)), 0);
        }
        EXPECT_EQ(platform::makePrivateFile(path, c.create), c.answer);
        EXPECT_EQ(modeOf(path), c.mode);
        if (c.existingMode > 0) {
            // Reading the text back shows that tightening neither truncated nor replaced the file.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly) || c.mode == 0);
            EXPECT_EQ(file.readAll(), "SQLite format 3");
        }
    }
}
