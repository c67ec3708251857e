// BVIndicatorManager: the indicator vocabulary of categories and projects: the icons of the 31
// indicator codes in four sizes and styles, the indicator chooser's choice set, and the single
// icons of the row markers, the overdue overlay and the Scratchboard statuses.
#pragma once

#include "values/BVImage.h"
#include "values/EXChoiceList.h"

#include <cstdint>
#include <memory>

// Class operations only. Everything is built once, on the first call of any of them: the icons
// are registered with the shared BVImageManager and taken back from it, so the registry must be
// installed before. An icon the registry does not hold leaves a null slot (maps stay positional)
// or a null single icon, which draws nothing; without a registry every icon is null. The objects
// answered are the same on every call and must not be changed. Main thread only.
class BVIndicatorManager {
public:
    BVIndicatorManager() = delete;

    static constexpr int64_t kIndicatorCount = 31; // codes 0..30
    // Index of the Miscellaneous project icon in the project overlay maps (after the 31 codes).
    static constexpr int64_t kProjectOverlayMiscellaneousIndex = 31;

    static const BVImageMap& iconMap();                    // 31 entries, by code
    static const BVImageMap& smallIconMap();               // 31 entries, by code
    static const BVImageMap& iconProjectOverlayMap();      // 32 entries, the last Miscellaneous
    static const BVImageMap& smallIconProjectOverlayMap(); // 32 entries, the last Miscellaneous
    // 31 items in code order: localised title, icon index = value = the code.
    static std::shared_ptr<EXChoiceList> choiceSet();

    static std::shared_ptr<BVImage> iconIndicatorProjectMiscellaneous();
    static std::shared_ptr<BVImage> smallIconIndicatorProjectMiscellaneous();
    // The generic project pictogram, for a project without a category.
    static std::shared_ptr<BVImage> iconIndicatorProject();
    static std::shared_ptr<BVImage> iconMarkerDue();
    static std::shared_ptr<BVImage> iconMarkerDueAlternate();
    static std::shared_ptr<BVImage> iconMarkerDueWhite(); // on selected rows
    static std::shared_ptr<BVImage> iconMarkerRepeating();
    static std::shared_ptr<BVImage> iconMarkerRepeatingAlternate();
    static std::shared_ptr<BVImage> iconMarkerRepeatingWhite();
    static std::shared_ptr<BVImage> iconMarkerNext();
    static std::shared_ptr<BVImage> iconMarkerNextAlternate();
    static std::shared_ptr<BVImage> iconMarkerNextWhite();
    static std::shared_ptr<BVImage> overdueOverlayIcon();
    static std::shared_ptr<BVImage> iconScratchboardActionable();
    static std::shared_ptr<BVImage> iconScratchboardCompleted();
};
