// The queue-label formatter and the context filters.
#include "log/NXAbstractLogger.h"
#include "log/NXContextBlacklistFilterLogFormatter.h"
#include "log/NXContextWhitelistFilterLogFormatter.h"
#include "log/NXDispatchQueueLogFormatter.h"
#include "log/NXLogMessage.h"

#include "core/GlobalQueue.h"
#include "core/MainQueue.h"
#include "core/SerialQueue.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <future>
#include <pthread.h>
#include <thread>

namespace {

// A message records its queue and thread while it is being constructed, so the place of
// construction decides the label. With a null queue it is built on the calling thread.
std::shared_ptr<NXLogMessage> messageOn(platform::Queue* queue, int32_t context = 80)
{
    std::shared_ptr<NXLogMessage> message;
    auto build = [&] {
        message = std::make_shared<NXLogMessage>(QStringLiteral("text"), 7, 4, context, "f.cpp",
                                                 "f", 1, nullptr, 0);
    };
    if (queue)
        queue->sync(build);
    else
        build();
    return message;
}

} // namespace

TEST(LogFormatterTest, LabelsFollowTheQueueWithReplacementsPaddingAndCuts)
{
    NXDispatchQueueLogFormatter formatter;
    // The main thread's queue, padded to 6.
    formatter.setMinQueueLength(6);
    EXPECT_EQ(formatter.queueThreadLabelForLogMessage(*messageOn(nullptr)), QStringLiteral("main  "));

    // The global queue on an unnamed thread: the thread id in hexadecimal.
    std::promise<std::shared_ptr<NXLogMessage>> fromGlobal;
    platform::GlobalQueue::instance()->async([&] {
        // The thread's name is cleared so that the label has to fall back on the thread id.
        pthread_setname_np(pthread_self(), "");
        fromGlobal.set_value(messageOn(nullptr));
    });
    // Blocks until the queued block has delivered its message, which also keeps the promise alive
    // for as long as that block uses it.
    auto global = fromGlobal.get_future().get();
    // Turns padding off, so that the label must equal the bare id.
    formatter.setMinQueueLength(0);
    EXPECT_EQ(formatter.queueThreadLabelForLogMessage(*global), global->threadID());

    // A 16-character label cut to 5.
    auto queue = platform::SerialQueue::create(QStringLiteral("sixteen.chars.ab"));
    formatter.setMaxQueueLength(5);
    EXPECT_EQ(formatter.queueThreadLabelForLogMessage(*messageOn(queue.get())),
              QStringLiteral("sixte"));
    // Zero lifts the cut, so the replacement and the later full label appear whole.
    formatter.setMaxQueueLength(0);
    formatter.setReplacementString(QStringLiteral("web"), QStringLiteral("sixteen.chars.ab"));
    EXPECT_EQ(formatter.queueThreadLabelForLogMessage(*messageOn(queue.get())), QStringLiteral("web"));
    // A null replacement removes the entry, after which the queue's own label is used again.
    formatter.setReplacementString(QString(), QStringLiteral("sixteen.chars.ab"));
    EXPECT_TRUE(formatter.replacementStringForQueueLabel(QStringLiteral("sixteen.chars.ab")).isNull());

    const QString line = formatter.formatLogMessage(*messageOn(queue.get()));
    EXPECT_TRUE(line.contains(QRegularExpression(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}:\\d{3} \\[sixteen.chars.ab\\] text$"))))
        << qPrintable(line);
}

TEST(LogFormatterTest, OneFormatterSharedByTwoLoggersFormatsOnTwoThreads)
{
    auto formatter = std::make_shared<NXDispatchQueueLogFormatter>();
    NXAbstractLogger first;
    NXAbstractLogger second;
    // The formatter is told of both loggers before any formatting, as happens when two loggers
    // share it, and of both removals only after the threads have ended.
    formatter->didAddToLogger(&first);
    formatter->didAddToLogger(&second);
    auto message = messageOn(nullptr);
    auto work = [&] {
        // Many rounds make the two threads overlap; a timestamp or label damaged by sharing could
        // also spoil the fixed ending.
        for (int i = 0; i < 500; ++i)
            EXPECT_TRUE(formatter->formatLogMessage(*message).endsWith(QStringLiteral("] text")));
    };
    std::thread a(work);
    std::thread b(work);
    a.join();
    b.join();
    formatter->willRemoveFromLogger(&second);
    formatter->willRemoveFromLogger(&first);
}

TEST(LogFormatterTest, ContextFiltersKeepOrDropTheText)
{
    NXContextWhitelistFilterLogFormatter whitelist;
    NXContextBlacklistFilterLogFormatter blacklist;
    auto message = messageOn(nullptr, 80);
    // A null result means that the message is dropped. An empty whitelist therefore drops this
    // context, while an empty blacklist lets it through.
    EXPECT_TRUE(whitelist.formatLogMessage(*message).isNull());
    EXPECT_EQ(blacklist.formatLogMessage(*message), QStringLiteral("text"));
    whitelist.addToWhitelist(80);
    blacklist.addToBlacklist(80);
    EXPECT_EQ(whitelist.formatLogMessage(*message), QStringLiteral("text"));
    EXPECT_TRUE(blacklist.formatLogMessage(*message).isNull());
    // Context 80 is now added for the second time, yet one removal clears it: the list holds each
    // context once and keeps no count.
    whitelist.addToWhitelist(80);
    whitelist.removeFromWhitelist(80);
    EXPECT_FALSE(whitelist.isOnWhitelist(80));
    EXPECT_TRUE(whitelist.whitelist().isEmpty());
}
