// BVSyncProgressSheet: the sync server's progress on the main window.
#include "app/BVSyncProgressSheet.h"

#include "overview/BVApplicationDelegate.h"
#include "overview/BVOverview.h"
#include "overview/BVProgress.h"
#include "overview/BVSyncProgressController.h"
#include "overview/BVTool.h"
#include "overview/BVToolManager.h"

BVSyncProgressSheet::BVSyncProgressSheet() = default;

BVSyncProgressSheet::~BVSyncProgressSheet() = default;

void BVSyncProgressSheet::showProgress(bool indeterminate)
{
    if (!controller_)
        controller_ = std::make_shared<BVSyncProgressController>();
    // A sheet already on screen is left as it is, so a second call during a run neither changes
    // the kind of bar nor opens the sheet twice.
    if (BVProgress* progress = controller_->progress()) {
        if (progress->isShowing())
            return;
        progress->setIndeterminate(indeterminate);
    }
    // Without an active tool, or when the tool has no overview, nothing opens; the controller is
    // kept all the same.
    const auto tool = BVToolManager::activeTool();
    if (BVOverview* overview = tool ? tool->overview() : nullptr)
        overview->showProgressWithController(controller_);
}

void BVSyncProgressSheet::hideProgress()
{
    // Before the first showProgress() there is no controller, and hiding does nothing.
    BVProgress* progress = controller_ ? controller_->progress() : nullptr;
    if (progress && progress->isShowing())
        progress->close();
}

void BVSyncProgressSheet::updateProgress(const QString& message, const QString& description,
                                         bool error)
{
    // The texts are set whether or not the sheet is on screen.
    if (BVProgress* progress = controller_ ? controller_->progress() : nullptr) {
        if (error)
            progress->setIcon(BVSyncProgressController::syncingErrorIcon());
        progress->setMessage(message);
        progress->setDescription(description);
    }
}

void BVSyncProgressSheet::repositoryCleared()
{
    // With no application delegate there is no overview to reload.
    if (BVApplicationDelegate* shell = BVApplicationDelegate::instance())
        shell->reloadActiveOverview();
}
