// BVClientSyncManager: the client side of sync. For now the device broker it works through and
// whether automatic sync is switched on and a server is configured; the sync run comes with the
// client sync engine.
#pragma once

#include <memory>

class EXBroker;

class BVClientSyncManager {
public:
    // Kept process-wide (strongly); null releases it.
    static void setDeviceBroker(std::shared_ptr<EXBroker> broker);
    static std::shared_ptr<EXBroker> deviceBroker();
    // True when the preference autoSyncing is on and a server device (mode 2) is stored whose
    // type is not 0, whose name is set and whose syncing mode is 0.
    static bool autoSyncingEnabledAndConfigured();
};
