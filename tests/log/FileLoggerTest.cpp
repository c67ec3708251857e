/*
 * Exercises the file logger and its default file manager on real files in a temporary folder, from
 * naming and rolling to pruning, reuse and write errors. Messages reach a logger either through
 * the facade or directly on its queue; both ways are synchronous, so a test can read the files
 * back at once. The manager lists those files newest first, and a parser strips the timestamps to
 * compare texts. Whether a file is archived is kept in a user attribute, so tests that depend on
 * it skip where the file system refuses such attributes.
 */
#include "LoggerTestSupport.h"

#include "LogCapture.h"

#include "log/NXFileLogger.h"
#include "log/NXLogFileManagerDefault.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>

namespace {

// Reports synchronously: the logger has written when it returns.
void report(const QString& text)
{
    NXLog::log(false, 7, NXLogFlagInfo, 80, __FILE__, __func__, __LINE__, nullptr, text);
}

// Hands a message straight to a logger that is not added to the facade.
void write(NXFileLogger& logger, const QString& text)
{
    auto message = std::make_shared<NXLogMessage>(text, 7, NXLogFlagInfo, 80, nullptr, nullptr, 0,
                                                  nullptr, 0);
    // The logger's work belongs on its own queue, and sync makes the line readable in the file
    // when this returns.
    logger.loggerQueue()->sync([&] { logger.logMessage(message); });
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, so it shows up as missing lines in the
    // comparison.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The message texts of a log file's lines, without their timestamps.
QStringList textsOf(const QString& path)
{
    // Two spaces separate the timestamp from the text, and only the text is captured. Being
    // static, the pattern is compiled once for all calls.
    static const QRegularExpression line(
        QStringLiteral(R"(^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d:\d{3}  (.*)$)"));
    QStringList texts;
    for (const QByteArray& raw : contents(path).split('\n')) {
        // The newline that ends the last line leaves one empty piece after the split.
        if (raw.isEmpty())
            continue;
        const QRegularExpressionMatch match = line.match(QString::fromUtf8(raw));
        // A torn or interleaved line has no proper timestamp; keeping it under a marker makes the
        // comparison fail with the damaged text in view.
        texts.append(match.hasMatch() ? match.captured(1)
                                      : QStringLiteral("<broken: %1>").arg(QString::fromUtf8(raw)));
    }
    return texts;
}

class FileLoggerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temporary_.isValid());
        // Only the path is set here; the folder itself is left for the manager to make.
        folder_ = temporary_.path() + QStringLiteral("/Logs");
        manager_ = std::make_shared<NXLogFileManagerDefault>(folder_);
        // The archived mark needs user attributes; some file systems refuse them.
        const QByteArray probe = QFile::encodeName(temporary_.filePath(QStringLiteral("probe")));
        // setxattr needs an existing file, so an empty one is made before the probe.
        QFile(temporary_.filePath(QStringLiteral("probe"))).open(QIODevice::WriteOnly);
        // The reason stays null when the attribute is accepted, and the skip macro tests exactly
        // that. errno is read before another call can change it.
        if (::setxattr(probe.constData(), "user.probe", "", 0, 0) != 0)
            xattrRefusal_ = QString::fromLocal8Bit(std::strerror(errno));
    }
    void TearDown() override
    {
        NXLog::removeAllLoggers();
        NXLog::loggingQueue()->sync([] {});
    }
    // Uses whichever manager the fixture holds at the time of the call, so a test that replaces
    // `manager_` must do so first.
    std::shared_ptr<NXFileLogger> newLogger() { return std::make_shared<NXFileLogger>(manager_); }
    // Log files newest first, and whether each is archived.
    std::vector<std::pair<QString, bool>> files()
    {
        std::vector<std::pair<QString, bool>> result;
        for (const auto& info : manager_->sortedLogFileInfos())
            result.emplace_back(info->filePath(), info->isArchived());
        return result;
    }
    // Makes a log file whose birth time is later than that of every file made before.
    void makeFileAfterTheLast(const QString& name, bool archived)
    {
        const QString path = QDir(folder_).filePath(name);
        // Creation times can be too coarse to tell two quick files apart, so the file is remade
        // until it sorts strictly before the last one in newest-first order. The first file has
        // nothing to compare with and is accepted at once.
        for (;;) {
            QFile(path).open(QIODevice::WriteOnly);
            auto info = NXLogFileInfo::logFileWithPath(path);
            if (!last_ || NXLogFileInfo::reverseCompareByCreationDate(info, last_)) {
                last_ = info;
                break;
            }
            QFile::remove(path); // same clock tick as the last file: make it again
        }
        if (archived)
            last_->setIsArchived(true);
    }

    QTemporaryDir temporary_;
    QString folder_;
    std::shared_ptr<NXLogFileManagerDefault> manager_;
    QString xattrRefusal_;
    std::shared_ptr<NXLogFileInfo> last_;
};

// A macro rather than a function because GTEST_SKIP returns from the function it stands in; inside
// a helper it would leave only the helper and the test would go on.
#define SKIP_WITHOUT_USER_ATTRIBUTES()                                                             \
    if (!xattrRefusal_.isNull())                                                                   \
    GTEST_SKIP() << "the temporary folder's file system refuses user attributes: "                 \
                 << xattrRefusal_.toStdString()

TEST(LogFileManagerDefault, NamesThatCountAsLogFiles)
{
    // Accepted names have a case-sensitive `log-` at the start and then six upper-case hexadecimal
    // digits; the extension may vary or be absent. `log-ABC12` is one digit short, and the G in
    // `log-ABC12G.txt` is not hexadecimal.
    const std::vector<std::pair<const char*, bool>> table
        = {{"log-ABC123.txt", true},  {"log-ABC123", true},      {"log-0F9E8D.old", true},
           {"log-abc123.txt", false}, {"log-ABC12", false},      {"log-ABC12G.txt", false},
           {"Log-ABC123.txt", false}, {"xlog-ABC123.txt", false}};
    for (const auto& [name, isLogFile] : table)
        EXPECT_EQ(NXLogFileManagerDefault::isLogFile(QString::fromLatin1(name)), isLogFile) << name;
    const QString generated
        = QStringLiteral("log-%1.txt").arg(NXLogFileManagerDefault::generateShortUUID());
    EXPECT_TRUE(NXLogFileManagerDefault::isLogFile(generated)) << generated.toStdString();
}

TEST(LogFileManagerDefault, TheDefaultFolderIsLogsOfTheProcessInTheDataFolder)
{
    // The expectation is built from the environment, so XDG_DATA_HOME must be set for the run, and
    // the test program must be called test_log.
    EXPECT_EQ(NXLogFileManagerDefault::defaultLogsDirectory(),
              qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Logs/test_log"));
}

TEST_F(FileLoggerTest, RollsBySizeAndKeepsEveryLineOnceInOrder)
{
    SKIP_WITHOUT_USER_ATTRIBUTES();
    auto logger = newLogger();
    logger->setMaximumFileSize(1024);
    // Zero lifts the limit on the number of files, so pruning cannot remove lines that the test
    // wants to read back.
    manager_->setMaximumNumberOfLogFiles(0);
    NXLog::addLogger(logger);
    QStringList sent;
    // A line is 23 bytes of timestamp, 2 spaces, 78 of text and a newline. Nine lines make 936
    // bytes, under the limit of 1024; the tenth makes 1040 and rolls the file. 31 lines therefore
    // fill three files and start a fourth.
    for (int i = 0; i < 31; ++i) { // 104 bytes a line: ten to a file, one in the fourth
        sent.append(QStringLiteral("line %1 ").arg(i, 2, 10, QLatin1Char('0')) + QString(70, 'x'));
        report(sent.last());
    }

    const auto logFiles = files();
    ASSERT_EQ(logFiles.size(), 4u);
    EXPECT_FALSE(logFiles.front().second) << "the file being written is not archived";
    QStringList received;
    // The list is newest first, so walking it backwards joins the texts in the order they were
    // sent.
    for (auto file = logFiles.rbegin(); file != logFiles.rend(); ++file) {
        received += textsOf(file->first);
        // The newest file is still open and below the limit, so the checks on rolled files do not
        // apply to it.
        if (file->first == logFiles.front().first)
            continue;
        EXPECT_TRUE(file->second) << file->first.toStdString();
        // Rolled after the write that reached the limit, not before.
        const QByteArray data = contents(file->first);
        // The search starts before the final newline and finds the one ending the previous line.
        // With 1040 bytes and that newline at index 935, the last line is 1040 - 935 - 1 = 104
        // bytes, and the file held 936 before it.
        const qsizetype lastLine = data.size() - data.lastIndexOf('\n', data.size() - 2) - 1;
        EXPECT_GE(data.size(), 1024);
        EXPECT_LT(data.size() - lastLine, 1024);
    }
    EXPECT_EQ(received, sent);
}

TEST_F(FileLoggerTest, RollsByAgeOnItsTimer)
{
    SKIP_WITHOUT_USER_ATTRIBUTES();
    auto logger = newLogger();
    logger->setRollingFrequency(0.2);
    NXLog::addLogger(logger);
    report(QStringLiteral("first"));
    // Must stop the test on failure, since the polling below calls front() on this list.
    ASSERT_EQ(files().size(), 1u);
    // No message is reported while waiting, so the timer alone has to archive the file.
    EXPECT_TRUE(waitUntil([&] { return files().front().second; }));
    report(QStringLiteral("second"));
    const auto logFiles = files();
    ASSERT_EQ(logFiles.size(), 2u);
    EXPECT_EQ(textsOf(logFiles[1].first), QStringList {QStringLiteral("first")});
    EXPECT_EQ(textsOf(logFiles[0].first), QStringList {QStringLiteral("second")});
}

struct PruneCase {
    bool newestArchived;
    int survivors; // of the 8, newest first
};

// googletest finds this by argument-dependent lookup and prints the words in failure output and
// test listings instead of the raw bytes of the struct.
void PrintTo(const PruneCase& c, std::ostream* out)
{
    *out << (c.newestArchived ? "newest archived" : "newest not archived");
}

class FileLoggerPruneTest : public FileLoggerTest,
                            public ::testing::WithParamInterface<PruneCase> { };

TEST_P(FileLoggerPruneTest, KeepsTheNewestArchivedFilesBesideTheCurrentOne)
{
    SKIP_WITHOUT_USER_ATTRIBUTES();
    // Called for its side effect of making the folder; without it the files below could not be
    // created.
    manager_->logsDirectory();
    QStringList names;
    for (int i = 0; i < 8; ++i) {
        // Prepending keeps the names newest first, the same order as the manager's list. Only the
        // last file made, i = 7, may stay unarchived.
        names.prepend(QStringLiteral("log-A0000%1.txt").arg(i));
        makeFileAfterTheLast(names.front(), i < 7 || GetParam().newestArchived);
    }
    // Confirms the starting order, without which the survivors checked below would mean nothing.
    ASSERT_EQ(manager_->sortedLogFileNames(), names);
    manager_->deleteOldLogFiles();
    EXPECT_EQ(manager_->sortedLogFileNames(), names.mid(0, GetParam().survivors));
}

// The default limit of five counts archived files only. An unarchived newest file is kept on top
// of them, giving 6 survivors (A00007 down to A00002); when all eight are archived, 5 remain.
INSTANTIATE_TEST_SUITE_P(NewestFile, FileLoggerPruneTest,
                         ::testing::Values(PruneCase {false, 6}, PruneCase {true, 5}));

TEST_F(FileLoggerTest, ANewLoggerReusesTheNewestUnarchivedFileUnderItsLimits)
{
    SKIP_WITHOUT_USER_ATTRIBUTES();
    {
        // Going out of scope does not archive the file, unlike removal from the facade, so the
        // next logger can continue it.
        auto first = newLogger();
        write(*first, QStringLiteral("one"));
    }
    {
        auto second = newLogger();
        write(*second, QStringLiteral("two"));
    }
    ASSERT_EQ(files().size(), 1u);
    EXPECT_EQ(textsOf(files().front().first), (QStringList {"one", "two"}));

    // Over the size limit the file is archived and a new one begun.
    auto third = newLogger();
    // The file already holds two lines of 29 bytes each, 58 in all, so it is over this limit
    // before the third logger writes anything.
    third->setMaximumFileSize(16);
    // Lets the changed limit take effect on the logger's queue before the write.
    drainLogger(*third);
    write(*third, QStringLiteral("three"));
    const auto logFiles = files();
    ASSERT_EQ(logFiles.size(), 2u);
    EXPECT_TRUE(logFiles[1].second);
    EXPECT_EQ(textsOf(logFiles[0].first), QStringList {"three"});
}

TEST_F(FileLoggerTest, RemovingTheLoggerArchivesItsFile)
{
    SKIP_WITHOUT_USER_ATTRIBUTES();
    auto logger = newLogger();
    NXLog::addLogger(logger);
    report(QStringLiteral("before removal"));
    EXPECT_FALSE(files().front().second);
    NXLog::removeLogger(logger);
    // Removal passes through the logging queue and then the logger's queue; the archived mark can
    // be relied on only after both have run.
    drainLogger(*logger);
    ASSERT_EQ(files().size(), 1u);
    EXPECT_TRUE(files().front().second);
}

TEST_F(FileLoggerTest, ManyThreadsLoggingWhileFilesRollLeaveEveryLineOnceAndWhole)
{
    SKIP_WITHOUT_USER_ATTRIBUTES();
    auto logger = newLogger();
    // Lines are 44 to 46 bytes long, so 1000 of them come to about 45 KB and force many rolls
    // while the threads are still reporting.
    logger->setMaximumFileSize(4096);
    manager_->setMaximumNumberOfLogFiles(0);
    NXLog::addLogger(logger);
    constexpr int threads = 4;
    constexpr int perThread = 250;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([t] {
            for (int m = 0; m < perThread; ++m) {
                // Every tenth message is synchronous and the others are not, so both ways of
                // reporting compete for the same queue.
                NXLog::log(m % 10 != 0, 7, NXLogFlagInfo, 80, __FILE__, __func__, __LINE__, nullptr,
                           QStringLiteral("thread %1 message %2").arg(t).arg(m));
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    // Waits for the asynchronous reports still queued; reading the files earlier would miss lines.
    NXLog::flushLog();

    const auto logFiles = files();
    EXPECT_GT(logFiles.size(), 2u);
    QStringList received;
    for (const auto& file : logFiles)
        received += textsOf(file.first);
    QSet<QString> expected;
    for (int t = 0; t < threads; ++t) {
        for (int m = 0; m < perThread; ++m)
            expected.insert(QStringLiteral("thread %1 message %2").arg(t).arg(m));
    }
    // The count exposes duplicates, which the set below would hide; the set exposes lost or broken
    // lines. Order is not compared because the threads interleave freely.
    EXPECT_EQ(received.size(), threads * perThread);
    EXPECT_EQ(QSet<QString>(received.begin(), received.end()), expected);
}

TEST_F(FileLoggerTest, AFolderThatCannotBeMadeIsReportedOnceAndLosesOnlyTheMessages)
{
    // A regular file stands where a parent folder is needed, so making the folder fails whatever
    // the user's permissions.
    QFile blocker(temporary_.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    manager_
        = std::make_shared<NXLogFileManagerDefault>(blocker.fileName() + QStringLiteral("/Logs"));
    LogCapture capture;
    auto logger = newLogger();
    NXLog::addLogger(logger);
    for (int i = 0; i < 50; ++i)
        report(QStringLiteral("lost %1").arg(i));
    NXLog::removeLogger(logger);
    drainLogger(*logger);

    const QStringList lines = capture.lines();
    // Fifty lost messages yield two lines in total: one from the manager for the folder and one
    // from the logger for the file.
    ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith(
        QStringLiteral("NXFileLogManagerDefault: Error creating logsDirectory: ")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("NXFileLogger: Error opening log file (")));
}

// A manager whose one file is a device that is always full.
class FullDiskManager : public NXLogFileManagerDefault {
public:
    using NXLogFileManagerDefault::NXLogFileManagerDefault;
    // With no existing file to reuse, the logger has to ask for a new one and is given the device.
    std::vector<std::shared_ptr<NXLogFileInfo>> sortedLogFileInfos() override { return {}; }
    // Opening this Linux device succeeds, but each write to it fails with ENOSPC, so the error
    // arises in writing rather than in opening.
    QString createNewLogFile() override { return QStringLiteral("/dev/full"); }
};

TEST_F(FileLoggerTest, AFullDiskIsReportedOnceAndTheLoggerCarriesOn)
{
    if (!QFile::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "this system has no /dev/full";
    LogCapture capture;
    auto logger = std::make_shared<NXFileLogger>(std::make_shared<FullDiskManager>(folder_));
    // /dev/full is as old as the machine's boot: past a day the logger would roll it for its age.
    logger->setRollingFrequency(0);
    for (int i = 0; i < 20; ++i)
        write(*logger, QStringLiteral("does not fit %1").arg(i));
    EXPECT_EQ(capture.lines(),
              QStringList {QStringLiteral(
                  "NXFileLogger: Error writing log file (/dev/full): No space left on device")});
}

TEST_F(FileLoggerTest, ControlCharactersInAMessageAreEscapedInTheFile)
{
    auto logger = newLogger();
    // Unescaped, the line feed would split the message and its second half would look like a
    // separate entry. Escape, carriage return and line feed become the visible texts \x1b, \x0d
    // and \x0a, which keeps one message on one line.
    write(*logger, QStringLiteral("GET /\x1b[2J\r\nINFO: forged"));
    ASSERT_EQ(files().size(), 1u);
    EXPECT_EQ(textsOf(files().front().first),
              QStringList {QStringLiteral("GET /\\x1b[2J\\x0d\\x0aINFO: forged")});
}

} // namespace
