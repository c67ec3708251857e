// BVOverviewController: the defaults that need the view or a menu type.
#include "overview/BVOverviewController.h"

#include "overview/BVOverview.h"

// Answers header heights and search exit by passing them to the attached view, and offers no
// context menus; the view calls live here because the header only forward-declares BVOverview.
int64_t BVOverviewController::heightForHeaderInNavigationSection(int64_t)
{
    return overview_ ? overview_->navigationSectionHeaderHeight() : 0;
}

int64_t BVOverviewController::heightForHeaderInOverviewSection(int64_t)
{
    return overview_ ? overview_->overviewSectionHeaderHeight() : 0;
}

std::shared_ptr<platform::Menu> BVOverviewController::navigationContextMenuForRowAtIndexPath(
    const BVIndexPath&)
{
    return nullptr;
}

std::shared_ptr<platform::Menu> BVOverviewController::overviewContextMenuForRowAtIndexPath(
    const BVIndexPath&)
{
    return nullptr;
}

std::shared_ptr<platform::Menu>
BVOverviewController::overviewContextMenuForAccessoryViewOfRowAtIndexPath(const BVIndexPath&)
{
    return nullptr;
}

void BVOverviewController::overviewDidExitSearch()
{
    // The pointer is null until a view attaches itself and again after it detaches, so leaving the
    // search then does nothing.
    if (overview_)
        overview_->hideOverviewSearchBar();
}
