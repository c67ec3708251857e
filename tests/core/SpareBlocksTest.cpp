// A thread's spare blocks: a freed object's block goes to the next object of its size made on the
// thread that freed it, never while anything still holds it, and is out of bounds while spare.
#include "core/SpareBlocks.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace {

struct Object {
    explicit Object(int v)
        : value(v)
    {
    }
    int value;
    char payload[52] = {};
};

template<class T, class... Args>
std::shared_ptr<T> make(Args&&... args)
{
    return std::allocate_shared<T>(platform::SpareBlockAllocator<T>(), std::forward<Args>(args)...);
}

} // namespace

TEST(SpareBlocks, AFreedBlockGoesToTheNextObjectOfItsSizeOnceNothingHoldsIt)
{
    // On a thread of its own, so that it starts without spares.
    std::thread([] {
        const void* dropped = make<Object>(1).get();
        auto second = make<Object>(2);
        EXPECT_EQ(second.get(), dropped) << "a dropped object's block serves the next one";

        auto third = make<Object>(3);
        EXPECT_NE(third.get(), second.get());
        EXPECT_EQ(second->value, 2);
        EXPECT_EQ(third->value, 3);

        // A weak reference holds the block (count and object share it) until it goes too.
        std::weak_ptr<Object> watch = second;
        const void* watched = second.get();
        second.reset();
        auto fourth = make<Object>(4);
        EXPECT_NE(fourth.get(), watched);
        watch.reset();
        auto fifth = make<Object>(5);
        EXPECT_EQ(fifth.get(), watched);

        // More alive at once than a thread keeps spare, dropped, then made again: every live
        // object has a block of its own each time.
        for (int round = 0; round < 2; ++round) {
            std::vector<std::shared_ptr<Object>> many;
            std::set<const void*> blocks {fourth.get(), fifth.get()};
            for (int i = 0; i < 3 * platform::spare_blocks::kSpareBlocks; ++i) {
                many.push_back(make<Object>(i));
                blocks.insert(many.back().get());
            }
            EXPECT_EQ(blocks.size(), many.size() + 2) << "round " << round;
            for (int i = 0; i < int(many.size()); ++i)
                EXPECT_EQ(many[size_t(i)]->value, i) << "round " << round;
        }
        EXPECT_EQ(fourth->value, 4);
        EXPECT_EQ(fifth->value, 5);
    }).join();
}

TEST(SpareBlocks, ABlockFreedOnAnotherThreadServesThatThread)
{
    // A connection's objects are often made on one thread and let go of on another.
    std::thread([] {
        auto object = make<Object>(1);
        const void* block = object.get();
        std::thread([&] {
            object.reset();
            auto next = make<Object>(2);
            EXPECT_EQ(next.get(), block);
            EXPECT_EQ(next->value, 2);
        }).join();
    }).join();
}

#if defined(__SANITIZE_ADDRESS__)
TEST(SpareBlocksDeathTest, TouchingAGoneObjectsSpareBlockIsCaught)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            Object* gone = make<Object>(7).get();
            volatile int value = gone->value;
            (void)value;
        },
        "use-after-poison");
}
#endif
