// NXMainThread: hands work of the HTTP client to the main thread's event loop.
#pragma once

#include <functional>

namespace NXMainThread {

// True on the thread of the application object (or on any thread when there is none).
bool isMainThread();
// Runs `work` at once on the main thread, else queues it there without waiting. Without an
// application object there is no main loop to queue on, so it runs at once.
void perform(std::function<void()> work);

} // namespace NXMainThread
