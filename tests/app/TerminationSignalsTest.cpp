// SIGTERM and SIGINT arrive as a Qt signal on the main thread, and the earlier handlers return
// when the bridge goes.
#include "app/BVTerminationSignals.h"

#include "EventLoop.h"

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

namespace {

volatile sig_atomic_t earlierHandlerRan = 0;

void earlierHandler(int)
{
    earlierHandlerRan = 1;
}

} // namespace

TEST(TerminationSignals, SignalsArriveOnTheMainThreadAndTheEarlierHandlersReturn)
{
    struct sigaction earlier = {};
    earlier.sa_handler = earlierHandler;
    sigemptyset(&earlier.sa_mask);
    struct sigaction saved = {};
    sigaction(SIGTERM, &earlier, &saved);
    {
        BVTerminationSignals bridge;
        std::vector<int> received;
        QObject::connect(&bridge, &BVTerminationSignals::terminationRequested,
                         [&received](int number) { received.push_back(number); });
        std::raise(SIGTERM);
        std::raise(SIGINT);
        ASSERT_TRUE(runEventLoopUntil([&] { return received.size() == 2; }));
        EXPECT_EQ(received, (std::vector<int> {SIGTERM, SIGINT}));
        EXPECT_EQ(earlierHandlerRan, 0);
    }
    std::raise(SIGTERM);
    EXPECT_EQ(earlierHandlerRan, 1);
    sigaction(SIGTERM, &saved, nullptr);
}
