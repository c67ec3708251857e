// The global queue's own pool: two to four threads, enough for blocking work beside the I/O pool.
#include "core/GlobalQueue.h"

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

#include <algorithm>
#include <thread>

namespace platform {

struct GlobalQueue::Pool {
    asio::thread_pool threads{std::clamp(std::thread::hardware_concurrency(), 2u, 4u)};
    ~Pool() { threads.join(); }
};

std::shared_ptr<GlobalQueue> GlobalQueue::instance()
{
    static std::shared_ptr<GlobalQueue> queue(new GlobalQueue());
    return queue;
}

GlobalQueue::GlobalQueue()
    : Queue(QString::fromLatin1(labelText()))
    , pool_(std::make_unique<Pool>())
{
}

GlobalQueue::~GlobalQueue() = default;

void GlobalQueue::async(Block block)
{
    asio::post(pool_->threads, [this, block = std::move(block)] {
        CurrentScope scope(this);
        block();
    });
}

void GlobalQueue::sync(const Block& block)
{
    CurrentScope scope(this);
    block();
}

} // namespace platform
