// A thread's spare read buffer: only storage nobody else holds is ever handed to the next read.
#include "core/SpareBytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <thread>

namespace {

// Runs on a thread of its own, so that every case starts without a spare.
void onFreshThread(const std::function<void()>& body)
{
    std::thread thread(body);
    thread.join();
}

QByteArray bufferOf(qsizetype size, char fill)
{
    QByteArray bytes(size, fill);
    return bytes;
}

} // namespace

TEST(SpareBytes, OnlyStorageNobodyElseHoldsGoesToTheNextRead)
{
    // `asked` beyond the buffer's capacity: kMoreThanHeld.
    constexpr qsizetype kMoreThanHeld = -1;
    struct Case {
        const char* name;
        std::function<QByteArray(QByteArray* keptElsewhere)> given;
        qsizetype asked;
        bool taken;
    };
    const Case cases[] = {
        {"own small buffer", [](QByteArray*) { return bufferOf(64, 'a'); }, 64, true},
        {"own buffer, less asked", [](QByteArray*) { return bufferOf(64, 'a'); }, 10, true},
        {"own buffer, more asked", [](QByteArray*) { return bufferOf(64, 'a'); }, kMoreThanHeld,
         false},
        {"shared with another holder",
         [](QByteArray* kept) {
             *kept = bufferOf(64, 'k');
             return *kept;
         },
         10, false},
        {"a view of someone's bytes",
         [](QByteArray* kept) {
             *kept = bufferOf(64, 'k');
             return QByteArray::fromRawData(kept->constData(), kept->size());
         },
         10, false},
        {"too large to keep", [](QByteArray*) { return bufferOf(1 << 20, 'a'); }, 10, false},
        {"null", [](QByteArray*) { return QByteArray(); }, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        onFreshThread([&c] {
            QByteArray keptElsewhere;
            QByteArray given = c.given(&keptElsewhere);
            const QByteArray keptBefore = QByteArray(keptElsewhere.constData(),
                                                     keptElsewhere.size()); // a deep copy
            const char* storage = given.constData();
            const qsizetype asked = c.asked == kMoreThanHeld ? given.capacity() + 1 : c.asked;
            platform::SpareBytes::giveBack(given);
            EXPECT_TRUE(given.isNull());
            QByteArray target;
            platform::SpareBytes::takeInto(target, asked);
            EXPECT_EQ(target.capacity() > 0, c.taken);
            if (target.capacity() > 0) {
                EXPECT_EQ(target.constData(), storage);
                // The reader writes into what it took; nobody else may see that.
                target.resize(asked);
                std::memset(target.data(), 'w', size_t(asked));
            }
            EXPECT_EQ(keptElsewhere, keptBefore);
            // Taken once at most: the next read allocates its own.
            QByteArray next;
            platform::SpareBytes::takeInto(next, 1);
            EXPECT_EQ(next.capacity() > 0, !c.taken && c.asked == kMoreThanHeld);
        });
    }
}

TEST(SpareBytes, ABufferInUseIsNeverSwappedOut)
{
    onFreshThread([] {
        QByteArray given = bufferOf(64, 'a');
        platform::SpareBytes::giveBack(given);
        // A read with bytes of its own already keeps them.
        QByteArray target = bufferOf(8, 'x');
        platform::SpareBytes::takeInto(target, 4);
        EXPECT_EQ(target, bufferOf(8, 'x'));
        // The spare is still there for a read without storage.
        QByteArray fresh;
        platform::SpareBytes::takeInto(fresh, 64);
        EXPECT_GE(fresh.capacity(), 64);
    });
}

TEST(SpareBytes, EachThreadHasItsOwn)
{
    QByteArray given = bufferOf(64, 'a');
    platform::SpareBytes::giveBack(given);
    onFreshThread([] {
        QByteArray target;
        platform::SpareBytes::takeInto(target, 1);
        EXPECT_EQ(target.capacity(), 0);
    });
    QByteArray target;
    platform::SpareBytes::takeInto(target, 64);
    EXPECT_GE(target.capacity(), 64);
}

TEST(SpareBytes, EachReadTakesTheSmallestSpareThatHoldsIt)
{
    // A request's small read buffer and its reply's larger one circulate together: a small read
    // taking the large one would leave the next reply none.
    onFreshThread([] {
        QByteArray small = bufferOf(64, 's');
        QByteArray large = bufferOf(4096, 'l');
        const char* smallStorage = small.constData();
        const char* largeStorage = large.constData();
        platform::SpareBytes::giveBack(large);
        platform::SpareBytes::giveBack(small);
        // A third has no place: it is let go.
        QByteArray third = bufferOf(64, 't');
        platform::SpareBytes::giveBack(third);
        EXPECT_TRUE(third.isNull());

        QByteArray read;
        platform::SpareBytes::takeInto(read, 36);
        EXPECT_EQ(read.constData(), smallStorage);
        QByteArray head;
        platform::SpareBytes::takeInto(head, 400);
        EXPECT_EQ(head.constData(), largeStorage);
        QByteArray none;
        platform::SpareBytes::takeInto(none, 1);
        EXPECT_EQ(none.capacity(), 0);
    });
}
