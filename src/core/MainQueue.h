// platform::MainQueue: blocks run on the main thread through Qt's event loop.
#pragma once

#include "core/Queue.h"

namespace platform {

class MainQueue final : public Queue {
public:
    // The process-wide instance (label "com.brivanta.main-thread").
    static std::shared_ptr<MainQueue> instance();
    static const char* labelText() { return "com.brivanta.main-thread"; }

    // Queued to the application object; dropped when no application object exists.
    void async(Block block) override;
    // On the main thread runs at once; elsewhere waits until the event loop has run it. Never call
    // it from a thread the main thread waits for.
    void sync(const Block& block) override;

    static bool isMainThread();

private:
    MainQueue();
};

} // namespace platform
