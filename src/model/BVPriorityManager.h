// BVPriorityManager: the priority vocabulary of tasks and projects: the icons of the five levels
// (0 Critical .. 4 Trivial) in two sizes, the priority chooser's choice set, and level names.
#pragma once

#include "values/BVImage.h"
#include "values/EXChoiceList.h"

#include <QString>

#include <cstdint>
#include <memory>

// Class operations only. The icons and the choice set are built once, on the first call of one of
// the operations that answer them: the icons are registered with the shared BVImageManager and
// taken back from it, so the registry must be installed before. An icon the registry does not
// hold leaves a null slot; without a registry every slot is null. The objects answered are the
// same on every call and must not be changed. Main thread only.
class BVPriorityManager {
public:
    BVPriorityManager() = delete;

    static constexpr int64_t kPriorityCount = 5;
    static constexpr int64_t kDefaultPriority = 2; // Medium, for new tasks and projects

    // 5 entries by priority; the numbers of the images count down ("Priority4" for Critical).
    static const BVImageMap& iconMap();
    static const BVImageMap& smallIconMap();
    // 5 items in priority order: localised name, icon index = value = the priority.
    static std::shared_ptr<EXChoiceList> choiceSet();
    // The level's localised name; a null string for a priority outside 0..4.
    static QString stringFromPriority(int64_t priority);
};
