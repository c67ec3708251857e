// BVCloudSyncingStepDelegate: what a step of the cloud-sync set-up wizard tells the driver that
// shows it: which of its two buttons the user chose.
#pragma once

#include <cstdint>

class BVCloudSyncingStepController;

class BVCloudSyncingStepDelegate {
public:
    static constexpr int64_t kCancelButton = 0;
    static constexpr int64_t kContinueButton = 1;

    virtual ~BVCloudSyncingStepDelegate() = default;

    // `index` is kCancelButton or kContinueButton. Main thread.
    virtual void didSelectButtonAtIndex(BVCloudSyncingStepController& step, int64_t index) = 0;
};
