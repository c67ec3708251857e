// BVMacBadgeManager: the desktop's badge service: after a data change it refreshes the status
// bar, the launcher's count of tasks due today, the sidebar's badges and the navigation list of
// the Projects or Categories tool, keeping what is selected and what is hidden.
#pragma once

#include "model/BVBadgeManager.h"

#include <functional>

class BVMacBadgeManager : public BVBadgeManager {
public:
    // `setLauncherCount` shows the count on the launcher icon (1 or more) or hides it (below 1);
    // empty: no launcher.
    explicit BVMacBadgeManager(std::function<void(int64_t)> setLauncherCount = {});

    // Ends a deferral of Today's count (BVMacSourceListController::setTodayCountDeferred).
    void updateAllBadgeValues() override;
    // Ends a deferral of Today's count and shows that count on the launcher and on Today's row
    // of the sidebar; the other badges stay as they are.
    void updateTodayBadgeValues();

private:
    std::function<void(int64_t)> setLauncherCount_;
};
