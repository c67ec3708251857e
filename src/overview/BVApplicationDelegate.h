// BVApplicationDelegate: what the overview logic asks of the application shell, which installs
// itself as the shared instance at start-up.
#pragma once

#include <cstdint>
#include <memory>

class BVProject;

class BVApplicationDelegate {
public:
    virtual ~BVApplicationDelegate() = default;

    // The shared instance; null until the shell installs one (callers then skip their calls).
    static BVApplicationDelegate* instance();
    // Not owned; the shell clears it before it goes.
    static void setInstance(BVApplicationDelegate* delegate);

    // The menu of checklists follows a checklist added, renamed or deleted.
    virtual void cacheMenuItemForInsertedChecklist(const BVProject& checklist) = 0;
    virtual void cacheMenuItemForUpdatedChecklist(const BVProject& checklist) = 0;
    virtual void cacheMenuItemForDeletedChecklist(const BVProject& checklist) = 0;
    // Refills the models of the tool on screen.
    virtual void reloadActiveOverview() = 0;
    // Shows the tool that was on screen before the current one (leaving the Search tool).
    // Nothing here.
    virtual void switchToPreviouslyActiveTool() {}
    // Shows the Projects tool with the row of the project at `index` of the projects it lists
    // (those not archived, in its order) selected. Nothing here.
    virtual void switchToProjectsToolSelectingProjectAtIndex(int64_t) {}
    // Refreshes the main window's status bar after the shown list changed. Nothing here.
    virtual void updateStatusBar() {}
};
