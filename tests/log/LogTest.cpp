// The logging facade: delivery through the logging queue, the pending limit, order, formatter
// changes, flushing, and the source file names.
#include "log/NXAbstractLogger.h"
#include "log/NXLog.h"
#include "log/NXLogFormat.h"
#include "log/NXLogReport.h"

#include "core/SerialQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <thread>

namespace {

// Records the texts it is given (formatted when it has a formatter); can be held on a latch.
class TestLogger : public NXAbstractLogger {
public:
    TestLogger()
        : NXAbstractLogger(QStringLiteral("test.logger"))
    {
    }
    void logMessage(const std::shared_ptr<NXLogMessage>& message) override
    {
        {
            std::unique_lock<std::mutex> lock(mutex);
            // Waiting here occupies the logger's queue, so later messages pile up behind this one.
            // The predicate keeps a spurious wake-up from letting it through.
            released.wait(lock, [this] { return !held; });
        }
        // Formatting happens outside the lock, so a slow formatter does not block a test that is
        // taking a snapshot.
        QString text = formatter_ ? formatter_->formatLogMessage(*message) : message->logMsg();
        std::lock_guard<std::mutex> lock(mutex);
        // A null text is a message dropped by the formatter. It is not recorded but still counts
        // as received, so waiting by count also works with filters.
        if (!text.isNull())
            texts.append(text);
        ++received;
        changed.notify_all();
    }
    void flush() override
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++flushes;
    }
    void hold()
    {
        std::lock_guard<std::mutex> lock(mutex);
        held = true;
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        held = false;
        released.notify_all();
    }
    bool waitForCount(int count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Accepts more than the wanted count, because further messages may arrive before the
        // waiter wakes. Answers false after ten seconds, so a lost message fails the test instead
        // of hanging it.
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return received >= count; });
    }
    QStringList snapshot()
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Returns a copy made under the lock, so the caller can go through it while messages still
        // arrive.
        return texts;
    }

    std::mutex mutex;
    std::condition_variable released;
    std::condition_variable changed;
    // Guarded by `mutex`, like the counters and texts below.
    bool held = false;
    int received = 0;
    int flushes = 0;
    QStringList texts;
};

// The prefix shows in each recorded text which of several formatters handled it.
class PrefixFormatter : public NXLogFormatter {
public:
    explicit PrefixFormatter(QString prefix)
        : prefix_(std::move(prefix))
    {
    }
    QString formatLogMessage(const NXLogMessage& message) override
    {
        return prefix_ + message.logMsg();
    }

private:
    QString prefix_;
};

void report(bool asynchronous, const QString& text)
{
    NXLog::log(asynchronous, NXLogLevelInfo, NXLogFlagInfo, 80, __FILE__, __func__, __LINE__,
               nullptr, text);
}

} // namespace

TEST(LogTest, ErrorWithoutLoggersReturnsAfterTheEmptyDeliveryAndWritesNothing)
{
    // The reporting macros take their level from this constant in the enclosing scope, so it must
    // keep this name although no line here reads it.
    constexpr int kNXLogSourceLevel = NXLogLevelWarning;
    std::atomic<bool> built{false};
    auto text = [&] {
        built = true;
        return QStringLiteral("x");
    };
    // The lambda call is passed as an argument to show whether the macro evaluates its arguments.
    // It does so even when no logger is there to receive the text.
    NX_LOG_ERROR("%@", text());
    EXPECT_TRUE(built);
    // A report outside the source's level is never built.
    built = false;
    NX_LOG_INFO("%@", text());
    EXPECT_FALSE(built);
    // The logging queue is idle again: a synchronous hop runs at once.
    bool ran = false;
    NXLog::loggingQueue()->sync([&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST(LogTest, LoggersSeeMessagesInQueueOrderAndTwiceWhenAddedTwice)
{
    auto logger = std::make_shared<TestLogger>();
    NXLog::addLogger(logger);
    NXLog::addLogger(logger);
    // Every seventh report is synchronous and the others are not; one order has to hold across
    // both kinds.
    for (int i = 0; i < 50; ++i)
        report(i % 7 != 0, QString::number(i));
    // 50 messages for two registrations make 100 deliveries. It must stop the test on failure, as
    // the loop below indexes up to 99.
    ASSERT_TRUE(logger->waitForCount(100));
    const QStringList texts = logger->snapshot();
    for (int i = 0; i < 50; ++i) {
        // Both deliveries of message i stand side by side at 2i and 2i + 1, so one message reaches
        // all registrations before the next begins.
        EXPECT_EQ(texts[2 * i], QString::number(i));
        EXPECT_EQ(texts[2 * i + 1], QString::number(i));
    }
    // Takes away one of the two registrations, which is why the next message is still seen once.
    NXLog::removeLogger(logger);
    report(false, QStringLiteral("once"));
    EXPECT_EQ(logger->snapshot().count(QStringLiteral("once")), 1);
    NXLog::removeAllLoggers();
    report(false, QStringLiteral("none"));
    EXPECT_EQ(logger->snapshot().count(QStringLiteral("none")), 0);
}

TEST(LogTest, TheThousandAndFirstPendingReportWaitsForADelivery)
{
    auto logger = std::make_shared<TestLogger>();
    NXLog::addLogger(logger);
    // The latch must be closed before the first report, or deliveries would free places and the
    // limit would not be reached.
    logger->hold();
    // The first message is held inside the logger; 999 more fit; the next one must wait.
    for (int i = 0; i < 1000; ++i)
        report(true, QStringLiteral("pending"));
    std::promise<void> returned;
    // The report that has to wait needs its own thread; on the test thread it would block before
    // release() could be called.
    std::thread reporter([&] {
        report(true, QStringLiteral("late"));
        returned.set_value();
    });
    auto future = returned.get_future();
    // A timeout is the expected result: the reporter is still blocked after 200 ms because no
    // place has come free.
    EXPECT_EQ(future.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    // The held delivery can now finish, which frees a place and lets the late report return.
    logger->release();
    EXPECT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    reporter.join();
    ASSERT_TRUE(logger->waitForCount(1001));
    EXPECT_EQ(logger->snapshot().last(), QStringLiteral("late"));
    NXLog::removeAllLoggers();
}

TEST(LogTest, FormatterChangeAppliesAfterTheMessagesQueuedBeforeIt)
{
    auto logger = std::make_shared<TestLogger>();
    NXLog::addLogger(logger);
    logger->setLogFormatter(std::make_shared<PrefixFormatter>(QStringLiteral("a:")));
    report(true, QStringLiteral("1"));
    // The second formatter may be set before message 1 is delivered. The change takes its turn
    // behind the queued message, so 1 still gets `a:` and only 2 gets `b:`.
    logger->setLogFormatter(std::make_shared<PrefixFormatter>(QStringLiteral("b:")));
    report(true, QStringLiteral("2"));
    ASSERT_TRUE(logger->waitForCount(2));
    EXPECT_EQ(logger->snapshot(), (QStringList{QStringLiteral("a:1"), QStringLiteral("b:2")}));
    EXPECT_TRUE(logger->logFormatter());
    NXLog::flushLog();
    // Read without the lock because flushLog returns only after the logger has been flushed.
    EXPECT_EQ(logger->flushes, 1);
    NXLog::removeAllLoggers();
}

TEST(LogTest, MessageRecordCarriesTheReportingPlaceAndQueue)
{
    auto queue = platform::SerialQueue::create(QStringLiteral("test.reporting"));
    std::shared_ptr<NXLogMessage> message;
    // The record takes its label from the queue it is built on, so it has to be constructed inside
    // this block.
    queue->sync([&] {
        message = std::make_shared<NXLogMessage>(QStringLiteral("text"), 3, 2, 80,
                                                 "/a/b/NXHTTPConnection.cpp", "replyToRequest",
                                                 42, nullptr, NXLogMessage::CopyFile);
    });
    EXPECT_STREQ(message->queueLabel(), "test.reporting");
    // The file name loses both its folders and its extension.
    EXPECT_EQ(message->fileName(), QStringLiteral("NXHTTPConnection"));
    EXPECT_EQ(message->methodName(), QStringLiteral("replyToRequest"));
    // The textual id is the numeric one written in base 16.
    EXPECT_EQ(message->threadID(), QString::number(message->machThreadID(), 16));
    EXPECT_EQ(message->logContext(), 80);
    // A plain thread belongs to no queue, so the label is a null pointer; a null function name
    // likewise gives a null string, not an empty one.
    std::thread([] {
        NXLogMessage outside(QStringLiteral("t"), 3, 1, 0, nullptr, nullptr, 1, nullptr, 0);
        EXPECT_EQ(outside.queueLabel(), nullptr);
        EXPECT_TRUE(outside.methodName().isNull());
    }).join();
}

TEST(LogTest, SourceFileNames)
{
    struct Case {
        const char* path;
        QString expected;
    };
    // Only the last path component counts, and only its last dot is cut: `/a/b.c/d` gives `d`
    // despite the dot in the folder, and `/a/file.tar.gz` gives `file.tar`.
    const Case cases[] = {
        {"/a/b/NXHTTPConnection.m", QStringLiteral("NXHTTPConnection")},
        {"NXHTTPServer", QStringLiteral("NXHTTPServer")},
        {"/a/b.c/d", QStringLiteral("d")},
        {"", QStringLiteral("")},
        {"/a/file.tar.gz", QStringLiteral("file.tar")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NXSourceFileName(c.path, false), c.expected) << c.path;
    // A null path gives a null string, while an empty path gives an empty string that is not null.
    EXPECT_TRUE(NXSourceFileName(nullptr, false).isNull());
    EXPECT_FALSE(NXSourceFileName("", true).isNull());
}

TEST(LogTest, ReportFormatsRenderTheirArguments)
{
    int object = 0;
    // `%@` accepts a QString as well as a C string, 255 under `%x` becomes `ff`, and `%%` becomes
    // one percent sign. The address differs between runs, so only the text around it is compared.
    const QString text = NXLogFormat::format("%@[%p]: lseek failed - errno(%i) filePath(%@) %x %%",
                                             QStringLiteral("NXHTTPFileResponse"), &object, 2,
                                             "/tmp/f", 255);
    EXPECT_TRUE(text.startsWith(QStringLiteral("NXHTTPFileResponse[0x")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("]: lseek failed - errno(2) filePath(/tmp/f) ff %")));
    // With too few arguments, the placeholder left over stays in the text as written.
    EXPECT_EQ(NXLogFormat::format("%@ and %@", QStringLiteral("one")), QStringLiteral("one and %@"));
    EXPECT_EQ(NXLogFormat::format("%@: Started HTTP server on port %hu", QStringLiteral("Server"),
                                  uint16_t(8080)),
              QStringLiteral("Server: Started HTTP server on port 8080"));
}

TEST(LogTest, DynamicLevelsAnswerMinusOneForUnregisteredClasses)
{
    // Expects an empty registry, so no class may be registered earlier in the same process.
    EXPECT_TRUE(NXLog::registeredClassNames().isEmpty());
    EXPECT_EQ(NXLog::logLevelForClassWithName(QStringLiteral("NXHTTPConnection")), -1);
    // Setting the level of an unregistered class has to be harmless: there is no setter to call.
    NXLog::setLogLevelForClassWithName(7, QStringLiteral("NXHTTPConnection"));
    int level = 3;
    NXLog::registerClass(QStringLiteral("Registered"), [&] { return level; },
                         [&](int value) { level = value; });
    // The value goes through the registered setter into `level` and comes back through the getter,
    // replacing 3 with 7.
    NXLog::setLogLevelForClassWithName(7, QStringLiteral("Registered"));
    EXPECT_EQ(NXLog::logLevelForClassWithName(QStringLiteral("Registered")), 7);
    EXPECT_TRUE(NXLog::isRegisteredClass(QStringLiteral("Registered")));
}
