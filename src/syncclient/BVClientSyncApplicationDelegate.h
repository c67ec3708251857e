// BVClientSyncApplicationDelegate: what the application hears of each client sync run that the
// background handler starts: its start and its end.
#pragma once

// Both calls come on the run's worker thread; an implementer moves them to the main thread
// itself and does not wait there. Each has an empty default.
class BVClientSyncApplicationDelegate {
public:
    virtual ~BVClientSyncApplicationDelegate() = default;

    // Before the run; `withProgress` is whether it shows progress (the user started it).
    virtual void syncingDidStartOnMainThread(bool withProgress) { (void)withProgress; }
    // After the run, with its result.
    virtual void syncingDidFinishOnMainThread(bool success) { (void)success; }
};
