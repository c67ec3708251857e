// BVSyncProgressSheet: the sync server's observer that the application installs: shows pairings
// and runs in a progress sheet on the active tool's overview, and reloads that tool when a client
// emptied the repository.
#pragma once

#include "syncserver/BVServerSyncObserver.h"

#include <memory>

class BVSyncProgressController;

// Main thread only, as every observer call.
class BVSyncProgressSheet : public BVServerSyncObserver {
public:
    BVSyncProgressSheet();
    ~BVSyncProgressSheet() override;

    // The sheet's controller is made on first show and kept for the next.
    void showProgress(bool indeterminate) override;
    void hideProgress() override;
    void updateProgress(const QString& message, const QString& description,
                        bool error) override;
    void repositoryCleared() override;

private:
    std::shared_ptr<BVSyncProgressController> controller_;
};
