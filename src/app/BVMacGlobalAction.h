// BVMacGlobalAction: what the main window's global actions share: their look (title and tooltip
// from the text table, the icon from the image registry, loaded there on first use) and the
// context they act on: the active tool, its overview and that overview's controller.
#pragma once

#include "overview/BVAction.h"
#include "values/BVIndexPath.h"

#include <optional>

class BVBaseTasksOverviewController;
class BVOverview;
class BVOverviewController;
class BVTasksByCategoryOverviewController;
class BVTasksByProjectOverviewController;

class BVMacGlobalAction : public BVAction {
public:
    // The title and tooltip are text-table keys; the image file is loaded into the shared image
    // registry under `imageIdentifier` when no image is registered there yet. A title width of
    // 0 keeps the toolbar's default.
    BVMacGlobalAction(const QString& identifier, int64_t index, const char* titleKey,
                      const char* tooltipKey, const char* imageName, const char* imageIdentifier,
                      double titleWidth = 0);

protected:
    // The active tool's overview; null without an active tool or before its first showing.
    static BVOverview* activeOverview();
    // The controller of that overview; null when none.
    static BVOverviewController* activeController();
    // The controller when it is a task-list controller; null otherwise.
    static BVBaseTasksOverviewController* activeTasksController();
    // The controller when it lists projects (categories) in its navigation pane; null otherwise.
    static BVTasksByProjectOverviewController* activeProjectController();
    static BVTasksByCategoryOverviewController* activeCategoryController();
    // The overview's selected task row, none when no row is selected.
    static std::optional<BVIndexPath> selectedOverviewRow();
    // The overview's selected navigation row (project or category), none when none is.
    static std::optional<BVIndexPath> selectedNavigationRow();
    // Whether `path` is the task list's inline-entry row.
    static bool isPlaceholderRow(const BVIndexPath& path);
};
