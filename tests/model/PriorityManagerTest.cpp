/*
 * Checks that names, icons, small icons and the choice set of the priorities agree with each
 * other, since one number serves as the priority, as the index into both icon maps and as the
 * position in the choice set. A recording image manager stands in for the real one and notes each
 * load. It has to be installed before the maps are first asked for, because they are built once
 * and then kept.
 */
#include "RecordingImageManager.h"

#include "model/BVPriorityManager.h"

#include <gtest/gtest.h>

TEST(PriorityManager, EveryLevelHasItsNameIconsAndChoice)
{
    const auto manager = RecordingImageManager::install();
    // The row number is the priority code, 0 for Critical to 4 for Trivial. The image names count
    // the other way: priority p uses image 4 - p, so code 0 shows priority4-small.
    const struct {
        const char* nameKey;
        const char* icon;
        const char* smallIcon;
        const char* image;
    } levels[] = {
        {"Critical", "Priority4", "Priority4Small", "priority4-small"},
        {"High", "Priority3", "Priority3Small", "priority3-small"},
        {"Medium", "Priority2", "Priority2Small", "priority2-small"},
        {"Low", "Priority1", "Priority1Small", "priority1-small"},
        {"Trivial", "Priority0", "Priority0Small", "priority0-small"},
    };
    const BVImageMap& icons = BVPriorityManager::iconMap();
    const BVImageMap& small = BVPriorityManager::smallIconMap();
    const auto choices = BVPriorityManager::choiceSet();
    ASSERT_EQ(icons.size(), 5);
    ASSERT_EQ(small.size(), 5);
    ASSERT_EQ(choices->itemCount(), 5);
    for (int p = 0; p < 5; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(identifierOf(icons[p]), levels[p].icon);
        EXPECT_EQ(nameOf(icons[p]), levels[p].image);
        EXPECT_EQ(identifierOf(small[p]), levels[p].smallIcon);
        EXPECT_EQ(nameOf(small[p]), levels[p].image);
        EXPECT_TRUE(textTableHas(levels[p].nameKey));
        EXPECT_EQ(BVPriorityManager::stringFromPriority(p),
                  EXLocalizable::localize(levels[p].nameKey));
        const auto item = choices->itemAtIndex(p);
        EXPECT_EQ(item->title(), BVPriorityManager::stringFromPriority(p));
        EXPECT_EQ(item->iconIndex(), p);
        EXPECT_EQ(item->value(), QVariant(qint64(p)));
    }
    // Medium, the default, shows the middle image through its icon index.
    const auto medium = choices->itemAtIndex(BVPriorityManager::kDefaultPriority);
    EXPECT_EQ(nameOf(small[medium->iconIndex()]), "priority2-small");

    // Five icons, then the five small ones, each from the same image.
    ASSERT_EQ(manager->loads.size(), 10);
    EXPECT_EQ(manager->loads[0], std::make_pair(QString("priority4-small"), QString("Priority4")));
    EXPECT_EQ(manager->loads[4].second, "Priority0");
    EXPECT_EQ(manager->loads[5],
              std::make_pair(QString("priority4-small"), QString("Priority4Small")));
    BVPriorityManager::iconMap();
    // Asking again loads nothing, so the count stays at 10.
    EXPECT_EQ(manager->loads.size(), 10);

    for (int64_t outside : {int64_t(-1), int64_t(5), INT64_MIN, INT64_MAX})
        EXPECT_TRUE(BVPriorityManager::stringFromPriority(outside).isNull()) << outside;
}

TEST(PriorityManager, MissingImagesLeaveEmptySlotsInPlace)
{
    // The named image is reported as missing. Its slot 2 must stay as a null entry: if it were
    // left out, the icon of Low would slide from index 3 to 2 and each later priority would show
    // the wrong one.
    RecordingImageManager::install({"priority2-small"});
    ASSERT_EQ(BVPriorityManager::smallIconMap().size(), 5);
    EXPECT_EQ(BVPriorityManager::smallIconMap()[2], nullptr);
    EXPECT_EQ(identifierOf(BVPriorityManager::smallIconMap()[3]), "Priority1Small");
}
