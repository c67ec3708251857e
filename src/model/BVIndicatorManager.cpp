/*
 * Registers a fixed set of indicator and marker images with the shared image registry, looks them
 * up again by identifier and hands them out through static accessors. The tables at the top supply
 * the resource names, identifier stems and title keys; small helpers combine them into the strings
 * used both to register and to look up. Whichever accessor is called first triggers build(), which
 * fills one Vocabulary, and later calls read that same object. Table position carries meaning
 * throughout: the row number is the indicator code, and MarkerIndex selects the single images.
 */
#include "model/BVIndicatorManager.h"

#include "values/BVImageManager.h"
#include "values/EXLocalizable.h"

#include <QString>
#include <QVariant>

#include <iterator>

namespace {

// A row's position in kIndicators is its indicator code, so inserting or reordering rows changes
// the meaning of codes already in use. The array size is fixed by kIndicatorCount, and leaving out
// a row would still compile, with null strings in the last entry.
struct Indicator {
    const char* imageName; // base name of the image resources
    const char* stem;      // stem of the registry identifiers
    const char* titleKey;  // text-table key of the chooser's title
};

// By code.
const Indicator kIndicators[BVIndicatorManager::kIndicatorCount] = {
    {"waiting", "WaitingFor", "CoffeeCup"},  {"task", "ToDo", "Checkmark"},
    {"phone", "Call", "Phone"},              {"email", "Email", "Email"},
    {"question", "Question", "QuestionMark"}, {"problems", "Issue", "ExclamationMark"},
    {"ideas", "Idea", "LightBulb"},          {"agenda", "Agenda", "List"},
    {"errands", "Errands", "ShoppingBag"},   {"computer", "Computer", "Computer"},
    {"home", "Home", "Home"},                {"office", "Office", "Office"},
    {"review", "Review", "Glasses"},         {"gear", "Gear", "Gear"},
    {"music", "Music", "Music"},             {"photo", "Photo", "Camera"},
    {"wave", "Wave", "Wave"},                {"decision", "Decision", "Decision"},
    {"development", "Hammer", "Hammer"},     {"money", "Money", "Money"},
    {"megaphone", "Megaphone", "Megaphone"}, {"brush", "Brush", "Brush"},
    {"app", "App", "App"},                   {"bug", "Bug", "Bug"},
    {"car", "Car", "Car"},                   {"cloud", "Cloud", "Cloud"},
    {"cooking", "Cooking", "Cooking"},       {"game", "Game", "Game"},
    {"plane", "Plane", "Plane"},             {"star", "Star", "Star"},
    {"tv", "TV", "TV"},
};

const int64_t kHammer = 18;

// The large hammer icons have always been registered without the "r" of "Indicator"; lookups use
// the same strings, and other code may already ask for them by these identifiers.
QString iconIdentifier(int64_t code)
{
    // Code 18 gives "IndicatoHammer", while code 12 gives "IndicatorReview". The code indexes
    // kIndicators without a range check, so callers must keep it within 0..30.
    return (code == kHammer ? QStringLiteral("Indicato") : QStringLiteral("Indicator"))
           + QLatin1String(kIndicators[code].stem);
}

QString smallIconIdentifier(int64_t code)
{
    // The small variants have no special case for the hammer: code 18 gives
    // "IndicatorHammerSmall".
    return QStringLiteral("Indicator") + QLatin1String(kIndicators[code].stem)
           + QStringLiteral("Small");
}

QString projectIconIdentifier(int64_t code)
{
    return (code == kHammer ? QStringLiteral("IndicatoProject")
                            : QStringLiteral("IndicatorProject"))
           + QLatin1String(kIndicators[code].stem);
}

QString smallProjectIconIdentifier(int64_t code)
{
    return QStringLiteral("IndicatorProject") + QLatin1String(kIndicators[code].stem)
           + QStringLiteral("Small");
}

// The prefix selects the project style and the suffix the small size. For code 12, "project-" and
// "-s" give "project-review-s", while two empty strings give plain "review".
QString imageName(int64_t code, const char* prefix, const char* suffix)
{
    return QLatin1String(prefix) + QLatin1String(kIndicators[code].imageName)
           + QLatin1String(suffix);
}

// Single images: resource name and identifier, in registration order after the maps' images.
struct Single {
    const char* imageName;
    const char* identifier;
};
const Single kMarkers[] = {
    {"indicator_due", "MarkerDue"},
    {"indicator_due2", "MarkerDueAlternate"},
    {"indicator_due3", "MarkerDueWhite"},
    {"indicator_recurring", "MarkerRecurring"},
    {"indicator_recurring2", "MarkerRecurringAlternate"},
    {"indicator_recurring3", "MarkerRecurringWhite"},
    {"indicator_next", "MarkerNext"},
    {"indicator_next2", "MarkerNextAlternate"},
    {"indicator_next3", "MarkerNextWhite"},
    {"overdue", "IndicatorOverlayOverdue"},
    {"scratchboard-status1", "ScratchStatusActionable"},
    {"scratchboard-status2", "ScratchStatusCompleted"},
};
// Indexes into kMarkers and Vocabulary::markers, so the enumerators must stay in the order of the
// table's rows. MarkerCount has to remain last because it sizes the array.
enum MarkerIndex {
    MarkerDue,
    MarkerDueAlternate,
    MarkerDueWhite,
    MarkerRepeating,
    MarkerRepeatingAlternate,
    MarkerRepeatingWhite,
    MarkerNext,
    MarkerNextAlternate,
    MarkerNextWhite,
    OverdueOverlay,
    ScratchboardActionable,
    ScratchboardCompleted,
    MarkerCount
};
// Catches a row added on one side only. It compares counts, not order, so swapping two rows would
// compile and hand out the wrong icons.
static_assert(std::size(kMarkers) == MarkerCount);

const QString kProject = QStringLiteral("IndicatorProject");
const QString kMiscellaneous = QStringLiteral("IndicatorProjectMiscellaneous");
const QString kMiscellaneousSmall = QStringLiteral("IndicatorProjectMiscellaneousSmall");

// Everything the accessors answer from. The four maps run parallel by code, and the two project
// maps hold one extra entry at the end.
struct Vocabulary {
    BVImageMap icons;
    BVImageMap smallIcons;
    BVImageMap projectIcons;
    BVImageMap smallProjectIcons;
    std::shared_ptr<EXChoiceList> choices;
    std::shared_ptr<BVImage> project;
    std::shared_ptr<BVImage> miscellaneous;
    std::shared_ptr<BVImage> miscellaneousSmall;
    std::shared_ptr<BVImage> markers[MarkerCount];
};

// Gives null both when there is no registry and when the registry answers null for the identifier,
// so build() can store the result without checking it.
std::shared_ptr<BVImage> lookUp(const QString& identifier)
{
    const BVImageManager* images = BVImageManager::instance();
    return images ? images->imageWithIdentifier(identifier) : nullptr;
}

// Works in two passes: first it registers 139 images (four sets of 31, three project images and
// twelve markers), then it collects them by identifier. The collecting pass also runs without a
// registry, which gives maps of full length filled with nulls.
Vocabulary build()
{
    const int64_t count = BVIndicatorManager::kIndicatorCount;
    if (BVImageManager* images = BVImageManager::instance()) {
        for (int64_t code = 0; code < count; ++code)
            images->loadImageWithName(imageName(code, "", ""), iconIdentifier(code));
        for (int64_t code = 0; code < count; ++code)
            images->loadImageWithName(imageName(code, "project-", ""), projectIconIdentifier(code));
        images->loadImageWithName(QStringLiteral("project-task"), kProject);
        images->loadImageWithName(QStringLiteral("project-misc"), kMiscellaneous);
        for (int64_t code = 0; code < count; ++code)
            images->loadImageWithName(imageName(code, "", "-s"), smallIconIdentifier(code));
        for (int64_t code = 0; code < count; ++code)
            images->loadImageWithName(imageName(code, "project-", "-s"),
                                      smallProjectIconIdentifier(code));
        images->loadImageWithName(QStringLiteral("project-misc-s"), kMiscellaneousSmall);
        for (const Single& marker : kMarkers)
            images->loadImageWithName(QLatin1String(marker.imageName),
                                      QLatin1String(marker.identifier));
    }

    // One loop fills all four maps, appending even a null result. Skipping a missing image would
    // shift the later entries, and an index would no longer equal its code.
    Vocabulary v;
    for (int64_t code = 0; code < count; ++code) {
        v.icons.append(lookUp(iconIdentifier(code)));
        v.smallIcons.append(lookUp(smallIconIdentifier(code)));
        v.projectIcons.append(lookUp(projectIconIdentifier(code)));
        v.smallProjectIcons.append(lookUp(smallProjectIconIdentifier(code)));
    }
    v.project = lookUp(kProject);
    v.miscellaneous = lookUp(kMiscellaneous);
    v.miscellaneousSmall = lookUp(kMiscellaneousSmall);
    // Appended after the loop so that it lands at index 31, which is
    // kProjectOverlayMiscellaneousIndex. The map entry and the single icon share one image object.
    v.projectIcons.append(v.miscellaneous);
    v.smallProjectIcons.append(v.miscellaneousSmall);

    v.choices = std::make_shared<EXChoiceList>();
    for (int64_t code = 0; code < count; ++code) {
        // Titles are localised here once and kept, so a change of language after the first call
        // does not reach the choice list.
        const QString title = EXLocalizable::localize(QLatin1String(kIndicators[code].titleKey));
        v.choices->addItemWithTitle(title, code, QVariant(qint64(code)));
    }

    for (int i = 0; i < MarkerCount; ++i)
        v.markers[i] = lookUp(QLatin1String(kMarkers[i].identifier));
    return v;
}

// Single point of access to the built data. Nothing called from build() may come back here,
// because re-entering the initialisation of a local static is undefined behaviour.
const Vocabulary& vocabulary()
{
    static const Vocabulary v = build();
    return v;
}

} // namespace

// The reference points into the static Vocabulary, so it stays valid until static objects are
// destroyed at program exit.
const BVImageMap& BVIndicatorManager::iconMap()
{
    return vocabulary().icons;
}

const BVImageMap& BVIndicatorManager::smallIconMap()
{
    return vocabulary().smallIcons;
}

const BVImageMap& BVIndicatorManager::iconProjectOverlayMap()
{
    return vocabulary().projectIcons;
}

const BVImageMap& BVIndicatorManager::smallIconProjectOverlayMap()
{
    return vocabulary().smallProjectIcons;
}

// Copies the pointer, not the list: all callers share one EXChoiceList, and a change made through
// it would show up everywhere.
std::shared_ptr<EXChoiceList> BVIndicatorManager::choiceSet()
{
    return vocabulary().choices;
}

std::shared_ptr<BVImage> BVIndicatorManager::iconIndicatorProjectMiscellaneous()
{
    return vocabulary().miscellaneous;
}

std::shared_ptr<BVImage> BVIndicatorManager::smallIconIndicatorProjectMiscellaneous()
{
    return vocabulary().miscellaneousSmall;
}

std::shared_ptr<BVImage> BVIndicatorManager::iconIndicatorProject()
{
    return vocabulary().project;
}

std::shared_ptr<BVImage> BVIndicatorManager::iconMarkerDue()
{
    return vocabulary().markers[MarkerDue];
}

std::shared_ptr<BVImage> BVIndicatorManager::iconMarkerDueAlternate()
{
    return vocabulary().markers[MarkerDueAlternate];
}

std::shared_ptr<BVImage> BVIndicatorManager::iconMarkerDueWhite()
{
    return vocabulary().markers[MarkerDueWhite];
}

// The "Repeating" accessors answer the images registered under the "MarkerRecurring" identifiers:
// MarkerRepeating is index 3, and so is that row of kMarkers.
std::shared_ptr<BVImage> BVIndicatorManager::iconMarkerRepeating()
{
    return vocabulary().markers[MarkerRepeating];
}

std::shared_ptr<BVImage> BVIndicatorManager::iconMarkerRepeatingAlternate()
{
    return vocabulary().markers[MarkerRepeatingAlternate];
}

std::shared_ptr<BVImage> BVIndicatorManager::iconMarkerRepeatingWhite()
{
    return vocabulary().markers[MarkerRepeatingWhite];
}

std::shared_ptr<BVImage> BVIndicatorManager::iconMarkerNext()
{
    return vocabulary().markers[MarkerNext];
}

std::shared_ptr<BVImage> BVIndicatorManager::iconMarkerNextAlternate()
{
    return vocabulary().markers[MarkerNextAlternate];
}

std::shared_ptr<BVImage> BVIndicatorManager::iconMarkerNextWhite()
{
    return vocabulary().markers[MarkerNextWhite];
}

std::shared_ptr<BVImage> BVIndicatorManager::overdueOverlayIcon()
{
    // The overlay and the two Scratchboard icons sit in the same array as the row markers, at
    // indexes 9 to 11.
    return vocabulary().markers[OverdueOverlay];
}

std::shared_ptr<BVImage> BVIndicatorManager::iconScratchboardActionable()
{
    return vocabulary().markers[ScratchboardActionable];
}

std::shared_ptr<BVImage> BVIndicatorManager::iconScratchboardCompleted()
{
    return vocabulary().markers[ScratchboardCompleted];
}
