// BVFormFields: the choice lists and icon maps of the pop-up fields.
#include "overview/BVFormFields.h"

#include "model/BVIndicatorManager.h"
#include "model/BVObjectManager.h"
#include "model/BVPriorityManager.h"
#include "model/BVProject.h"
#include "model/BVTaskVocabulary.h"
#include "values/NXEnvironment.h"

// Maps each kind of pop-up field to the choices it offers and to the icons that go with them. Both
// functions ask the model classes on each call and keep nothing themselves. The field table passes
// None for a position outside its sections, so null and the empty map are ordinary answers.
std::shared_ptr<EXChoiceList> BVFormChoiceSet(BVFormChoice choice)
{
    switch (choice) {
    case BVFormChoice::TaskProject:
        return BVObjectManager::projectChoiceSet();
    case BVFormChoice::TaskStatus:
        return BVTaskVocabulary::statusChoiceSet();
    case BVFormChoice::Priority:
        return BVPriorityManager::choiceSet();
    case BVFormChoice::Repeat:
        return BVTaskVocabulary::repeatChoiceSet();
    case BVFormChoice::Category:
        return BVObjectManager::categoryChoiceSet();
    case BVFormChoice::ProjectStatus:
        return BVProject::statusChoiceSet();
    case BVFormChoice::Indicator:
        return BVIndicatorManager::choiceSet();
    // There is no default label, so a compiler that checks enum switches can point out a choice
    // added later without a list.
    case BVFormChoice::None:
        break;
    }
    return nullptr;
}

BVImageMap BVFormChoiceIconMap(BVFormChoice choice)
{
    switch (choice) {
    case BVFormChoice::TaskProject:
        return BVIndicatorManager::smallIconProjectOverlayMap();
    case BVFormChoice::TaskStatus:
        return BVTaskVocabulary::smallStatusIconMap();
    case BVFormChoice::Priority:
        return BVPriorityManager::smallIconMap();
    case BVFormChoice::Category:
        return BVIndicatorManager::smallIconMap();
    case BVFormChoice::ProjectStatus:
        return BVProject::smallStatusIconMap();
    case BVFormChoice::Indicator:
        return NXEnvironment::isDesktop() ? BVIndicatorManager::smallIconMap()
                                          : BVIndicatorManager::iconMap();
    // Repeat shares the empty map with None, yet its field still gets a list from BVFormChoiceSet.
    case BVFormChoice::Repeat:
    case BVFormChoice::None:
        break;
    }
    return BVImageMap();
}
