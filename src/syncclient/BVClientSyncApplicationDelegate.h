// BVClientSyncApplicationDelegate: what the application hears of each client sync run that the
// background handler starts: its start and its end.
#pragma once

// The start and the end of a run come on the run's worker thread; an implementer moves them to
// the main thread itself and does not wait there. Each call has an empty default.
class BVClientSyncApplicationDelegate {
public:
    virtual ~BVClientSyncApplicationDelegate() = default;

    // Before the run; `withProgress` is whether it shows progress (the user started it).
    virtual void syncingDidStartOnMainThread(bool withProgress) { (void)withProgress; }
    // After the run, with its result.
    virtual void syncingDidFinishOnMainThread(bool success) { (void)success; }
    // A run that was asked for did not start and will not: the desktop to sync with was not
    // found, its look-up was cancelled, or the cloud service's location was refused. On the main
    // thread.
    virtual void syncingDidNotStart() { }
};
