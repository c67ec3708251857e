// The device-broker slot of the client sync manager, and its question whether automatic sync can
// run.
#include "sync/BVClientSyncManager.h"

#include "model/BVPreferences.h"
#include "storage/EXBroker.h"
#include "storage/EXSyncedDevice.h"

#include <mutex>

namespace {

// Passed to listIdsForMode, so ids of devices stored under other modes are not considered.
constexpr int32_t kServerDeviceMode = 2;

// The mutex guards the pointer, not the broker: load hands out its own reference, which is used
// after the lock is released.
struct Slot {
    std::mutex mutex;
    std::shared_ptr<EXBroker> broker;
};

Slot& clientSlot()
{
    static Slot slot;
    return slot;
}

void store(Slot& slot, std::shared_ptr<EXBroker> broker)
{
    std::lock_guard<std::mutex> lock(slot.mutex);
    // If this drops the last reference, the old broker is destroyed while the mutex is held, so
    // its destructor must not come back to this slot.
    slot.broker = std::move(broker);
}

std::shared_ptr<EXBroker> load(Slot& slot)
{
    std::lock_guard<std::mutex> lock(slot.mutex);
    return slot.broker;
}

} // namespace

void BVClientSyncManager::setDeviceBroker(std::shared_ptr<EXBroker> broker)
{
    store(clientSlot(), std::move(broker));
}

std::shared_ptr<EXBroker> BVClientSyncManager::deviceBroker()
{
    return load(clientSlot());
}

bool BVClientSyncManager::autoSyncingEnabledAndConfigured()
{
    // This reference keeps the broker alive through both queries below, even if another thread
    // replaces it meanwhile.
    auto broker = deviceBroker();
    if (!BVPreferences::autoSyncing() || !broker)
        return false;
    const auto ids = EXSyncedDevice::listIdsForMode(*broker, kServerDeviceMode);
    if (!ids || ids->empty())
        return false;
    const auto device = EXSyncedDevice::loadSyncedDevice(*broker, ids->front());
    return device && device->type() != 0 && !device->name().isEmpty()
        && device->syncingMode() == 0;
}
