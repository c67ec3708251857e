// The network runtime: serial queues, the global and main queues, readiness sources and timers.
#include "core/GlobalQueue.h"
#include "core/Group.h"
#include "core/MainQueue.h"
#include "core/ReadinessSource.h"
#include "core/Semaphore.h"
#include "core/SerialQueue.h"
#include "core/TimerSource.h"

#include "EventLoop.h"

#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>
#include <fcntl.h>
#include <functional>
#include <future>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace platform;

namespace {

// Waits on a pool thread's result without sleeping for a fixed time.
template<class T>
T await(std::future<T>& future)
{
    EXPECT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    return future.get();
}

} // namespace

namespace {

// Counts the copies of a closure alive, and what each copy has seen.
struct Tracked {
    explicit Tracked(std::atomic<int>& counter)
        : live(&counter)
    {
        ++*live;
    }
    Tracked(const Tracked& other)
        : live(other.live)
    {
        ++*live;
    }
    ~Tracked() { --*live; }
    std::atomic<int>* live;
};

template<size_t kPadding>
Block countingBlock(std::atomic<int>& live, std::vector<int>& calls, int id)
{
    return [tracked = Tracked(live), padding = std::array<char, kPadding>{}, &calls, id,
            count = 0]() mutable {
        (void)padding;
        calls.push_back(id * 100 + ++count);
    };
}

} // namespace

TEST(BlockTest, ClosuresOfEverySizeRunWithTheirOwnStateAndAreDestroyedOnce)
{
    // Closures that fit in place and ones that do not (the padding sets the size).
    const std::vector<std::pair<const char*, Block (*)(std::atomic<int>&, std::vector<int>&,
                                                          int)>>
        makers = {{"small", &countingBlock<1>},
                  {"largest in place", &countingBlock<Block::kInlineSize - 24>},
                  {"just too large", &countingBlock<Block::kInlineSize - 23>},
                  {"large", &countingBlock<200>}};
    for (const auto& [name, make] : makers) {
        SCOPED_TRACE(name);
        std::atomic<int> live{0};
        std::vector<int> calls;
        {
            Block first = make(live, calls, 1);
            first();
            Block copy = first; // its own state from here on
            copy();
            first();
            Block moved = std::move(first);
            EXPECT_FALSE(first);
            moved();
            Block assigned = make(live, calls, 2);
            assigned = copy;
            assigned();
            copy = nullptr;
            EXPECT_FALSE(copy);
            EXPECT_EQ(live.load(), 2); // moved and assigned
            std::swap(moved, assigned);
            moved();
            assigned();
        }
        EXPECT_EQ(live.load(), 0);
        EXPECT_EQ(calls, (std::vector<int>{101, 102, 102, 103, 103, 104, 104}));
    }
}

TEST(BlockTest, AnEmptyFunctionMakesAnEmptyBlockThatRefusesToRun)
{
    const std::function<void()> none;
    void (*noPointer)() = nullptr;
    for (const Block& block : {Block(none), Block(noPointer), Block(nullptr), Block()}) {
        EXPECT_FALSE(block);
        EXPECT_TRUE(block == nullptr);
        EXPECT_THROW(block(), std::bad_function_call);
    }
    int runs = 0;
    const Block wrapped = std::function<void()>([&runs] { ++runs; });
    ASSERT_TRUE(wrapped);
    wrapped();
    EXPECT_EQ(runs, 1);
}

TEST(SerialQueueTest, RunsBlocksOneAtATimeInTheOrderEachThreadQueuedThem)
{
    auto queue = SerialQueue::create(QStringLiteral("test.fifo"));
    constexpr int kThreads = 8;
    constexpr int kBlocks = 2000;
    std::vector<std::vector<int>> seen(kThreads);
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    Group group;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kBlocks; ++i) {
                auto block = [&, t, i] {
                    if (inside.fetch_add(1) != 0)
                        overlapped = true;
                    seen[t].push_back(i); // unsynchronised on purpose: the queue is the lock
                    inside.fetch_sub(1);
                };
                if (i % 10 == 0) {
                    queue->sync(block);
                } else if (i % 7 == 0) {
                    // Run here (idle: without being listed), or in its turn.
                    group.enter();
                    queue->asyncFromPool([&group, block] {
                        block();
                        group.leave();
                    });
                } else if (i % 3 == 0) {
                    // At once on this thread when the queue is idle, else in its turn.
                    group.enter();
                    queue->asyncOrRunIdle([&group, block] {
                        block();
                        group.leave();
                    });
                } else {
                    group.async(*queue, block);
                }
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    group.wait();
    EXPECT_FALSE(overlapped);
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(int(seen[t].size()), kBlocks);
        for (int i = 0; i < kBlocks; ++i)
            ASSERT_EQ(seen[t][i], i);
    }
}

TEST(SerialQueueTest, NestedSynchronousHopsAcrossMoreQueuesThanPoolThreadsFinish)
{
    const int depth = int(std::max(2u, std::thread::hardware_concurrency())) * 2 + 3;
    std::vector<std::shared_ptr<SerialQueue>> queues;
    for (int i = 0; i < depth; ++i)
        queues.push_back(SerialQueue::create(QStringLiteral("test.nested.%1").arg(i)));

    // Every chain starts on a pool thread, so all pool threads are busy hopping at once.
    std::function<void(int, std::atomic<int>&)> hop = [&](int level, std::atomic<int>& reached) {
        EXPECT_EQ(Queue::current(), queues[level].get());
        reached = std::max(reached.load(), level);
        if (level + 1 < depth)
            queues[level + 1]->sync([&] { hop(level + 1, reached); });
    };
    const int chains = depth;
    std::vector<std::shared_ptr<SerialQueue>> starters;
    for (int c = 0; c < chains; ++c)
        starters.push_back(SerialQueue::create(QStringLiteral("test.start.%1").arg(c)));
    std::vector<std::atomic<int>> reached(chains);
    std::promise<void> allDone;
    std::atomic<int> finished{0};
    for (int c = 0; c < chains; ++c) {
        starters[c]->async([&, c] {
            queues[0]->sync([&] { hop(0, reached[c]); });
            if (++finished == chains)
                allDone.set_value();
        });
    }
    auto future = allDone.get_future();
    await(future);
    for (int c = 0; c < chains; ++c)
        EXPECT_EQ(reached[c].load(), depth - 1);
}

TEST(SerialQueueTest, SynchronousCallersMixedWithQueuedBlocksEachRunOnceInTheirTurn)
{
    // Plain queues and queues that run through a shared target, hit at once by threads outside
    // the pool (sync and async) and by blocks on the pool (async, continuations, pool hand-offs,
    // nested sync): every synchronous caller returns only after its own block ran, exactly once.
    auto target = SerialQueue::create(QStringLiteral("test.stress.target"));
    std::vector<std::shared_ptr<SerialQueue>> queues;
    for (int i = 0; i < 6; ++i) {
        queues.push_back(SerialQueue::create(QStringLiteral("test.stress.%1").arg(i),
                                             i % 2 ? target : nullptr));
    }
    constexpr int kThreads = 6;
    constexpr int kRounds = 1500;
    std::atomic<long> queued{0};
    std::atomic<long> ran{0};
    std::atomic<int> badSyncs{0};
    Group group;
    auto syncOnce = [&](SerialQueue& queue) {
        int runs = 0;
        queue.sync([&runs] { ++runs; });
        if (runs != 1)
            ++badSyncs;
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            unsigned seed = 2654435761u * unsigned(t + 1);
            for (int i = 0; i < kRounds; ++i) {
                seed = seed * 1103515245u + 12345u;
                SerialQueue& queue = *queues[(seed >> 8) % queues.size()];
                SerialQueue& other = *queues[(seed >> 16) % queues.size()];
                switch ((seed >> 4) % 4) {
                case 0:
                    syncOnce(queue);
                    break;
                case 1:
                    ++queued;
                    group.async(queue, [&ran] { ++ran; });
                    break;
                case 2:
                    // A pool block hands on work the ways pool blocks do.
                    queued += 4;
                    group.enter();
                    queue.async([&, o = &other, self = &queue] {
                        ++ran;
                        group.enter();
                        o->asyncContinuation([&] { ++ran; group.leave(); });
                        group.enter();
                        o->asyncFromPool([&] { ++ran; group.leave(); });
                        ++queued;
                        group.enter();
                        o->asyncOrRunIdle([&, self] {
                            ++ran;
                            // A continuation asked for from a block run at once never waits
                            // behind the block that asked.
                            group.enter();
                            self->asyncContinuation([&] { ++ran; group.leave(); });
                            group.leave();
                        });
                        group.leave();
                    });
                    break;
                default:
                    // A pool block waits for another queue: only plain queues, in one fixed
                    // order, so that no two blocks wait for each other.
                    queued += 2;
                    group.enter();
                    queue.async([&, o = &other, q = &queue] {
                        ++ran;
                        if (!o->targetQueue() && !q->targetQueue() && q < o)
                            syncOnce(*o);
                        ++ran;
                        group.leave();
                    });
                    break;
                }
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    group.wait();
    EXPECT_EQ(badSyncs.load(), 0);
    EXPECT_EQ(ran.load(), queued.load());
    EXPECT_TRUE(SerialQueue::waitUntilAllIdle(std::chrono::seconds(20)));
}

TEST(SerialQueueTest, BlocksAPoolBlockHandsOnRunAfterItInTheOrderAsked)
{
    // Continuations to an idle queue wait on the pool thread until the asking block is done (the
    // first one holding the queue), the others in the queue's list: one order all the same.
    auto first = SerialQueue::create(QStringLiteral("test.order.first"));
    auto second = SerialQueue::create(QStringLiteral("test.order.second"));
    for (int round = 0; round < 50; ++round) {
        // The second queue idle first: the last round's drain may still be ending (a busy queue
        // runs what is listed as soon as it is listed, on the thread that drains it).
        second->sync([] {});
        std::vector<int> order; // changed on the second queue only
        std::promise<void> done;
        first->async([&] {
            second->asyncContinuation([&] { order.push_back(1); });
            second->async([&] { order.push_back(2); });
            second->asyncContinuation([&] { order.push_back(3); });
            second->asyncOrRunIdle([&] { order.push_back(4); });
            second->async([&] {
                order.push_back(5);
                done.set_value();
            });
            order.push_back(0); // nothing of the second queue ran within this block
        });
        auto finished = done.get_future();
        await(finished);
        ASSERT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5})) << "round " << round;
    }
}

namespace {

// The steps blocks on several threads note, in the order they noted them.
class Steps {
public:
    void note(const char* step)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        steps_.emplace_back(step);
    }
    std::vector<std::string> taken()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return steps_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> steps_;
};

} // namespace

TEST(SerialQueueTest, ABlockAQueueHandsItselfRunsAfterItInTurnWithWhatOthersList)
{
    // A running block hands its own queue the next block (as a reply to a write it made does),
    // while another thread lists blocks on the same queue before or after that hand, and the
    // running block may end its turn (a continuation asked for elsewhere) or run the queue's
    // last block of a turn: each block still runs once, in the order it was asked for.
    enum class Other { None, ListsBefore, ListsAfter, WaitsAfter };
    struct Case {
        const char* name;
        Other other;
        bool endsTurn; // the running block asks another queue for a continuation first
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"alone", Other::None, false, {"running", "handed"}},
        {"another thread listed before", Other::ListsBefore, false,
         {"running", "other", "handed"}},
        {"another thread listed after", Other::ListsAfter, false,
         {"running", "handed", "other"}},
        {"another thread waits after", Other::WaitsAfter, false,
         {"running", "handed", "other"}},
        {"turn ends, listed after", Other::ListsAfter, true, {"running", "handed", "other"}},
        {"turn ends, waits after", Other::WaitsAfter, true, {"running", "handed", "other"}},
    };
    auto queue = SerialQueue::create(QStringLiteral("test.self.queue"));
    auto elsewhere = SerialQueue::create(QStringLiteral("test.self.elsewhere"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int round = 0; round < 20; ++round) {
            queue->sync([] {});
            elsewhere->sync([] {});
            Steps steps;
            const auto note = [&](const char* step) { steps.note(step); };
            Group group;
            Semaphore go(0);
            Semaphore listed(0);
            std::thread other([&] {
                go.wait();
                if (c.other == Other::None)
                    return;
                if (c.other == Other::WaitsAfter) {
                    queue->sync([&] { note("other"); }); // returns only after its turn
                } else {
                    group.async(*queue, [&] { note("other"); });
                    listed.signal();
                }
            });
            group.async(*queue, [&] {
                if (c.endsTurn) {
                    // Runs on this thread after the block, or elsewhere: not in the order.
                    group.enter();
                    elsewhere->asyncContinuation([&] { group.leave(); });
                }
                if (c.other == Other::ListsBefore) {
                    go.signal();
                    listed.wait();
                }
                group.async(*queue, [&] { note("handed"); });
                if (c.other == Other::ListsAfter) {
                    go.signal();
                    listed.wait();
                } else if (c.other == Other::WaitsAfter) {
                    // Most often listed as a waiter while this block still runs.
                    go.signal();
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
                note("running");
            });
            if (c.other == Other::None)
                go.signal();
            group.wait();
            other.join();
            ASSERT_EQ(steps.taken(), c.expected) << "round " << round;
        }
    }
}

TEST(SerialQueueTest, BlocksHandedOnFromBlockToBlockOutlastATurnInOrder)
{
    // Each block hands the queue the next one, far past the blocks a turn runs, while another
    // thread lists its own: both runs keep their order, and none is lost when a turn ends.
    auto queue = SerialQueue::create(QStringLiteral("test.self.chain"));
    constexpr int kChain = 1000;
    std::vector<int> chain; // changed on the queue only
    std::vector<int> listed;
    std::promise<void> chainDone;
    std::function<void(int)> link = [&](int i) {
        chain.push_back(i);
        if (i + 1 < kChain)
            queue->async([&, i] { link(i + 1); });
        else
            chainDone.set_value();
    };
    Group group;
    queue->async([&] { link(0); });
    for (int i = 0; i < kChain; ++i)
        group.async(*queue, [&, i] { listed.push_back(i); });
    auto done = chainDone.get_future();
    await(done);
    group.wait();
    ASSERT_EQ(int(chain.size()), kChain);
    ASSERT_EQ(int(listed.size()), kChain);
    for (int i = 0; i < kChain; ++i) {
        ASSERT_EQ(chain[i], i);
        ASSERT_EQ(listed[i], i);
    }
}

TEST(SerialQueueTest, AHandedBlockKeepsWhatItCapturedWhileItHandsOnMoreBlocks)
{
    // A pool block hands an idle queue a block, which in turn hands its own queue the next one
    // (`ownLevels` deep) and, at the first level, hands many other queues a block each; every
    // block notes a text it captured only after it has handed on. Handed blocks run where they
    // wait, so handing on more while one runs must neither move nor overwrite it.
    struct Case {
        const char* name;
        int ownLevels;
        int otherQueues;
    };
    const Case cases[] = {
        {"nothing more", 0, 0},
        {"its own queue once", 1, 0},
        {"its own queue from each handed block", 4, 0},
        {"a few other queues", 0, 3},
        {"more other queues than a list holds at first", 0, 40},
        {"its own queue and many others", 3, 40},
    };
    auto first = SerialQueue::create(QStringLiteral("test.keeps.first"));
    auto second = SerialQueue::create(QStringLiteral("test.keeps.second"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int round = 0; round < 10; ++round) {
            // Fresh, so each is idle when handed its block (one still ending its last drain
            // would run it on its own thread, out of this order).
            std::vector<std::shared_ptr<SerialQueue>> others;
            for (int i = 0; i < c.otherQueues; ++i)
                others.push_back(SerialQueue::create(QStringLiteral("test.keeps.other")));
            Steps levels;
            Steps handedElsewhere;
            Group group;
            std::function<Block(int)> makeBlock = [&](int level) -> Block {
                // Longer than a string keeps in place: a moved-away block loses it for good.
                const std::string text = "level " + std::to_string(level) + " of the handed blocks";
                group.enter();
                return [&, level, text] {
                    if (level < c.ownLevels)
                        second->asyncContinuation(makeBlock(level + 1));
                    if (level == 0) {
                        for (int i = 0; i < c.otherQueues; ++i) {
                            group.enter();
                            const std::string other = "other queue " + std::to_string(i)
                                + " of the handed blocks";
                            others[size_t(i)]->asyncContinuation([&, other] {
                                handedElsewhere.note(other.c_str());
                                group.leave();
                            });
                        }
                    }
                    levels.note(text.c_str());
                    group.leave();
                };
            };
            group.async(*first, [&] { second->asyncContinuation(makeBlock(0)); });
            group.wait();
            std::vector<std::string> expectedLevels;
            for (int level = 0; level <= c.ownLevels; ++level)
                expectedLevels.push_back("level " + std::to_string(level) + " of the handed blocks");
            std::vector<std::string> expectedElsewhere;
            for (int i = 0; i < c.otherQueues; ++i)
                expectedElsewhere.push_back("other queue " + std::to_string(i)
                                            + " of the handed blocks");
            ASSERT_EQ(levels.taken(), expectedLevels) << "round " << round;
            ASSERT_EQ(handedElsewhere.taken(), expectedElsewhere) << "round " << round;
        }
    }
}

TEST(SerialQueueTest, ASyncOnAQueueThatTheSameBlockHandedAContinuationRunsThatFirst)
{
    // A pool block hands the second queue a continuation (work meant to run after the block,
    // on the same thread), then waits for that queue: the handed work runs first, then the
    // waiting call, then the rest of the block, whether the queue was idle or busy when asked.
    enum class Second { Idle, IdleThenMoreQueued, BusyOnAnotherThread };
    struct Case {
        const char* name;
        Second second;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"idle", Second::Idle, {"handed", "waited", "rest of the block"}},
        {"idle, then more queued",
         Second::IdleThenMoreQueued,
         {"handed", "queued", "handed again", "waited", "rest of the block"}},
        {"busy on another thread",
         Second::BusyOnAnotherThread,
         {"busy", "handed", "waited", "rest of the block"}},
    };
    auto first = SerialQueue::create(QStringLiteral("test.handed.first"));
    auto second = SerialQueue::create(QStringLiteral("test.handed.second"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int round = 0; round < 20; ++round) {
            // The second queue idle first: the last round's drain may still be ending.
            second->sync([] {});
            Steps steps;
            const auto note = [&](const char* step) { steps.note(step); };
            Semaphore holding(0);
            Semaphore release(0);
            if (c.second == Second::BusyOnAnotherThread) {
                second->async([&] {
                    holding.signal();
                    release.wait();
                    note("busy");
                });
                holding.wait();
            }
            std::promise<void> done;
            first->async([&] {
                second->asyncContinuation([&] { note("handed"); });
                if (c.second == Second::IdleThenMoreQueued) {
                    second->async([&] { note("queued"); });
                    second->asyncContinuation([&] { note("handed again"); });
                }
                release.signal();
                second->sync([&] { note("waited"); });
                note("rest of the block");
                done.set_value();
            });
            auto finished = done.get_future();
            if (finished.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
                // A pool thread waits for good: the process could not end its pool.
                std::fprintf(stderr, "%s: the block still waits after 20 s\n", c.name);
                std::fflush(stderr);
                std::_Exit(1);
            }
            ASSERT_EQ(steps.taken(), c.expected) << "round " << round;
        }
    }
}

TEST(SerialQueueTest, AnIdleQueueRunsABlockAtOnceOnTheCallersThreadAndABusyOneInItsTurn)
{
    auto queue = SerialQueue::create(QStringLiteral("test.idle"));
    const auto caller = std::this_thread::get_id();
    struct Run {
        std::thread::id thread;
        QString label;
        bool beforeReturn = false;
    };

    // Idle, asked from outside every queue: run within the call, on this thread, as the queue.
    Run idle;
    bool returned = false;
    queue->asyncOrRunIdle([&] {
        idle = {std::this_thread::get_id(), Queue::currentLabel(), !returned};
    });
    returned = true;
    EXPECT_EQ(idle.thread, caller);
    EXPECT_EQ(idle.label, QStringLiteral("test.idle"));
    EXPECT_TRUE(idle.beforeReturn);
    EXPECT_TRUE(Queue::currentLabel().isNull() || Queue::currentLabel() != idle.label);

    // Asked from a block of the queue itself: never within that block, but right after it.
    std::vector<int> order;
    std::promise<void> nestedDone;
    queue->async([&] {
        queue->asyncOrRunIdle([&] {
            order.push_back(2);
            nestedDone.set_value();
        });
        order.push_back(1);
    });
    auto nested = nestedDone.get_future();
    await(nested);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));

    // Busy on another thread: queued behind the running block and what waits before it.
    Semaphore holding(0);
    Semaphore release(0);
    std::vector<int> turns;
    std::promise<void> busyDone;
    queue->async([&] {
        holding.signal();
        release.wait();
        turns.push_back(1);
    });
    holding.wait();
    queue->async([&] { turns.push_back(2); });
    queue->asyncOrRunIdle([&] {
        turns.push_back(3);
        busyDone.set_value();
    });
    EXPECT_TRUE(turns.empty());
    release.signal();
    auto busy = busyDone.get_future();
    await(busy);
    EXPECT_EQ(turns, (std::vector<int>{1, 2, 3}));

    // A queue that runs through a target never runs a block outside its target's turn.
    auto target = SerialQueue::create(QStringLiteral("test.idle.target"));
    auto through = SerialQueue::create(QStringLiteral("test.idle.through"), target);
    std::promise<bool> onTarget;
    through->asyncOrRunIdle([&] { onTarget.set_value(std::this_thread::get_id() != caller); });
    auto targeted = onTarget.get_future();
    EXPECT_TRUE(await(targeted));
}

TEST(SerialQueueTest, LabelsAndValuesFollowTheRunningQueueAndItsTarget)
{
    auto target = SerialQueue::create(QStringLiteral("test.target"));
    auto queue = SerialQueue::create(QStringLiteral("test.child"), target);
    static const char key = 0;
    int marker = 0;
    target->setSpecific(&key, &marker);
    std::promise<std::pair<QString, void*>> result;
    queue->async([&] { result.set_value({Queue::currentLabel(), Queue::currentSpecific(&key)}); });
    auto future = result.get_future();
    const auto [label, value] = await(future);
    EXPECT_EQ(label, QStringLiteral("test.child"));
    EXPECT_EQ(value, &marker);
    EXPECT_EQ(Queue::currentSpecific(&key), nullptr);

    // A synchronous block of the child runs exclusively with the target's blocks.
    bool inChild = false;
    queue->sync([&] { inChild = Queue::currentSpecific(&key) == &marker; });
    EXPECT_TRUE(inChild);
}

TEST(SerialQueueTest, ValuesStayFoundUnderTheirKeysWhateverTheOrderOfSettingAndRemoving)
{
    // Keys 0 to 2; a step sets key k to value v (v 0 removes it). After each step every key
    // answers the last value set under it.
    struct Step {
        int key;
        int value;
    };
    const std::vector<std::vector<Step>> cases = {
        {{0, 1}, {1, 2}, {2, 3}},
        {{0, 1}, {1, 2}, {0, 0}},          // the first removed while a second is held
        {{0, 1}, {1, 2}, {2, 3}, {0, 0}, {1, 0}},
        {{0, 1}, {0, 0}, {1, 2}},          // removed, then another key
        {{0, 1}, {1, 2}, {1, 0}, {0, 4}},  // a later one removed, the first replaced
        {{1, 0}, {0, 1}, {0, 2}},          // removing what is not there
        {{0, 1}, {1, 2}, {0, 0}, {0, 5}, {1, 0}, {2, 6}},
    };
    static const char keys[3] = {};
    int values[8] = {};
    for (size_t c = 0; c < cases.size(); ++c) {
        auto queue = SerialQueue::create(QStringLiteral("test.values"));
        int expected[3] = {0, 0, 0};
        for (const Step& step : cases[c]) {
            queue->setSpecific(&keys[step.key], step.value ? &values[step.value] : nullptr);
            expected[step.key] = step.value;
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(queue->specific(&keys[k]), expected[k] ? &values[expected[k]] : nullptr)
                    << "case " << c << ", key " << k;
            }
        }
    }
}

TEST(GlobalQueueTest, RunsBlockingWorkConcurrentlyUnderItsOwnLabel)
{
    auto global = GlobalQueue::instance();
    EXPECT_TRUE(global->isConcurrent());
    // Two blocks that each wait for the other can only finish when they run at once.
    Semaphore first(0);
    Semaphore second(0);
    std::promise<QString> label;
    Group group;
    group.async(*global, [&] {
        first.signal();
        second.wait();
        label.set_value(Queue::currentLabel());
    });
    group.async(*global, [&] {
        second.signal();
        first.wait();
    });
    group.wait();
    auto future = label.get_future();
    EXPECT_EQ(await(future), QString::fromLatin1(GlobalQueue::labelText()));
}

TEST(MainQueueTest, HopsFromAPoolThreadToTheMainThread)
{
    auto worker = SerialQueue::create(QStringLiteral("test.worker"));
    std::atomic<bool> ranOnMain{false};
    std::atomic<bool> done{false};
    QString label;
    worker->async([&] {
        MainQueue::instance()->async([&] {
            ranOnMain = MainQueue::isMainThread();
            label = Queue::currentLabel();
            done = true;
        });
    });
    ASSERT_TRUE(runEventLoopUntil([&] { return done.load(); }));
    EXPECT_TRUE(ranOnMain);
    EXPECT_EQ(label, QString::fromLatin1(MainQueue::labelText()));
    EXPECT_EQ(Queue::currentLabel(), QString::fromLatin1(MainQueue::labelText()));
}

namespace {

// A connected pair of non-blocking sockets whose first end a read source on `queue` watches.
std::shared_ptr<ReadinessSource> readSourceOnPair(int (&fds)[2],
                                                  const std::shared_ptr<Queue>& queue)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds) != 0)
        return nullptr;
    return ReadinessSource::create(WatchedDescriptor::create(fds[0]), ReadinessSource::Kind::Read,
                                   queue);
}

void readAll(int fd)
{
    char buffer[16];
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
}

// Cancels `source`, whose cancel handler closes the pair's watched end, and closes the other end.
void cancelAndClose(const std::shared_ptr<Queue>& queue,
                    const std::shared_ptr<ReadinessSource>& source, int (&fds)[2])
{
    std::promise<void> cancelled;
    queue->sync([&] {
        source->setCancelHandler([&] {
            ::close(fds[0]);
            cancelled.set_value();
        });
        source->cancel();
    });
    auto cancelledFuture = cancelled.get_future();
    await(cancelledFuture);
    ::close(fds[1]);
}

} // namespace

TEST(ReadinessSourceTest, ReportsReadabilityOnItsQueueWhileResumedOnly)
{
    int fds[2];
    auto queue = SerialQueue::create(QStringLiteral("test.readiness"));
    auto source = readSourceOnPair(fds, queue);
    ASSERT_TRUE(source);
    std::atomic<int> events{0};
    std::promise<size_t> firstEvent;
    source->setEventHandler([&] {
        if (events++ == 0)
            firstEvent.set_value(ReadinessSource::readableBytes(fds[0]));
        readAll(fds[0]);
    });
    source->setCancelHandler([&] { ::close(fds[0]); });
    queue->sync([&] { source->resume(); });
    ASSERT_EQ(::write(fds[1], "hello", 5), 5);
    auto future = firstEvent.get_future();
    EXPECT_EQ(await(future), 5u);

    // Suspended: data waits; resumed: the waiting data is reported.
    queue->sync([&] { source->suspend(); });
    const int before = events;
    ASSERT_EQ(::write(fds[1], "x", 1), 1);
    queue->sync([] {});
    EXPECT_EQ(events.load(), before);
    queue->sync([&] { source->resume(); });
    while (events == before)
        queue->sync([] {});
    EXPECT_GT(events.load(), before);

    cancelAndClose(queue, source, fds);
}

TEST(ReadinessSourceTest, EventsComingSoonOrLateAfterTheLastAreReportedAndAnIdleReactorSleeps)
{
    // After a turn the reactor's thread keeps looking for events a short while before it
    // sleeps: an event in that stretch, and one long after it, must each be reported, and once
    // the events stop the thread must go to sleep rather than go on looking.
    int fds[2];
    auto queue = SerialQueue::create(QStringLiteral("test.spin"));
    auto source = readSourceOnPair(fds, queue);
    ASSERT_TRUE(source);
    std::mutex mutex;
    std::condition_variable changed;
    int events = 0;
    source->setEventHandler([&] {
        readAll(fds[0]);
        std::lock_guard<std::mutex> lock(mutex);
        ++events;
        changed.notify_all();
    });
    source->setCancelHandler([&] { ::close(fds[0]); });
    queue->sync([&] { source->resume(); });
    const auto sendAndAwait = [&](int expected) {
        if (::write(fds[1], "x", 1) != 1)
            return false;
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(20),
                                [&] { return events >= expected; });
    };
    ASSERT_TRUE(sendAndAwait(1));
    int expected = 1;
    for (const auto gap : {std::chrono::microseconds(0), std::chrono::microseconds(10),
                           std::chrono::microseconds(40), std::chrono::microseconds(300),
                           std::chrono::microseconds(5000)}) {
        std::this_thread::sleep_for(gap);
        EXPECT_TRUE(sendAndAwait(++expected)) << "an event " << gap.count() << " us after the last";
    }

    // Idle: the process's CPU time over a tenth of a second stays a small part of it (a thread
    // that never stopped looking would spend all of it).
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto cpu = [] {
        timespec now {};
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
    };
    const auto before = cpu();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_LT(cpu() - before, std::chrono::milliseconds(30));

    cancelAndClose(queue, source, fds);
}

TEST(ReadinessSourceTest, AHandlerWithAnOwnerRunsOnlyWhileTheOwnerLivesAndHoldsItForTheCall)
{
    // The handler reaches its owner through a plain pointer: an owner let go of during a call
    // must outlast the call, and a gone owner's handler must never run again.
    int fds[2];
    auto queue = SerialQueue::create(QStringLiteral("test.owner"));
    auto source = readSourceOnPair(fds, queue);
    ASSERT_TRUE(source);
    struct Owner {
        int touched = 0;
    };
    // Its own allocation (not shared with the count), so that a late touch is a use after free.
    std::shared_ptr<Owner> owner(new Owner);
    std::weak_ptr<Owner> watch = owner;
    bool letGoInCall = false; // read and written on the queue
    std::atomic<int> calls{0};
    source->setEventHandler(owner, [raw = owner.get(), &owner, &letGoInCall, &calls, fd = fds[0]] {
        readAll(fd);
        if (letGoInCall)
            owner.reset();
        ++raw->touched; // still alive: the source holds it for the call
        ++calls;
    });
    queue->sync([&] { source->resume(); });
    const auto callsAfterAByte = [&](int expected, int patienceMs = 5000) {
        EXPECT_EQ(::write(fds[1], "x", 1), 1);
        for (int i = 0; i < patienceMs && calls < expected; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        queue->sync([] {});
        return calls.load();
    };
    EXPECT_EQ(callsAfterAByte(1), 1);
    queue->sync([&] { letGoInCall = true; });
    EXPECT_EQ(callsAfterAByte(2), 2);
    EXPECT_TRUE(watch.expired());
    // The owner is gone: a further byte finds nobody to call.
    EXPECT_EQ(callsAfterAByte(3, 200), 2);

    queue->sync([&] {
        source->setCancelHandler([fd = fds[0]] { ::close(fd); });
        source->cancel();
    });
    queue->sync([] {});
    ::close(fds[1]);
}

TEST(ReadinessSourceTest, CancellingBothSourcesClosesTheSharedDescriptorExactlyOnce)
{
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds), 0);
    auto queue = SerialQueue::create(QStringLiteral("test.cancel"));
    auto descriptor = WatchedDescriptor::create(fds[0]);
    auto reader = ReadinessSource::create(descriptor, ReadinessSource::Kind::Read, queue);
    auto writer = ReadinessSource::create(descriptor, ReadinessSource::Kind::Write, queue);
    descriptor.reset();
    std::atomic<int> closes{0};
    std::atomic<int> handlers{0};
    auto remaining = std::make_shared<std::atomic<int>>(2);
    std::promise<void> closed;
    auto closeWhenLast = [&, remaining] {
        ++handlers;
        if (--*remaining == 0) {
            closes += ::close(fds[0]) == 0 ? 1 : 100;
            closed.set_value();
        }
    };
    reader->setCancelHandler(closeWhenLast);
    writer->setCancelHandler(closeWhenLast);
    queue->sync([&] {
        reader->resume();
        writer->resume();
        reader->suspend(); // a suspended source still runs its cancel handler
    });
    queue->sync([&] {
        reader->cancel();
        writer->cancel();
        writer->cancel(); // idempotent
    });
    auto future = closed.get_future();
    await(future);
    queue->sync([] {});
    EXPECT_EQ(handlers.load(), 2);
    EXPECT_EQ(closes.load(), 1);
    EXPECT_EQ(::fcntl(fds[0], F_GETFD), -1);
    ::close(fds[1]);
}

TEST(ReadinessSourceTest, AClosingDescriptorClosesOnceWhenItsLastSourceLetsGo)
{
    // Its two sources cancelled in either order, or dropped without a cancel: the descriptor
    // stays open while one still watches it and is closed, once, after the last.
    enum How { CancelReaderFirst, CancelWriterFirst, Dropped };
    for (const How how : {CancelReaderFirst, CancelWriterFirst, Dropped}) {
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        auto queue = SerialQueue::create(QStringLiteral("test.closing"));
        auto descriptor = WatchedDescriptor::create(fds[0]);
        descriptor->setClosesWhenReleased();
        auto reader = ReadinessSource::create(descriptor, ReadinessSource::Kind::Read, queue);
        auto writer = ReadinessSource::create(descriptor, ReadinessSource::Kind::Write, queue);
        descriptor.reset();
        bool openWhileOneWatches = false;
        queue->sync([&] {
            reader->resume();
            writer->resume();
        });
        queue->sync([&] {
            auto& first = how == CancelWriterFirst ? writer : reader;
            auto& second = how == CancelWriterFirst ? reader : writer;
            if (how == Dropped)
                first.reset();
            else
                first->cancel();
            openWhileOneWatches = ::fcntl(fds[0], F_GETFD) != -1;
            if (how == Dropped)
                second.reset();
            else
                second->cancel();
        });
        EXPECT_TRUE(openWhileOneWatches) << "case " << how;
        EXPECT_EQ(::fcntl(fds[0], F_GETFD), -1) << "case " << how;
        char byte = 0;
        EXPECT_EQ(::recv(fds[1], &byte, 1, 0), 0) << "the peer sees the end, case " << how;
        queue->sync([] {});
        ::close(fds[1]);
    }
}

TEST(ReadinessSourceTest, TheFirstWaitReportsWhatWasReadyBeforeItWhicheverKindComesFirst)
{
    // A descriptor joins the reactor with its first wait. Bytes that arrived before the
    // descriptor was watched, or between then and the first wait, or after it, are all reported;
    // a first wait for writability is reported as well; and a descriptor that never waited is
    // still closed once when let go of.
    enum class When { BeforeWatching, BeforeFirstWait, AfterFirstWait, WriteWaitFirst, Never };
    auto queue = SerialQueue::create(QStringLiteral("test.first"));
    for (const When when : {When::BeforeWatching, When::BeforeFirstWait, When::AfterFirstWait,
                            When::WriteWaitFirst, When::Never}) {
        SCOPED_TRACE(int(when));
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds), 0);
        if (when == When::BeforeWatching) {
            ASSERT_EQ(::write(fds[1], "a", 1), 1);
        }
        auto descriptor = WatchedDescriptor::create(fds[0]);
        descriptor->setClosesWhenReleased();
        auto reader = ReadinessSource::create(descriptor, ReadinessSource::Kind::Read, queue);
        auto writer = ReadinessSource::create(descriptor, ReadinessSource::Kind::Write, queue);
        descriptor.reset();
        std::promise<void> readable;
        std::promise<void> writable;
        bool readOnce = false;
        bool wroteOnce = false;
        reader->setEventHandler([&] {
            char byte;
            if (::read(fds[0], &byte, 1) == 1 && !readOnce) {
                readOnce = true;
                readable.set_value();
            }
        });
        writer->setEventHandler([&] {
            if (!wroteOnce) {
                wroteOnce = true;
                writable.set_value();
            }
            writer->suspend();
        });
        if (when == When::BeforeFirstWait) {
            ASSERT_EQ(::write(fds[1], "b", 1), 1);
        }
        if (when == When::WriteWaitFirst) {
            queue->sync([&] { writer->resume(); });
            auto future = writable.get_future();
            await(future);
        }
        if (when != When::Never)
            queue->sync([&] { reader->resume(); });
        if (when == When::AfterFirstWait || when == When::WriteWaitFirst) {
            ASSERT_EQ(::write(fds[1], "c", 1), 1);
        }
        if (when != When::Never) {
            auto future = readable.get_future();
            await(future);
        }
        queue->sync([&] {
            reader->cancel();
            writer->cancel();
        });
        EXPECT_EQ(::fcntl(fds[0], F_GETFD), -1) << "closed when let go of";
        queue->sync([] {});
        ::close(fds[1]);
    }
}

TEST(ReadinessSourceTest, WaitsPendingWhenTheirDescriptorIsReleasedNeverRunAndItsNumberServesAgain)
{
    // A descriptor let go of while its waits are pending (a read wait, or a read and a write
    // wait), from its own queue or from a thread outside every queue, by cancelling or dropping
    // its sources: no handler of it runs afterwards, and a descriptor that reuses its number at
    // once reports its own bytes. Many rounds, so that a wait dropped wrongly (run, or freed
    // twice) shows up under the sanitizers. Dropped from another descriptor's event handler on
    // the reactor thread (as a server closes a connection), the descriptor is closed without
    // being taken out of the reactor first: the kernel must have forgotten it. Dropped from its
    // own first handler after reading itself dry, its next wait was already posted to run (the
    // reactor still took it for ready) and goes with it.
    enum class Let { CancelOnQueue, DropOnQueue, DropOutside, DropOnReactor, DropInOwnHandler };
    struct Case {
        Let let;
        bool writeWaitToo;
    };
    const Case cases[] = {{Let::CancelOnQueue, false}, {Let::CancelOnQueue, true},
                          {Let::DropOnQueue, false},   {Let::DropOnQueue, true},
                          {Let::DropOutside, false},   {Let::DropOutside, true},
                          {Let::DropOnReactor, false}, {Let::DropOnReactor, true},
                          {Let::DropInOwnHandler, false}, {Let::DropInOwnHandler, true}};
    auto queue = SerialQueue::create(QStringLiteral("test.released"));
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.let) * 2 + int(c.writeWaitToo));
        std::atomic<int> staleEvents{0};
        int roundsOnReactor = 0;
        for (int round = 0; round < 50; ++round) {
            int fds[2];
            ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds), 0);
            if (c.writeWaitToo) {
                // A full send buffer, so that the write wait stays pending.
                const int small = 4096;
                ::setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
                char block[4096] = {};
                while (::write(fds[0], block, sizeof block) > 0) {
                }
            }
            auto descriptor = WatchedDescriptor::create(fds[0]);
            descriptor->setClosesWhenReleased();
            auto reader = ReadinessSource::create(descriptor, ReadinessSource::Kind::Read, queue);
            std::shared_ptr<ReadinessSource> writer;
            if (c.writeWaitToo)
                writer = ReadinessSource::create(descriptor, ReadinessSource::Kind::Write, queue);
            descriptor.reset();
            for (auto* source : {&reader, &writer}) {
                if (*source)
                    (*source)->setEventHandler([&staleEvents] { ++staleEvents; });
            }
            std::promise<bool> droppedInHandler;
            bool handled = false;
            if (c.let == Let::DropInOwnHandler) {
                reader->setEventHandler([&] {
                    char bytes[16];
                    if (std::exchange(handled, true) || ::read(fds[0], bytes, sizeof bytes) != 1) {
                        ++staleEvents;
                        return;
                    }
                    reader->setDrained(true); // a short read
                    reader.reset();
                    writer.reset();
                    droppedInHandler.set_value(
                        reactorContext().get_executor().running_in_this_thread());
                });
            }
            queue->sync([&] {
                reader->resume();
                if (writer)
                    writer->resume();
            });
            if (c.let == Let::CancelOnQueue) {
                queue->sync([&] {
                    reader->cancel();
                    if (writer)
                        writer->cancel();
                });
            } else if (c.let == Let::DropOnQueue) {
                queue->sync([&] {
                    reader.reset();
                    writer.reset();
                });
            } else if (c.let == Let::DropInOwnHandler) {
                ASSERT_EQ(::write(fds[1], "r", 1), 1);
                auto future = droppedInHandler.get_future();
                roundsOnReactor += await(future) ? 1 : 0;
                queue->sync([] {}); // the source goes once its handler's turn ends
            } else if (c.let == Let::DropOnReactor) {
                int bellFds[2];
                ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, bellFds), 0);
                auto bell = ReadinessSource::create(WatchedDescriptor::create(bellFds[0]),
                                                    ReadinessSource::Kind::Read, queue);
                std::promise<bool> dropped;
                bool rung = false;
                bell->setEventHandler([&] {
                    if (std::exchange(rung, true))
                        return;
                    reader.reset();
                    writer.reset();
                    dropped.set_value(reactorContext().get_executor().running_in_this_thread());
                });
                queue->sync([&] { bell->resume(); });
                ASSERT_EQ(::write(bellFds[1], "r", 1), 1);
                auto future = dropped.get_future();
                roundsOnReactor += await(future) ? 1 : 0;
                queue->sync([&] { bell->cancel(); });
                queue->sync([] {});
                ::close(bellFds[0]);
                ::close(bellFds[1]);
            } else {
                reader.reset();
                writer.reset();
            }
            EXPECT_EQ(::fcntl(fds[0], F_GETFD), -1) << "closed on release";
            // The peer's bytes now find no handler of the released descriptor.
            EXPECT_EQ(::send(fds[1], "x", 1, MSG_NOSIGNAL), -1) << "the peer sees the end";
            ::close(fds[1]);

            // The numbers come back at once; the new descriptor reports its own bytes.
            int again[2];
            ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, again), 0);
            auto fresh = ReadinessSource::create(WatchedDescriptor::create(again[0]),
                                                 ReadinessSource::Kind::Read, queue);
            std::promise<void> heard;
            bool once = false;
            fresh->setEventHandler([&] {
                char byte;
                if (::read(again[0], &byte, 1) == 1 && !once) {
                    once = true;
                    heard.set_value();
                }
            });
            queue->sync([&] { fresh->resume(); });
            ASSERT_EQ(::write(again[1], "y", 1), 1);
            auto future = heard.get_future();
            await(future);
            queue->sync([&] { fresh->cancel(); });
            queue->sync([] {});
            ::close(again[0]);
            ::close(again[1]);
        }
        queue->sync([] {});
        EXPECT_EQ(staleEvents.load(), 0);
        if (c.let == Let::DropOnReactor || c.let == Let::DropInOwnHandler) {
            EXPECT_GT(roundsOnReactor, 0) << "an idle queue runs the handler on the reactor";
        }
    }
}

TEST(ReadinessSourceTest, AHandlerThatHoldsItsThreadLeavesOtherDescriptorsEventsFlowing)
{
    // The first descriptor's handler waits until the second one's handler has run: while it
    // holds the thread that took its event, another thread must take over the waiting.
    int first[2];
    int second[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, first), 0);
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, second), 0);
    auto holdingQueue = SerialQueue::create(QStringLiteral("test.holding"));
    auto otherQueue = SerialQueue::create(QStringLiteral("test.other"));
    auto holding = ReadinessSource::create(WatchedDescriptor::create(first[0]),
                                           ReadinessSource::Kind::Read, holdingQueue);
    auto other = ReadinessSource::create(WatchedDescriptor::create(second[0]),
                                         ReadinessSource::Kind::Read, otherQueue);
    std::promise<void> otherRan;
    std::promise<bool> released;
    std::atomic<bool> holdingRan{false};
    holding->setEventHandler([&] {
        char byte;
        while (::read(first[0], &byte, 1) > 0) {
        }
        if (holdingRan.exchange(true))
            return;
        ASSERT_EQ(::write(second[1], "y", 1), 1);
        released.set_value(otherRan.get_future().wait_for(std::chrono::seconds(20))
                           == std::future_status::ready);
    });
    std::atomic<bool> otherFired{false};
    other->setEventHandler([&] {
        char byte;
        while (::read(second[0], &byte, 1) > 0) {
        }
        if (!otherFired.exchange(true))
            otherRan.set_value();
    });
    holdingQueue->sync([&] { holding->resume(); });
    otherQueue->sync([&] { other->resume(); });
    ASSERT_EQ(::write(first[1], "x", 1), 1);
    auto future = released.get_future();
    EXPECT_TRUE(await(future));
    holdingQueue->sync([&] { holding->cancel(); });
    otherQueue->sync([&] { other->cancel(); });
    for (const int fd : {first[0], first[1], second[0], second[1]})
        ::close(fd);
}

TEST(ReadinessSourceTest, EveryByteArrivesWhetherTheOwnerReadsTheDescriptorDryOrNot)
{
    // The handler reads at most `chunk` bytes per event and says whether that read came back
    // short (the descriptor is then empty). Bytes left behind must be reported again; bytes sent
    // after the descriptor was read dry, or while the source was suspended, must be reported too.
    for (const ssize_t chunk : {ssize_t(1), ssize_t(2), ssize_t(64)}) {
        SCOPED_TRACE(chunk);
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds), 0);
        auto queue = SerialQueue::create(QStringLiteral("test.drained"));
        auto source = ReadinessSource::create(WatchedDescriptor::create(fds[0]),
                                              ReadinessSource::Kind::Read, queue);
        std::mutex mutex;
        std::condition_variable arrived;
        std::string received;
        source->setEventHandler([&, raw = source.get()] {
            char buffer[64];
            const ssize_t count = ::read(fds[0], buffer, size_t(chunk));
            raw->setDrained(count < 0 ? errno == EAGAIN : count < chunk);
            if (count > 0) {
                std::lock_guard<std::mutex> lock(mutex);
                received.append(buffer, size_t(count));
                arrived.notify_all();
            }
        });
        const auto receivedAll = [&](const std::string& expected) {
            std::unique_lock<std::mutex> lock(mutex);
            return arrived.wait_for(lock, std::chrono::seconds(20),
                                    [&] { return received == expected; });
        };
        queue->sync([&] { source->resume(); });
        ASSERT_EQ(::write(fds[1], "abcde", 5), 5);
        EXPECT_TRUE(receivedAll("abcde"));
        ASSERT_EQ(::write(fds[1], "fgh", 3), 3);
        EXPECT_TRUE(receivedAll("abcdefgh"));
        queue->sync([&] { source->suspend(); });
        ASSERT_EQ(::write(fds[1], "ij", 2), 2);
        queue->sync([&] { source->resume(); });
        EXPECT_TRUE(receivedAll("abcdefghij"));
        queue->sync([&] { source->cancel(); });
        queue->sync([] {});
        ::close(fds[0]);
        ::close(fds[1]);
    }
}

TEST(ReadinessSourceTest, AHandlerMayReplaceOrCancelItsSourceWhileItRuns)
{
    // Replaced: the new handler takes the next event. Cancelled: no handler runs again.
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds), 0);
    auto queue = SerialQueue::create(QStringLiteral("test.replace"));
    auto source = ReadinessSource::create(WatchedDescriptor::create(fds[0]),
                                          ReadinessSource::Kind::Read, queue);
    std::atomic<int> firstRuns{0};
    std::promise<void> secondRan;
    std::atomic<int> secondRuns{0};
    const auto drain = [&] {
        char buffer[16];
        while (::read(fds[0], buffer, sizeof buffer) > 0) {
        }
    };
    source->setEventHandler([&, raw = source.get()] {
        ++firstRuns;
        drain();
        raw->setEventHandler([&, raw] {
            drain();
            if (secondRuns++ == 0) {
                raw->cancel();
                secondRan.set_value();
            }
        });
    });
    queue->sync([&] { source->resume(); });
    ASSERT_EQ(::write(fds[1], "a", 1), 1);
    while (firstRuns == 0)
        queue->sync([] {});
    ASSERT_EQ(::write(fds[1], "b", 1), 1);
    auto future = secondRan.get_future();
    await(future);
    ASSERT_EQ(::write(fds[1], "c", 1), 1);
    queue->sync([] {});
    EXPECT_EQ(firstRuns.load(), 1);
    EXPECT_EQ(secondRuns.load(), 1);
    EXPECT_TRUE(source->isCancelled());
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(TimerSourceTest, HoldsItsFiringWhileSuspendedAndDeliversItOnResume)
{
    auto queue = SerialQueue::create(QStringLiteral("test.timer"));
    auto timer = TimerSource::create(queue);
    auto clock = TimerSource::create(queue);
    std::atomic<int> fired{0};
    std::promise<int> clockFired;
    std::promise<void> firedAfterResume;
    timer->setEventHandler([&] {
        if (++fired == 1)
            firedAfterResume.set_value();
    });
    clock->setEventHandler([&] { clockFired.set_value(fired.load()); });
    timer->schedule(0.01);
    timer->resume();
    timer->suspend();
    clock->schedule(0.08);
    clock->resume();
    auto clockFuture = clockFired.get_future();
    EXPECT_EQ(await(clockFuture), 0);
    timer->resume();
    auto future = firedAfterResume.get_future();
    await(future);
    EXPECT_EQ(fired.load(), 1);
}

TEST(TimerSourceTest, RepeatsUntilCancelledThenRunsTheCancelHandlerOnce)
{
    auto queue = SerialQueue::create(QStringLiteral("test.repeat"));
    auto timer = TimerSource::create(queue);
    std::atomic<int> fired{0};
    std::promise<void> thrice;
    std::promise<void> cancelled;
    timer->setEventHandler([&] {
        if (++fired == 3) {
            thrice.set_value();
            timer->cancel();
        }
    });
    timer->setCancelHandler([&] { cancelled.set_value(); });
    timer->schedule(0.005, 0.005);
    timer->resume();
    auto future = thrice.get_future();
    await(future);
    auto cancelledFuture = cancelled.get_future();
    await(cancelledFuture);
    queue->sync([] {});
    EXPECT_EQ(fired.load(), 3);
}
