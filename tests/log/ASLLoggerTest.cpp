/*
 * Checks the text and the syslog priority that the ASL logger produces, by replacing its writer
 * with one that collects lines in memory. Messages go in through NXLog::log and reach the shared
 * logger that SetUp adds. The tests read the collected lines right after logging, so they depend
 * on those calls having written before they return.
 */
#include "LoggerTestSupport.h"

#include "log/NXASLLogger.h"

#include <gtest/gtest.h>

#include <mutex>
#include <syslog.h>
#include <vector>

namespace {

// Answers nothing for messages of context 13, so the logger skips them.
class SkippingFormatter : public NXLogFormatter {
public:
    QString formatLogMessage(const NXLogMessage& message) override
    {
        return message.logContext() == 13 ? QString()
                                          : QStringLiteral("<") + message.logMsg() + '>';
    }
};

class ASLLoggerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The lock is there because the writer may run on the logging queue while the test's
        // thread reads.
        NXASLLogger::setWriterForTesting([this](int priority, const QByteArray& text) {
            std::lock_guard<std::mutex> lock(mutex_);
            written_.emplace_back(priority, text);
        });
        NXLog::addLogger(NXASLLogger::sharedInstance());
    }
    void TearDown() override
    {
        // The order matters: the writer captures this fixture, so it is taken out only after the
        // loggers are removed and the queue has run dry.
        NXLog::removeAllLoggers();
        NXLog::loggingQueue()->sync([] {});
        NXASLLogger::setWriterForTesting(nullptr);
    }
    std::vector<std::pair<int, QByteArray>> written()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return written_;
    }

    std::mutex mutex_;
    std::vector<std::pair<int, QByteArray>> written_;
};

TEST_F(ASLLoggerTest, EachFlagIsWrittenAtItsLevelInTheUserFacility)
{
    // Flags 1, 2 and 4 have levels of their own; 3 and 0 equal none of them and fall to
    // LOG_NOTICE.
    const std::vector<std::pair<int32_t, int>> table
        = {{1, LOG_CRIT}, {2, LOG_ERR}, {4, LOG_WARNING}, {3, LOG_NOTICE}, {0, LOG_NOTICE}};
    for (const auto& [flag, level] : table)
        NXLog::log(false, 7, flag, 80, __FILE__, __func__, __LINE__, nullptr,
                   QStringLiteral("flag %1 ✓").arg(flag));

    const auto lines = written();
    ASSERT_EQ(lines.size(), table.size());
    for (size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(lines[i].first, LOG_USER | table[i].second) << "flag " << table[i].first;
        EXPECT_EQ(lines[i].second, QStringLiteral("flag %1 ✓").arg(table[i].first).toUtf8());
    }
}

TEST_F(ASLLoggerTest, AFormatterAnsweringNothingSuppressesTheMessage)
{
    // The fourth argument of log() is the context: 13 makes the formatter answer a null string,
    // while 80 gets the text wrapped as "<shown>".
    NXASLLogger::sharedInstance()->setLogFormatter(std::make_shared<SkippingFormatter>());
    NXLog::log(false, 7, 1, 13, __FILE__, __func__, __LINE__, nullptr, QStringLiteral("hidden"));
    NXLog::log(false, 7, 1, 80, __FILE__, __func__, __LINE__, nullptr, QStringLiteral("shown"));
    const auto lines = written();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].second, QByteArray("<shown>"));
}

} // namespace
