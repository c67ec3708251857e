// BVCloudInitialSyncingController: the wizard's last step: whether the first sync downloads the
// cloud's data or uploads this computer's, confirmed in an alert because either side is replaced.
#pragma once

#include "app/BVCloudChoiceStepController.h"

#include <optional>

class BVCloudInitialSyncingController : public BVCloudChoiceStepController {
public:
    static constexpr int64_t kDownload = 0;
    static constexpr int64_t kUpload = 1;

    BVCloudInitialSyncingController();

    int64_t initialSyncingChoice() const { return choice(); }
    // The choice the open confirmation is about; none when no confirmation was opened.
    std::optional<int64_t> confirmSheetIdentifier() const { return confirmSheetIdentifier_; }

    // Asks for confirmation in an alert on the form's window (application-modal without one).
    void didInvokeOkAction() override;
    // The alert's answer: 1 (Continue) stores the mode (1 download, 2 upload) and tells the
    // delegate Continue; 0 leaves the step open.
    void confirmationSheetDidEnd(int returnCode, int64_t choice);

private:
    std::optional<int64_t> confirmSheetIdentifier_;
};
