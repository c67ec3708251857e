/*
 * Checks the indicator icons against a table of expected names, where an entry's position is its
 * indicator code. Each test but the last installs a recording image manager before it first asks
 * for an icon, since the icons come from that registry. The tests then compare the maps, the
 * choice set and the single icons with the table, and the recorded loads with a fixed order. The
 * remaining cases cover repeated access, images that cannot be loaded and running with no
 * registry. In those last two, the maps must keep their size, because codes are used as indexes.
 */
#include "RecordingImageManager.h"

#include "model/BVIndicatorManager.h"

#include <gtest/gtest.h>

namespace {

struct Code {
    const char* image; // base resource name
    const char* icon;  // identifiers: icon, small icon, project overlay, small project overlay
    const char* smallIcon;
    const char* project;
    const char* smallProject;
    // Key of the choice's title in the text table, not the title itself.
    const char* titleKey;
};

// Joins adjacent string literals, so the arguments must be literals too. CODE("phone", "Call",
// "Phone") gives "IndicatorCall", "IndicatorCallSmall", "IndicatorProjectCall" and
// "IndicatorProjectCallSmall".
#define CODE(image, stem, key)                                                                     \
    {image, "Indicator" stem, "Indicator" stem "Small", "IndicatorProject" stem,                   \
     "IndicatorProject" stem "Small", key}

// The position is the code, so entries must not be reordered: "waiting" is 0, "development" 18 and
// "tv" 30. With the size written out, a surplus entry does not compile, while a missing one would
// leave null pointers at the end.
const Code kCodes[31] = {
    CODE("waiting", "WaitingFor", "CoffeeCup"),
    CODE("task", "ToDo", "Checkmark"),
    CODE("phone", "Call", "Phone"),
    CODE("email", "Email", "Email"),
    CODE("question", "Question", "QuestionMark"),
    CODE("problems", "Issue", "ExclamationMark"),
    CODE("ideas", "Idea", "LightBulb"),
    CODE("agenda", "Agenda", "List"),
    CODE("errands", "Errands", "ShoppingBag"),
    CODE("computer", "Computer", "Computer"),
    CODE("home", "Home", "Home"),
    CODE("office", "Office", "Office"),
    CODE("review", "Review", "Glasses"),
    CODE("gear", "Gear", "Gear"),
    CODE("music", "Music", "Music"),
    CODE("photo", "Photo", "Camera"),
    CODE("wave", "Wave", "Wave"),
    CODE("decision", "Decision", "Decision"),
    // The large hammer icons are registered without the "r".
    {"development", "IndicatoHammer", "IndicatorHammerSmall", "IndicatoProjectHammer",
     "IndicatorProjectHammerSmall", "Hammer"},
    CODE("money", "Money", "Money"),
    CODE("megaphone", "Megaphone", "Megaphone"),
    CODE("brush", "Brush", "Brush"),
    CODE("app", "App", "App"),
    CODE("bug", "Bug", "Bug"),
    CODE("car", "Car", "Car"),
    CODE("cloud", "Cloud", "Cloud"),
    CODE("cooking", "Cooking", "Cooking"),
    CODE("game", "Game", "Game"),
    CODE("plane", "Plane", "Plane"),
    CODE("star", "Star", "Star"),
    CODE("tv", "TV", "TV"),
};

// Neither check is fatal, so a wrong identifier does not hide a wrong name. The label ends up in
// the failure message.
void expectImage(const std::shared_ptr<BVImage>& image, const QString& identifier,
                 const QString& name, const char* what)
{
    EXPECT_EQ(identifierOf(image), identifier) << what;
    EXPECT_EQ(nameOf(image), name) << what;
}

} // namespace

TEST(IndicatorManager, EveryCodeHasItsFourIconsAndItsChoice)
{
    RecordingImageManager::install();
    const BVImageMap& icons = BVIndicatorManager::iconMap();
    const BVImageMap& small = BVIndicatorManager::smallIconMap();
    const BVImageMap& projects = BVIndicatorManager::iconProjectOverlayMap();
    const BVImageMap& smallProjects = BVIndicatorManager::smallIconProjectOverlayMap();
    const auto choices = BVIndicatorManager::choiceSet();
    // The sizes are asserted because the code below indexes straight into the maps, up to 30 for
    // the plain ones and up to 31 for the overlays.
    ASSERT_EQ(icons.size(), 31);
    ASSERT_EQ(small.size(), 31);
    ASSERT_EQ(projects.size(), 32);
    ASSERT_EQ(smallProjects.size(), 32);
    ASSERT_EQ(choices->sectionCount(), 1);
    ASSERT_EQ(choices->itemCount(), 31);

    for (int code = 0; code < 31; ++code) {
        // Adds the code to every failure message from this round of the loop.
        SCOPED_TRACE(code);
        const Code& c = kCodes[code];
        const QString image = QLatin1String(c.image);
        expectImage(icons[code], c.icon, image, "icon");
        // The image name is built from the base name: code 2 expects "phone", "phone-s",
        // "project-phone" and "project-phone-s".
        expectImage(small[code], c.smallIcon, image + "-s", "small icon");
        expectImage(projects[code], c.project, "project-" + image, "project icon");
        expectImage(smallProjects[code], c.smallProject, "project-" + image + "-s",
                    "small project icon");
        const auto item = choices->itemAtIndex(code);
        // The title check that follows compares two lookups of one key and could agree on a
        // missing text, so the key's presence is checked separately.
        EXPECT_TRUE(textTableHas(c.titleKey)) << c.titleKey;
        EXPECT_EQ(item->title(), EXLocalizable::localize(c.titleKey));
        EXPECT_EQ(item->iconIndex(), code);
        // Position, icon index and stored value of a choice all equal the code.
        EXPECT_EQ(item->value(), QVariant(qint64(code)));
    }
    EXPECT_EQ(choices->indexForItemWithValue(18), 18);

    // The Miscellaneous project comes after the codes in both overlay maps.
    expectImage(projects[31], "IndicatorProjectMiscellaneous", "project-misc", "misc");
    expectImage(smallProjects[31], "IndicatorProjectMiscellaneousSmall", "project-misc-s",
                "small misc");
    // Shared pointers compare by address, so the getter must return the very object held in the
    // map, not an equal copy.
    EXPECT_EQ(BVIndicatorManager::iconIndicatorProjectMiscellaneous(), projects[31]);
    EXPECT_EQ(BVIndicatorManager::smallIconIndicatorProjectMiscellaneous(), smallProjects[31]);
    // The generic project icon shows the image of code 1's overlay under its own identifier.
    expectImage(BVIndicatorManager::iconIndicatorProject(), "IndicatorProject", "project-task",
                "project");
    EXPECT_EQ(nameOf(projects[1]), "project-task");
    EXPECT_NE(BVIndicatorManager::iconIndicatorProject(), projects[1]);
}

TEST(IndicatorManager, SingleIconsAndTheOrderOfRegistration)
{
    const auto manager = RecordingImageManager::install();
    // The rows stand in the order in which the images are loaded; the loop at the end of the test
    // relies on that.
    const struct {
        std::shared_ptr<BVImage> image;
        const char* identifier;
        const char* name;
    } singles[] = {
        {BVIndicatorManager::iconMarkerDue(), "MarkerDue", "indicator_due"},
        {BVIndicatorManager::iconMarkerDueAlternate(), "MarkerDueAlternate", "indicator_due2"},
        {BVIndicatorManager::iconMarkerDueWhite(), "MarkerDueWhite", "indicator_due3"},
        {BVIndicatorManager::iconMarkerRepeating(), "MarkerRecurring", "indicator_recurring"},
        {BVIndicatorManager::iconMarkerRepeatingAlternate(), "MarkerRecurringAlternate",
         "indicator_recurring2"},
        {BVIndicatorManager::iconMarkerRepeatingWhite(), "MarkerRecurringWhite",
         "indicator_recurring3"},
        {BVIndicatorManager::iconMarkerNext(), "MarkerNext", "indicator_next"},
        {BVIndicatorManager::iconMarkerNextAlternate(), "MarkerNextAlternate", "indicator_next2"},
        {BVIndicatorManager::iconMarkerNextWhite(), "MarkerNextWhite", "indicator_next3"},
        {BVIndicatorManager::overdueOverlayIcon(), "IndicatorOverlayOverdue", "overdue"},
        {BVIndicatorManager::iconScratchboardActionable(), "ScratchStatusActionable",
         "scratchboard-status1"},
        {BVIndicatorManager::iconScratchboardCompleted(), "ScratchStatusCompleted",
         "scratchboard-status2"},
    };
    for (const auto& s : singles)
        expectImage(s.image, s.identifier, s.name, s.identifier);

    // Icons, project icons with the two project pictograms, small icons, small project icons
    // with the small Miscellaneous one, then the twelve single images.
    const auto& loads = manager->loads;
    // 31 icons, 31 project icons, 2 pictograms, 31 small icons, 31 small project icons, 1 small
    // Miscellaneous icon and 12 single images make 139. The groups therefore start at 0, 31, 62,
    // 64, 95, 126 and 127, which are the positions probed below. A shorter list must stop the test
    // before it is indexed.
    ASSERT_EQ(loads.size(), 139);
    EXPECT_EQ(loads[0], std::make_pair(QString("waiting"), QString("IndicatorWaitingFor")));
    EXPECT_EQ(loads[30].second, "IndicatorTV");
    EXPECT_EQ(loads[31].second, "IndicatorProjectWaitingFor");
    EXPECT_EQ(loads[62], std::make_pair(QString("project-task"), QString("IndicatorProject")));
    EXPECT_EQ(loads[63].second, "IndicatorProjectMiscellaneous");
    EXPECT_EQ(loads[64], std::make_pair(QString("waiting-s"), QString("IndicatorWaitingForSmall")));
    EXPECT_EQ(loads[95].second, "IndicatorProjectWaitingForSmall");
    EXPECT_EQ(loads[126].second, "IndicatorProjectMiscellaneousSmall");
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(loads[127 + i].second, singles[i].identifier);
}

TEST(IndicatorManager, IsBuiltOnceAndAnswersTheSameObjects)
{
    const auto manager = RecordingImageManager::install();
    // Keeps the address, so the later comparison shows that the same map is returned and not a
    // rebuilt one with equal content.
    const BVImageMap* icons = &BVIndicatorManager::iconMap();
    const auto choices = BVIndicatorManager::choiceSet();
    const auto overdue = BVIndicatorManager::overdueOverlayIcon();
    EXPECT_EQ(&BVIndicatorManager::iconMap(), icons);
    EXPECT_EQ(BVIndicatorManager::choiceSet(), choices);
    EXPECT_EQ(BVIndicatorManager::overdueOverlayIcon(), overdue);
    // The result is not needed; the call is made to see whether it causes further loads.
    BVIndicatorManager::smallIconProjectOverlayMap();
    // The full count is reached although most single icons were never requested, so the images are
    // loaded together and not one by one on demand.
    EXPECT_EQ(manager->loads.size(), 139);
}

TEST(IndicatorManager, MissingImagesLeaveEmptySlotsInPlace)
{
    // The listed image names fail to load: the icon of code 23, the small Miscellaneous overlay
    // and the overdue overlay.
    RecordingImageManager::install({"bug", "project-misc-s", "overdue"});
    const BVImageMap& icons = BVIndicatorManager::iconMap();
    ASSERT_EQ(icons.size(), 31);
    EXPECT_EQ(icons[23], nullptr);
    // The car keeps index 24 after the missing bug. If failed images were skipped, every later
    // code would show its neighbour's icon.
    EXPECT_EQ(identifierOf(icons[24]), "IndicatorCar");
    const BVImageMap& smallProjects = BVIndicatorManager::smallIconProjectOverlayMap();
    ASSERT_EQ(smallProjects.size(), 32);
    EXPECT_EQ(smallProjects[31], nullptr);
    EXPECT_EQ(BVIndicatorManager::overdueOverlayIcon(), nullptr);
    // A code outside the vocabulary shows no icon.
    EXPECT_EQ(BVImageMapEntry(icons, 31), nullptr);
    EXPECT_EQ(BVImageMapEntry(icons, -1), nullptr);
}

TEST(IndicatorManager, WithoutAnImageRegistryTheMapsKeepTheirShapeEmpty)
{
    // Nothing is installed here, so the test also depends on no registry being left over from an
    // earlier one.
    EXPECT_EQ(BVImageManager::instance(), nullptr);
    EXPECT_EQ(BVIndicatorManager::iconMap().size(), 31);
    EXPECT_EQ(BVIndicatorManager::iconProjectOverlayMap().size(), 32);
    for (const auto& image : BVIndicatorManager::iconProjectOverlayMap())
        EXPECT_EQ(image, nullptr);
    EXPECT_EQ(BVIndicatorManager::iconIndicatorProject(), nullptr);
    // The choices do not depend on the images, so all of them remain.
    EXPECT_EQ(BVIndicatorManager::choiceSet()->itemCount(), 31);
}
