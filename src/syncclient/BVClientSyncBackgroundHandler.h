// BVClientSyncBackgroundHandler: the one place every client sync run starts from: it picks the
// cloud service or the paired desktop by the stored server device, makes the client (looking the
// desktop up on the local network first) and runs the sync on a worker thread.
#pragma once

#include "syncclient/EXRESTServiceBrokerDelegate.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

class BVClient;
class BVClientSyncApplicationDelegate;
class EXProgressHandler;

// Lives on the main thread: every operation but the run itself is called there, and the service
// broker's answers come there through its event loop. One exists per process
// (BVClientSyncManager::backgroundHandler). One sync at a time: a start while a look-up or a run
// is pending only logs a line (the run's own test-and-set stays the last guard).
class BVClientSyncBackgroundHandler : public EXRESTServiceBrokerDelegate {
public:
    // With a service broker for "_brivanta._tcp" that answers to it.
    BVClientSyncBackgroundHandler();
    // Waits for the runs it started.
    ~BVClientSyncBackgroundHandler() override;
    BVClientSyncBackgroundHandler(const BVClientSyncBackgroundHandler&) = delete;
    BVClientSyncBackgroundHandler& operator=(const BVClientSyncBackgroundHandler&) = delete;

    EXRESTServiceBroker& serviceBroker() { return *serviceBroker_; }
    // The progress handler of a peer run whose server is being looked up; null when none.
    const std::shared_ptr<EXProgressHandler>& bonjourProgressHandler() const
    {
        return bonjourProgressHandler_;
    }

    // Told of every run's start and end; not owned, null for none. Its owner clears it before it
    // goes; clearing waits for a call in progress to return.
    void setApplicationDelegate(BVClientSyncApplicationDelegate* delegate);

    // By the stored server device: the cloud (type 6) or a desktop on the local network (type
    // 3). No device, another type, or a sync already pending (syncPending): nothing happens and
    // the handler (null for a run without progress display) hears nothing.
    void startSyncingWithProgressHandler(std::shared_ptr<EXProgressHandler> handler);
    // A run against the cloud service. When the service's location is refused no run starts:
    // status 2 and the handler's progressDidStop(false).
    void startCloudSyncingWithProgressHandler(std::shared_ptr<EXProgressHandler> handler);
    // Looks the server device's name and alias names up, waiting at most the preference
    // autoSyncingTimeout; the run starts when a connection is made.
    void startMacBonjourSyncingWithProgressHandler(std::shared_ptr<EXProgressHandler> handler);
    // Runs the sync with the client on a worker thread; both are kept until the run ends.
    void startSyncingBackgroundTaskWithClient(std::shared_ptr<BVClient> client,
                                              std::shared_ptr<EXProgressHandler> handler);
    // The worker's part: the application delegate hears the start, the run blocks, the
    // application delegate hears the result.
    void operationSyncRepositoryWithClient(BVClient* client, EXProgressHandler* handler);
    // Stops a pending look-up; otherwise asks the running merge to stop between its phases.
    void cancelSyncing();

    // Whether a sync is under way: a look-up pending, a run started here that has yet to report
    // its end, or any run in progress. Main thread.
    bool syncPending() const;
    // Whether the look-up of the desktop a run goes to is pending.
    bool lookUpPending() const { return lookUpPending_; }

    // Whether a run started here has yet to end.
    bool backgroundTasksRunning();
    // Whether a run started here, or the look-up of the desktop a run goes to, has yet to tell
    // the application delegate its end (syncingDidFinishOnMainThread or syncingDidNotStart).
    // Main thread.
    bool hasUnreportedRun() const;
    // Blocks until every run started here has ended (quitting, tests). Not on the main thread
    // while a run may still need it.
    void waitForBackgroundTasks();

    void didCreateConnection(EXRESTServiceBroker& broker,
                             std::shared_ptr<EXRESTConnection> connection) override;
    void serviceBrokerFailedCreatingConnectionForLocalService(EXRESTServiceBroker& broker) override;

private:
    // The worker's part; `counted` runs were counted in unreportedRuns_ when queued.
    void runSync(BVClient* client, EXProgressHandler* handler, bool counted);
    // Tells the application delegate that the run asked for will not come.
    void reportNotStarted();

    std::unique_ptr<EXRESTServiceBroker> serviceBroker_;
    std::shared_ptr<EXProgressHandler> bonjourProgressHandler_;
    // From the look-up's start to its connection, failure or cancel; a connection handed over
    // outside it is not ours to run.
    bool lookUpPending_ = false;
    std::mutex delegateMutex_;
    BVClientSyncApplicationDelegate* applicationDelegate_ = nullptr;
    std::mutex tasksMutex_;
    std::condition_variable tasksEnded_;
    int runningTasks_ = 0;
    std::atomic<int> unreportedRuns_{0};
};
