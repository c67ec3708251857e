/*
 * Builds the views and looks up the colours of a task-list screen. Task rows and the insert row
 * both come from the virtual createTaskCell, so a variant that overrides that one method changes
 * both. Colours are looked up by name at each call and not kept here, so a change in the colour
 * manager shows at the next request.
 */
#include "screens/BVMacTasksOverviewDelegate.h"

#include "screens/BVMacGeneralTaskOverviewCell.h"
#include "screens/BVMacNavigationCell.h"
#include "screens/BVMacNavigationHeaderView.h"
#include "screens/BVMacTabularOverview.h"
#include "screens/BVMacTasksOverviewHeaderView.h"
#include "values/BVColorManager.h"
#include "values/BVImageManager.h"

BVMacTasksOverviewDelegate::BVMacTasksOverviewDelegate()
{
    // Shared by all delegates, variants included: a second one built against the same registry
    // loads nothing, while a registry at another address loads again.
    static const BVImageManager* done = nullptr;
    BVImageManager* registry = BVImageManager::instance();
    // With no registry yet, `done` stays as it was, so a delegate built later still loads the
    // images.
    if (!registry || registry == done)
        return;
    done = registry;
    registry->loadImageWithName(QStringLiteral("projectnav"), QStringLiteral("NavigationTile"));
    registry->loadImageWithName(QStringLiteral("organize-intray-separator"),
                                QStringLiteral("NavigationRow"));
}

std::shared_ptr<BVColor> BVMacTasksOverviewDelegate::namedColor(const char* identifier)
{
    // Without a colour manager the answer is null, which the four colour methods pass on to their
    // callers.
    const BVColorManager* colors = BVColorManager::instance();
    return colors ? colors->colorWithIdentifier(QLatin1String(identifier)) : nullptr;
}

BVMacOverview*
BVMacTasksOverviewDelegate::createOverviewForToolWithIdentifier(const QString&, const QRectF& frame)
{
    return BVMacOverview::create<BVMacTabularOverview>(frame);
}

std::shared_ptr<BVColor> BVMacTasksOverviewDelegate::navigationBackgroundColor()
{
    return namedColor("ProjectsCellBackground");
}

std::shared_ptr<BVColor> BVMacTasksOverviewDelegate::navigationRowSeparatorColor()
{
    return namedColor("ProjectsRowSeparator");
}

BVMacSectionHeaderView* BVMacTasksOverviewDelegate::navigationViewForHeaderInSection(int64_t)
{
    return new BVMacNavigationHeaderView();
}

BVMacTableViewCell* BVMacTasksOverviewDelegate::navigationCellForIndexPath(const BVIndexPath& path)
{
    return new BVMacNavigationCell(path);
}

std::shared_ptr<BVColor> BVMacTasksOverviewDelegate::overviewBackgroundColor()
{
    return namedColor("TasksCellBackground");
}

std::shared_ptr<BVColor> BVMacTasksOverviewDelegate::overviewRowSeparatorColor()
{
    return namedColor("TasksRowSeparator");
}

BVMacSectionHeaderView* BVMacTasksOverviewDelegate::overviewViewForHeaderInSection(int64_t)
{
    return new BVMacTasksOverviewHeaderView();
}

BVMacTableViewCell* BVMacTasksOverviewDelegate::overviewCellForIndexPath(const BVIndexPath& path)
{
    return createTaskCell(path);
}

BVMacTableViewCell*
BVMacTasksOverviewDelegate::overviewInsertCellForIndexPath(const BVIndexPath& path)
{
    return createTaskCell(path);
}

BVMacTaskOverviewCell* BVMacTasksOverviewDelegate::createTaskCell(const BVIndexPath& path)
{
    // The status icon is shown and archived projects are left out.
    return new BVMacGeneralTaskOverviewCell(path, true, false);
}
