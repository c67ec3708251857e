// The sync server's progress as the application shows it: the sheet on the active tool's
// overview, its texts and error icon, and the reload after a client emptied the repository.
#include "app/BVSyncProgressSheet.h"

#include "model/BVProject.h"
#include "overview/BVApplicationDelegate.h"
#include "overview/BVProgressController.h"
#include "overview/BVTool.h"
#include "overview/BVToolManager.h"

#include "RecordingOverview.h"
#include "RecordingProgress.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// The main window's overview: shows a controller's progress in a recording sheet.
class SheetOverview : public RecordingOverview {
public:
    // Hands the controller the recording sheet as its progress target, so the texts and icons it
    // sets later end up in sheet.calls, where the tests read them.
    void
    showProgressWithController(const std::shared_ptr<BVProgressController>& controller) override
    {
        calls.append(QStringLiteral("showProgress"));
        sheet.showing = true;
        controller->setProgress(&sheet);
    }
    RecordingProgress sheet;
};

// Stands in for the application shell: it registers itself as the shared instance for its own
// lifetime and counts reload requests. The destructor clears the instance so that no later test
// reaches a dead shell.
class ReloadCountingShell : public BVApplicationDelegate {
public:
    ReloadCountingShell() { setInstance(this); }
    ~ReloadCountingShell() override { setInstance(nullptr); }
    void cacheMenuItemForInsertedChecklist(const BVProject&) override {}
    void cacheMenuItemForUpdatedChecklist(const BVProject&) override {}
    void cacheMenuItemForDeletedChecklist(const BVProject&) override {}
    void reloadActiveOverview() override { ++reloads; }
    int reloads = 0;
};

class SyncProgressSheetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tools are global state, so the reset here and the one in TearDown keep one test's
        // Inbox from showing up in the next.
        BVToolManager::resetForTesting();
        auto tool = std::make_shared<BVTool>(QStringLiteral("Inbox"), QStringLiteral("Inbox"));
        auto overview = std::make_unique<SheetOverview>();
        // The raw pointer is taken before the move, because the tool owns the overview from then
        // on.
        window = overview.get();
        tool->setOverview(std::move(overview));
        BVToolManager::addHiddenTool(tool);
        BVToolManager::setActiveToolIdentifier(QStringLiteral("Inbox"));
    }
    void TearDown() override { BVToolManager::resetForTesting(); }

    SheetOverview* window = nullptr;
};

} // namespace

TEST_F(SyncProgressSheetTest, ShowsOnceOnTheActiveToolUntilClosed)
{
    BVSyncProgressSheet sheet;
    sheet.hideProgress(); // nothing shown yet: nothing to close
    sheet.showProgress(true);
    sheet.showProgress(true);
    EXPECT_EQ(window->calls.count("showProgress"), 1) << "a showing sheet is not shown again";
    sheet.updateProgress(QStringLiteral("Syncing"), QStringLiteral("with Phone"), false);
    EXPECT_TRUE(window->sheet.calls.contains("setMessage \"Syncing\""));
    EXPECT_EQ(window->sheet.calls.last(), "setDescription \"with Phone\"");
    // The third argument of updateProgress decides about the icon: false sets none here, while the
    // failure test passes true and expects one.
    EXPECT_TRUE(window->sheet.calls.filter(QRegularExpression("^setIcon ")).isEmpty());

    sheet.hideProgress();
    EXPECT_FALSE(window->sheet.showing);
    sheet.showProgress(false);
    // Closing ends the showing state, so this second showing goes through the overview again and
    // the count rises from 1 to 2.
    EXPECT_EQ(window->calls.count("showProgress"), 2);
    EXPECT_TRUE(window->sheet.calls.contains("setIndeterminate 0"))
        << "the kept sheet takes the new mode";
}

TEST_F(SyncProgressSheetTest, AFailureShowsTheErrorIcon)
{
    BVSyncProgressSheet sheet;
    sheet.updateProgress(QStringLiteral("Sync failed"), QString(), true);
    // The sheet was not shown yet, so this update must leave no call at all behind.
    EXPECT_TRUE(window->sheet.calls.isEmpty()) << "texts reach only a sheet that was shown";
    sheet.showProgress(true);
    sheet.updateProgress(QStringLiteral("Sync failed"), QStringLiteral("Try again"), true);
    EXPECT_TRUE(window->sheet.calls.contains("setMessage \"Sync failed\""));
    EXPECT_FALSE(window->sheet.calls.filter(QRegularExpression("^setIcon ")).isEmpty());
}

// Has no expectation of its own: it passes when the three calls return although there is no active
// tool to show a sheet on.
TEST_F(SyncProgressSheetTest, WithoutAToolOnScreenNothingShows)
{
    BVToolManager::resetForTesting();
    // The overview belonged to the tool that the reset drops, so the pointer is not kept.
    window = nullptr;
    BVSyncProgressSheet sheet;
    sheet.showProgress(true);
    sheet.updateProgress(QStringLiteral("Syncing"), QString(), false);
    sheet.hideProgress();
}

TEST_F(SyncProgressSheetTest, AnEmptiedRepositoryReloadsTheToolOnScreen)
{
    // The sheet looks the shell up at the time of the call: the first call finds none, the second
    // finds the one made in between, which gives exactly one reload.
    BVSyncProgressSheet sheet;
    sheet.repositoryCleared(); // no shell yet: nothing to reload
    ReloadCountingShell shell;
    sheet.repositoryCleared();
    EXPECT_EQ(shell.reloads, 1);
}
