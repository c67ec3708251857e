// BVSyncProgressController: sets a progress view up for a sync run: the sync icon, an empty
// message and description, the bar at 0 and the animation while the sheet shows.
#pragma once

#include "overview/BVProgressController.h"

#include <memory>

class BVImage;

class BVSyncProgressController : public BVProgressController {
public:
    // Loads the sync images into the shared image registry the first time a registry exists.
    BVSyncProgressController();

    void progressDidLoad() override;
    void progressWillAppear() override;
    void progressDidAppear() override;
    void progressWillDisappear() override;

    // Null when no registry holds them.
    static std::shared_ptr<BVImage> syncingIcon();
    static std::shared_ptr<BVImage> syncingErrorIcon();

private:
    static void loadImages();
};
