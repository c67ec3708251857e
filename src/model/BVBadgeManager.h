// BVBadgeManager: the shared badge service. Whoever changes a task tells it, and the installed
// subclass (the application shell's) recomputes the sidebar, status and launcher counts.
#pragma once

#include <QDateTime>

#include <cstdint>
#include <memory>

class BVTask;

// The base does nothing on an update; the shell installs a subclass that overrides
// updateAllBadgeValues(). A manager must be owned by a std::shared_ptr (setInstance takes one),
// so that a queued update can keep it alive until it runs.
class BVBadgeManager : public std::enable_shared_from_this<BVBadgeManager> {
public:
    BVBadgeManager() = default;
    virtual ~BVBadgeManager() = default;
    BVBadgeManager(const BVBadgeManager&) = delete;
    BVBadgeManager& operator=(const BVBadgeManager&) = delete;

    // The shared instance; null until one is installed (callers then skip their badge calls).
    // Both are safe on any thread.
    static std::shared_ptr<BVBadgeManager> instance();
    // Replaces the shared instance; null removes it.
    static void setInstance(std::shared_ptr<BVBadgeManager> manager);

    // Recomputes and shows every badge. Main thread only; nothing in the base.
    virtual void updateAllBadgeValues();
    // Queues updateAllBadgeValues() on the main thread and returns at once, on any thread (also
    // on the main thread itself, where it runs on a later turn of the event loop). The queued
    // call keeps this manager alive until it has run. Without an application object there is no
    // main thread to run on and nothing happens.
    void updateAllBadgeValuesOnMainThread();
    // Calls updateAllBadgeValues() when the change of `task` from the previous values can move a
    // count: another status, due date, category or project. Dates are values here: an equal
    // previous due date is no change, and two absent dates are equal. A previous status of -1
    // stands for no previous state (a new, deleted or re-stated task) and always updates, even
    // for a task whose status is now -1 (Scratchboard).
    void updateBadgeValuesForTask(const BVTask& task, int64_t previousStatus,
                                  const QDateTime& previousDue, int64_t previousCategoryRef,
                                  int64_t previousProjectRef);

    // While one lives, updateAllBadgeValues() of the installed subclass waits; when the last one
    // ends, one update runs if any was asked for meanwhile. A change of many rows at once (a
    // thousand tasks deleted) asks for an update per row, and each counts the whole store.
    // Main thread only; they nest.
    class HeldUpdates {
    public:
        HeldUpdates();
        ~HeldUpdates();
        HeldUpdates(const HeldUpdates&) = delete;
        HeldUpdates& operator=(const HeldUpdates&) = delete;
    };

protected:
    // For a subclass's updateAllBadgeValues(): true while updates are held, the update then
    // noted to run when they are let go.
    static bool holdUpdate();
};
