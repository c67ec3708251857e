// The operation queue: its bound on running operations, dependencies, priorities, suspension and
// cancellation.
#include "httpclient/NXOperationQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// A plain operation that records the order operations ran in and how many ran at once.
class Step : public NXOperation {
public:
    // Only references to the counters, the list and the lock are kept, so a step must not run
    // after the fixture that owns them is gone.
    Step(int name, std::vector<int>& order, std::mutex& lock, std::atomic<int>& running,
         std::atomic<int>& most)
        : name_(name), order_(order), lock_(lock), running_(running), most_(most)
    {
    }
    void main() override
    {
        const int now = ++running_;
        int seen = most_;
        // Raises the recorded maximum without a lock. A failed exchange reloads seen, so the loop
        // ends either when this value is stored or when another thread has stored one at least as
        // high.
        while (now > seen && !most_.compare_exchange_weak(seen, now)) {
        }
        // Keeps each step running long enough for steps to overlap. Without it, a queue that
        // ignored its bound might still never be caught.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        {
            std::lock_guard guard(lock_);
            order_.push_back(name_);
        }
        --running_;
    }

private:
    int name_;
    std::vector<int>& order_;
    std::mutex& lock_;
    std::atomic<int>& running_;
    std::atomic<int>& most_;
};

class OperationQueueTest : public ::testing::Test {
protected:
    std::shared_ptr<Step> step(int name)
    {
        return std::make_shared<Step>(name, order, lock, running, most);
    }

    std::vector<int> order;
    std::mutex lock;
    std::atomic<int> running{0};
    std::atomic<int> most{0};
};

} // namespace

TEST_F(OperationQueueTest, RunsAtMostTheGivenNumberAtOnce)
{
    auto queue = NXOperationQueue::create();
    queue->setMaxConcurrentOperationCount(2);
    for (int i = 0; i < 8; ++i)
        queue->addOperation(step(i));
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(order.size(), 8u);
    // At most, not exactly: how many steps really overlap is up to the thread scheduler.
    EXPECT_LE(most.load(), 2);
}

TEST_F(OperationQueueTest, DependenciesAndPrioritiesDecideTheOrder)
{
    auto queue = NXOperationQueue::create();
    queue->setMaxConcurrentOperationCount(1);
    // Holds everything back until all three are queued. Otherwise the first one added could start
    // before the priorities had anything to decide.
    queue->setSuspended(true);
    auto low = step(1);
    auto high = step(2);
    high->setQueuePriority(NXOperation::High);
    auto last = step(3);
    last->setQueuePriority(NXOperation::VeryHigh);
    last->addDependency(low);
    queue->addOperation(low);
    queue->addOperation(high);
    queue->addOperation(last);
    EXPECT_EQ(queue->operationCount(), 3u);
    EXPECT_TRUE(order.empty());
    queue->setSuspended(false);
    queue->waitUntilAllOperationsAreFinished();
    // Step 3 has the highest priority but waits for step 1, so step 2 goes first as High, then 1,
    // and only then 3.
    EXPECT_EQ(order, (std::vector<int>{2, 1, 3}));
}

TEST_F(OperationQueueTest, CancelledOperationsFinishWithoutRunning)
{
    auto queue = NXOperationQueue::create();
    queue->setSuspended(true);
    auto first = step(1);
    auto second = step(2);
    queue->addOperation(first);
    queue->addOperation(second);
    queue->cancelAllOperations();
    // Resumed after cancelling, so an operation that ignored its cancellation would now run and
    // leave its number in the list.
    queue->setSuspended(false);
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(order.empty());
    EXPECT_TRUE(first->isFinished() && first->isCancelled());
    // Has to return at once for an operation that has already finished. A mistake would show as a
    // hang here.
    second->waitUntilFinished();
}
