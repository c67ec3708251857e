// The tool and action registry: groups, hidden tools, the active and previous tool, global
// actions with segments, and the visibility maps.
#include "overview/BVAction.h"
#include "overview/BVBrivantaTools.h"
#include "overview/BVTool.h"
#include "overview/BVToolGroup.h"
#include "overview/BVToolManager.h"

#include "model/BVPreferences.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

namespace {

// Checks how the static tool registry groups, finds, activates and hides tools, and how an action
// with segments passes its invocation on. The registry's state outlives a single test, so the
// fixture resets it before and after each one. Every Registry test starts from the same four
// tools: one in the collect group, two in the focus group, and a hidden one in neither. The
// expected counts, indexes and maps rest on that setup and its order.
class Registry : public ::testing::Test {
protected:
    void SetUp() override
    {
        BVToolManager::resetForTesting();
        // Groups must exist before their tools, because adding a tool to an unknown group
        // registers nothing. The order here also fixes the sections: collect is 0 and focus is 1.
        for (const QString& group : {BVBrivantaTools::groupCollectIdentifier(),
                                     BVBrivantaTools::groupFocusIdentifier()})
            BVToolManager::addGroup(std::make_shared<BVToolGroup>(group, group));
        inbox = tool(BVBrivantaTools::inboxIdentifier(), "userInterfaceShowInbox");
        today = tool(BVBrivantaTools::todayIdentifier(), "userInterfaceShowToday");
        scratch = tool(BVBrivantaTools::scratchIdentifier(), "userInterfaceShowScratchboard");
        // Has a null defaults key, unlike the three grouped tools.
        search = tool(BVBrivantaTools::searchTasksIdentifier(), QString());
        BVToolManager::addTool(inbox, BVBrivantaTools::groupCollectIdentifier());
        BVToolManager::addTool(today, BVBrivantaTools::groupFocusIdentifier());
        BVToolManager::addTool(scratch, BVBrivantaTools::groupFocusIdentifier());
        BVToolManager::addHiddenTool(search);
    }
    void TearDown() override { BVToolManager::resetForTesting(); }

    static std::shared_ptr<BVTool> tool(const QString& identifier, const QString& key)
    {
        auto made = std::make_shared<BVTool>(identifier, identifier);
        made->setUserDefaultsKey(key);
        return made;
    }

    std::shared_ptr<BVTool> inbox, today, scratch, search;
};

TEST_F(Registry, GroupsToolsAndHiddenTools)
{
    EXPECT_EQ(BVToolManager::countGroups(), 2);
    // With two groups, index 2 is the first one out of range and answers null.
    EXPECT_EQ(BVToolManager::groupAtIndex(2), nullptr);
    EXPECT_EQ(BVToolManager::countToolsInGroup("FOCUS"), 2);
    // Tools keep the order they were added in, so today is 0 and scratch is 1.
    EXPECT_EQ(BVToolManager::toolInGroup("FOCUS", 1), scratch);
    // A hidden tool is still found by its identifier, though it counts in no group.
    EXPECT_EQ(BVToolManager::toolWithIdentifier("SearchTasks"), search);

    // A group identifier that was never added: neither grouped nor registered.
    auto stray = tool("MORE/Archive", "userInterfaceShowArchive");
    BVToolManager::addTool(stray, "MORE");
    EXPECT_EQ(BVToolManager::toolWithIdentifier("MORE/Archive"), nullptr);
    EXPECT_EQ(BVToolManager::countToolsInGroup("MORE"), 0);
    EXPECT_EQ(BVToolManager::toolInGroup("MORE", 0), nullptr);
}

TEST_F(Registry, ActiveAndPreviouslyActiveTool)
{
    EXPECT_EQ(BVToolManager::activeTool(), nullptr);
    EXPECT_EQ(BVToolManager::previouslyActiveTool(), nullptr);
    BVToolManager::setActiveToolIdentifier("FOCUS/Today");
    // The first activation replaces no tool, so there is still no previous one.
    EXPECT_EQ(BVToolManager::previouslyActiveTool(), nullptr);
    BVToolManager::setActiveToolIdentifier("SearchTasks");
    EXPECT_EQ(BVToolManager::activeTool(), search);
    EXPECT_EQ(BVToolManager::previouslyActiveTool(), today);
    // Activating the active tool again must not make it its own predecessor, or going back would
    // lead nowhere.
    BVToolManager::setActiveToolIdentifier("SearchTasks");
    EXPECT_EQ(BVToolManager::previouslyActiveTool(), today) << "the same tool again";
}

TEST_F(Registry, VisibilityMaps)
{
    LogCapture log;
    scratch->setVisible(false);
    // Also turned off, to show that a tool outside the groups stays out of the maps below.
    search->setVisible(false);
    EXPECT_EQ(BVToolManager::userDefaultsVisibleMap(),
              (QMap<QString, bool>{{"userInterfaceShowInbox", true},
                                   {"userInterfaceShowToday", true},
                                   {"userInterfaceShowScratchboard", false}}));
    // Keyed by tool identifier, not by defaults key, and listing only the grouped tool that is
    // hidden.
    EXPECT_EQ(BVToolManager::hiddenSourceListItems(),
              (QMap<QString, int64_t>{{"FOCUS/Scratch", 1}}));
    EXPECT_TRUE(log.contains("### HIDDEN MAP: {\n    \"FOCUS/Scratch\" = 1;\n}"));
    // Inbox is (0,0) and today is (1,0); scratch, second in the focus group, has no path while
    // hidden.
    EXPECT_EQ(BVToolManager::indexPathsOfVisibleRows(),
              (QSet<BVIndexPath>{{0, 0}, {1, 0}}));

    // An empty map shows every grouped tool; the hidden Search tool keeps its flag.
    log.clear();
    BVToolManager::updateToolsWithUserDefaultsVisibleMap({});
    EXPECT_TRUE(scratch->isVisible());
    EXPECT_FALSE(search->isVisible());
    // A key missing from the map is logged as "(null)", not as 0, and the tool becomes visible.
    EXPECT_TRUE(log.contains("UPDATE TOOL: userInterfaceShowScratchboard VIS:(null)"));
    EXPECT_EQ(BVToolManager::hiddenSourceListItems(), std::nullopt) << "not an empty map";

    BVToolManager::updateToolsWithUserDefaultsVisibleMap({{"userInterfaceShowToday", false}});
    EXPECT_TRUE(log.contains("UPDATE TOOL: userInterfaceShowToday VIS:0"));
    EXPECT_FALSE(today->isVisible());

    // The numbers mean the reverse of the defaults map: 1 hides and 0 shows. Inbox therefore
    // disappears, and today, hidden by the step before, comes back.
    BVToolManager::setHiddenSourceListItems(QMap<QString, int64_t>{{"FOCUS/Inbox", 1},
                                                                   {"FOCUS/Today", 0}});
    EXPECT_FALSE(inbox->isVisible());
    EXPECT_TRUE(today->isVisible());
    // No map at all shows the hidden tool again.
    BVToolManager::setHiddenSourceListItems(std::nullopt);
    EXPECT_TRUE(inbox->isVisible());
}

TEST_F(Registry, ThePreferencesMapHidesTheToolsHiddenByDefault)
{
    auto flagged = tool(BVBrivantaTools::flaggedIdentifier(), "userInterfaceShowFlagged");
    BVToolManager::addTool(flagged, "FOCUS");
    // A missing key would show the tool, as the empty map did above, so the preferences map has to
    // hold false for the flagged key.
    BVToolManager::updateToolsWithUserDefaultsVisibleMap(BVPreferences::showToolsMap());
    EXPECT_FALSE(flagged->isVisible());
    EXPECT_TRUE(today->isVisible());
}

// actionInvoked takes a QObject pointer, so the fake has to be a QObject as well as a segmented
// control for its segment to be found.
class Segments : public BVSegmentedControl, public QObject {
public:
    explicit Segments(int64_t selected) : selected(selected) {}
    int64_t selectedSegment() const override { return selected; }
    int64_t selected;
};

class CountingAction : public BVAction {
public:
    using BVAction::BVAction;
    void actionInvoked(QObject*) override { ++invoked; }
    int invoked = 0;
};

TEST_F(Registry, GlobalActionsAndTheirSegments)
{
    auto left = std::make_shared<CountingAction>("Left", 0);
    auto right = std::make_shared<CountingAction>("Right", 1);
    auto segmented = std::make_shared<BVAction>("Segmented", 0);
    // The position in this list matches the segment number: segment 0 invokes left and segment 1
    // invokes right.
    segmented->setSubActions({left, right});
    BVToolManager::addGlobalAction(segmented);
    BVToolManager::addGlobalAction(std::make_shared<BVAction>("Plain", 1));
    EXPECT_EQ(BVToolManager::countGlobalActions(), 2) << "sub-actions are not listed";
    EXPECT_EQ(BVToolManager::globalActionAtIndex(1)->identifier(), "Plain");
    // Lookup by identifier does reach sub-actions, even though the count leaves them out.
    EXPECT_EQ(BVToolManager::globalActionWithIdentifier("Right"), right);
    EXPECT_EQ(BVToolManager::globalActionAtIndex(2), nullptr);

    // (chosen segment, invocations of left, of right)
    const struct {
        // Besides the two valid segments, the cases try -1, then 2 as the first number past the
        // end, and 99 far beyond it; none of these may invoke anything.
        int64_t segment;
        int left, right;
    } cases[] = {{0, 1, 0}, {1, 0, 1}, {-1, 0, 0}, {2, 0, 0}, {99, 0, 0}};
    for (const auto& c : cases) {
        // Cleared for each case, so that a count of 1 can only come from this invocation.
        left->invoked = right->invoked = 0;
        Segments control(c.segment);
        segmented->actionInvoked(&control);
        EXPECT_EQ(left->invoked, c.left) << c.segment;
        EXPECT_EQ(right->invoked, c.right) << c.segment;
    }
    // A sender without segments and a null sender must both be ignored. The last case left both
    // counters at 0, so the sum shows that these calls add nothing.
    QObject notSegmented;
    segmented->actionInvoked(&notSegmented);
    segmented->actionInvoked(nullptr);
    EXPECT_EQ(left->invoked + right->invoked, 0);
}

TEST(Action, StartsNeutral)
{
    BVAction action("Add", 3);
    EXPECT_EQ(action.index(), 3);
    EXPECT_TRUE(action.title().isNull());
    EXPECT_EQ(action.icon(), nullptr);
    EXPECT_EQ(action.smallIconSize(), QSizeF(0, 0));
    EXPECT_FALSE(action.addAction());
    EXPECT_TRUE(action.useDefaultActionInvokedSelector());
    EXPECT_TRUE(action.validateToolbarItem(nullptr));
    EXPECT_TRUE(action.validateMenuItem(nullptr));
    {
        // The view dies at the end of this block while the action lives on, so the action has to
        // notice and answer null instead of a dangling pointer.
        QObject view;
        action.setCustomView(&view);
        EXPECT_EQ(action.customView(), &view);
    }
    EXPECT_EQ(action.customView(), nullptr) << "the toolbar owns the view";
}

} // namespace
