// BVServerSyncManager: the local sync server's side. For now the device broker it works through;
// the served protocol comes with the sync service.
#pragma once

#include <memory>

class EXBroker;

class BVServerSyncManager {
public:
    // Kept process-wide (strongly); null releases it.
    static void setDeviceBroker(std::shared_ptr<EXBroker> broker);
    static std::shared_ptr<EXBroker> deviceBroker();
};
