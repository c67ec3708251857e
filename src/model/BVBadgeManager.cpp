// BVBadgeManager: the shared instance slot, the main-thread hop and the per-task change test.
#include "model/BVBadgeManager.h"

#include "core/QtHandOff.h"
#include "model/BVTask.h"


#include <mutex>

namespace {

constexpr int64_t kNoPreviousStatus = -1;

std::mutex& instanceMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<BVBadgeManager>& sharedInstance()
{
    static std::shared_ptr<BVBadgeManager> instance;
    return instance;
}

} // namespace

std::shared_ptr<BVBadgeManager> BVBadgeManager::instance()
{
    std::lock_guard<std::mutex> lock(instanceMutex());
    return sharedInstance();
}

void BVBadgeManager::setInstance(std::shared_ptr<BVBadgeManager> manager)
{
    std::shared_ptr<BVBadgeManager> previous;
    {
        std::lock_guard<std::mutex> lock(instanceMutex());
        previous = std::exchange(sharedInstance(), std::move(manager));
    }
    // `previous` is released here, outside the lock, in case its destructor asks for instance().
}

void BVBadgeManager::updateAllBadgeValues()
{
}

namespace {

// The HeldUpdates alive, and whether an update waits for them (main thread).
int heldUpdates = 0;
bool updateHeldBack = false;

} // namespace

BVBadgeManager::HeldUpdates::HeldUpdates()
{
    ++heldUpdates;
}

BVBadgeManager::HeldUpdates::~HeldUpdates()
{
    if (--heldUpdates > 0 || !std::exchange(updateHeldBack, false))
        return;
    if (const auto manager = instance())
        manager->updateAllBadgeValues();
}

bool BVBadgeManager::holdUpdate()
{
    if (heldUpdates == 0)
        return false;
    updateHeldBack = true;
    return true;
}

void BVBadgeManager::updateAllBadgeValuesOnMainThread()
{
    std::shared_ptr<BVBadgeManager> self = weak_from_this().lock();
    if (!self)
        return; // not shared-owned: nothing could keep it alive until the call runs
    platform::postToMainThread([self = std::move(self)] { self->updateAllBadgeValues(); });
}

void BVBadgeManager::updateBadgeValuesForTask(const BVTask& task, int64_t previousStatus,
                                              const QDateTime& previousDue,
                                              int64_t previousCategoryRef,
                                              int64_t previousProjectRef)
{
    // Callers pass -1 when they know no previous state; it is not the Scratchboard status here.
    if (previousStatus == kNoPreviousStatus) {
        updateAllBadgeValues();
        return;
    }
    const bool sameDue = task.due().isValid() == previousDue.isValid()
        && (!previousDue.isValid() || task.due() == previousDue);
    if (task.status() != previousStatus || !sameDue || task.categoryRef() != previousCategoryRef
        || task.projectRef() != previousProjectRef)
        updateAllBadgeValues();
}
