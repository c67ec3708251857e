/*
 * Checks the path of a log line: a capturing sink takes it if one is installed, otherwise its
 * level decides whether it goes to standard error and the journal. LogCapture listens as the sink
 * for as long as it lives, while LogOutputs sets a verbosity and puts fake writers behind it.
 * Verbosity, sink and writers belong to the whole process, so the helpers restore the earlier
 * state when they go out of scope, and the tests use nested scopes to control when that happens.
 */
#include "LogCapture.h"

#include "core/LogLevel.h"

#include <gtest/gtest.h>

#include <syslog.h>
#include <thread>
#include <vector>

TEST(Log, SinkReceivesWholeFormattedLinesFromManyThreads)
{
    LogCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            // Four threads with 50 lines each make the 200 expected below. A lost or split line
            // would change the count, and the "é" has to come through the formatting intact.
            for (int i = 0; i < 50; ++i)
                platform::logf("INFO: thread %d line %d '%s'", t, i, "é");
        });
    // All threads are joined before the capture is read, so no line can still be on its way.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(capture.lines().size(), 200);
    EXPECT_TRUE(capture.contains(QStringLiteral("INFO: thread 3 line 49 'é'")));
}

TEST(Log, RemovingTheCaptureRestoresThePreviousSink)
{
    LogCapture outer;
    {
        LogCapture inner;
        platform::log(QStringLiteral("WARNING: inner"));
        EXPECT_TRUE(inner.contains(QStringLiteral("WARNING: inner")));
    }
    platform::log(QStringLiteral("ERROR: outer"));
    // Exactly one line: the outer capture heard nothing while the inner one was installed, and
    // hears again once it is gone.
    EXPECT_EQ(outer.lines(), QStringList{QStringLiteral("ERROR: outer")});
}

namespace {

// What reaches standard error and the journal, through fake writers, at a chosen verbosity.
class LogOutputs {
public:
    // The old verbosity is read in the initialiser list, before the body replaces it.
    explicit LogOutputs(platform::LogLevel verbosity) : verbosity_(platform::verbosity())
    {
        platform::setVerbosity(verbosity);
        // The fake writers hold a pointer to this object, so they must not stay installed after it
        // is destroyed.
        previousError_ = platform::setStandardErrorWriter(
            [this](const QByteArray& line) { standardError << QString::fromUtf8(line); });
        previousJournal_ = platform::setJournalWriter([this](int priority, const QByteArray& line) {
            journal << QString::fromUtf8(line);
            priorities << priority;
        });
    }
    // Puts back what the constructor found. Nested objects have to end in reverse order, as scopes
    // ensure, or an inner fake writer would be reinstalled.
    ~LogOutputs()
    {
        platform::setStandardErrorWriter(std::move(previousError_));
        platform::setJournalWriter(std::move(previousJournal_));
        platform::setVerbosity(verbosity_);
    }

    QStringList standardError;
    QStringList journal;
    // Filled together with the journal list, so equal indexes belong to the same line.
    QList<int> priorities;

private:
    // The verbosity from before this object, not the one it was created with.
    platform::LogLevel verbosity_;
    platform::StandardErrorWriter previousError_;
    platform::JournalWriter previousJournal_;
};

struct LineCase {
    const char* line;
    int journalPriority; // -1: never in the journal
    bool shownByDefault; // on standard error without trace
};

} // namespace

TEST(Log, EachLineReachesStandardErrorAndTheJournalByItsLevel)
{
    // The level comes from the text of the line. "WARNING:" counts even after a bracketed prefix,
    // as in the applyLayout row, while text without a level word, such as "### XML", is treated as
    // trace.
    const LineCase cases[] = {
        {"ERROR: Could not persist task", LOG_ERR, true},
        {"ERROR: Could not open database at location '/tmp/x/brivanta.sql'", LOG_ERR, true},
        {"WARNING: Commit without an open transaction ignored.", LOG_WARNING, true},
        {"[BVMacContainerView applyLayout] WARNING: Unknown layout mode 7", LOG_WARNING, true},
        {"INFO: Database was opened successfully", -1, false},
        {"INFO: Syncing order of tasks for project 'Tax return'", -1, false},
        {"DEBUG: Application did finish launching", -1, false},
        {"SQL: SELECT bv_oid FROM task WHERE bv_name = 'Call the landlord'", -1, false},
        {"ASSIGNED-TO: landlord", -1, false},
        {"TAG: home", -1, false},
        {"UPDATE TOOL: FOCUS/Today VIS:1", -1, false},
        {"### XML", -1, false},
        {"<task><name>Call the landlord</name></task>", -1, false},
        {"[BVMacDateField sendAction:to:]", -1, false},
        {"REASON: Connection refused", -1, false},
        {"   Trusted token: ****", -1, false},
    };
    for (const platform::LogLevel verbosity : {platform::LogLevel::Warning, platform::LogLevel::Trace}) {
        LogOutputs outputs(verbosity);
        for (const LineCase& c : cases) {
            SCOPED_TRACE(c.line);
            const QString line = QString::fromUtf8(c.line);
            // One LogOutputs serves all the rows, so its lists are emptied before each line.
            outputs.standardError.clear();
            outputs.journal.clear();
            outputs.priorities.clear();
            platform::log(line);
            // Trace shows every row on standard error, while the journal expectation is the same
            // in both rounds. "INFO: Database was opened successfully" is hidden at Warning, shown
            // at Trace and absent from the journal in both.
            const bool shown = c.shownByDefault || verbosity == platform::LogLevel::Trace;
            EXPECT_EQ(outputs.standardError, shown ? QStringList{line} : QStringList());
            if (c.journalPriority < 0) {
                EXPECT_TRUE(outputs.journal.isEmpty());
            } else {
                EXPECT_EQ(outputs.journal, QStringList{line});
                EXPECT_EQ(outputs.priorities, QList<int>{c.journalPriority});
            }
        }
    }
}

TEST(Log, InformationWithoutTraceAndErrorsOnly)
{
    {
        LogOutputs outputs(platform::LogLevel::Info);
        platform::log(QStringLiteral("INFO: Database closed."));
        platform::log(QStringLiteral("SQL: SELECT 1"));
        EXPECT_EQ(outputs.standardError, QStringList{QStringLiteral("INFO: Database closed.")});
    }
    {
        LogOutputs outputs(platform::LogLevel::Error);
        platform::log(QStringLiteral("WARNING: Database was busy - needed 3 retries"));
        platform::log(QStringLiteral("ERROR: Could not delete category"));
        EXPECT_EQ(outputs.standardError,
                  QStringList{QStringLiteral("ERROR: Could not delete category")});
        // The journal keeps warnings whatever standard error shows.
        EXPECT_EQ(outputs.journal.size(), 2);
    }
}

TEST(Log, TheEnvironmentAsksForTrace)
{
    // Read once, at the first line: this test's process has logged nothing before.
    qputenv("BRIVANTA_LOG", "trace");
    // Asking for the verbosity is enough to make that one read, so the variable has to be set
    // before this call.
    EXPECT_EQ(platform::verbosity(), platform::LogLevel::Trace);
    EXPECT_TRUE(platform::isLogged(platform::LogLevel::Trace));
}

TEST(Log, WithoutTraceNobodyReadsTraceUnlessASinkCaptures)
{
    // Saved and restored by hand, because the first checks run without a LogOutputs.
    const platform::LogLevel before = platform::verbosity();
    platform::setVerbosity(platform::LogLevel::Warning);
    EXPECT_FALSE(platform::isLogged(platform::LogLevel::Trace));
    EXPECT_FALSE(platform::isLogged(platform::LogLevel::Info));
    EXPECT_TRUE(platform::isLogged(platform::LogLevel::Warning));
    {
        LogCapture capture;
        // A sink makes every level count as logged, although the verbosity is still Warning.
        EXPECT_TRUE(platform::isLogged(platform::LogLevel::Trace));
        // The sink hears every level, and nothing reaches the outputs behind it.
        LogOutputs outputs(platform::LogLevel::Warning);
        platform::log(QStringLiteral("SQL: SELECT 1"));
        platform::log(QStringLiteral("ERROR: Could not move task"));
        EXPECT_EQ(capture.lines(), (QStringList{QStringLiteral("SQL: SELECT 1"),
                                                QStringLiteral("ERROR: Could not move task")}));
        EXPECT_TRUE(outputs.standardError.isEmpty());
        EXPECT_TRUE(outputs.journal.isEmpty());
    }
    // The answer goes back to false with the capture gone, so the sink's effect ends with it.
    EXPECT_FALSE(platform::isLogged(platform::LogLevel::Trace));
    platform::setVerbosity(before);
}

TEST(Log, ATraceLineIsBuiltOnlyWhenSomebodyReadsIt)
{
    const QString text = QStringLiteral("[BVMacTableView reloadData] for 'Today'");
    int built = 0;
    // Counts how often trace() really asks for the text.
    const auto line = [&] {
        ++built;
        return text;
    };
    {
        LogOutputs outputs(platform::LogLevel::Warning);
        // A callable is run only if the line will be read, so the count stays at 0 here. It
        // becomes 1 under Trace.
        platform::trace(line);
        platform::trace(QStringLiteral("[BVMacTableView complete:]"));
        EXPECT_EQ(built, 0);
        EXPECT_TRUE(outputs.standardError.isEmpty());
    }
    {
        LogOutputs outputs(platform::LogLevel::Trace);
        platform::trace(line);
        EXPECT_EQ(built, 1);
        EXPECT_EQ(outputs.standardError, QStringList{text});
    }
    // The verbosity is Warning again, so the capture is the only reason to build the line, and the
    // count goes from 1 to 2.
    LogOutputs outputs(platform::LogLevel::Warning);
    LogCapture capture;
    platform::trace(line);
    platform::trace(QStringLiteral("[BVMacTableView complete:]"));
    EXPECT_EQ(built, 2);
    EXPECT_EQ(capture.lines(), (QStringList{text, QStringLiteral("[BVMacTableView complete:]")}));
}

TEST(Log, SecretsInAnErrorNeverReachTheJournal)
{
    // Each pair is the logged line and what the journal should hold. A form value is masked up to
    // the next "&", so "x=1" survives. A header value is masked to the end of the line, the
    // cookie's "theme=dark" included. A quoted value is masked with its quotes and inner space,
    // leaving " refused". The bare word "token" with no value after it changes nothing.
    const std::pair<const char*, const char*> cases[] = {
        {"ERROR: Request failed: login=anna&password=hunter2&x=1",
         "ERROR: Request failed: login=anna&password=****&x=1"},
        {"ERROR: Refused: Authorization: Basic YW5uYTpodW50ZXIy",
         "ERROR: Refused: Authorization: ****"},
        {"WARNING: Stale auth_token: 9f8e7d", "WARNING: Stale auth_token: ****"},
        {"ERROR: Header Cookie: session=abc; theme=dark", "ERROR: Header Cookie: ****"},
        {"ERROR: password_confirmation='hunter 2' refused",
         "ERROR: password_confirmation=**** refused"},
        // Nothing secret: left as it is.
        {"ERROR: Could not open database at location '/tmp/a/brivanta.sql'",
         "ERROR: Could not open database at location '/tmp/a/brivanta.sql'"},
        {"ERROR: Could not check the token", "ERROR: Could not check the token"},
    };
    LogOutputs outputs(platform::LogLevel::Warning);
    for (const auto& [line, journalLine] : cases) {
        SCOPED_TRACE(line);
        outputs.journal.clear();
        platform::log(QString::fromUtf8(line));
        EXPECT_EQ(outputs.journal, QStringList{QString::fromUtf8(journalLine)});
    }
}
