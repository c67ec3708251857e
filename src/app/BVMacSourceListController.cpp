#include "app/BVMacSourceListController.h"

#include "app/BVMacSourceListCell.h"
#include "app/BVMacSourceListSectionHeaderView.h"
#include "model/BVObjectManager.h"
#include "overview/BVAccessibleText.h"
#include "overview/BVBrivantaTools.h"
#include "overview/BVTool.h"
#include "overview/BVToolGroup.h"
#include "overview/BVToolManager.h"
#include "toolkit/BVMacImage.h"
#include "values/BVColorManager.h"

std::shared_ptr<BVTool> BVMacSourceListController::toolAtIndexPath(const BVIndexPath& path)
{
    const auto group = BVToolManager::groupAtIndex(path.section());
    return group ? group->toolAtIndex(path.row()) : nullptr;
}

QString BVMacSourceListController::badgeValueForTool(const QString& identifier)
{
    const int64_t count = badgeCountForTool(identifier);
    return count > 0 ? QString::number(count) : QString();
}

int64_t BVMacSourceListController::badgeCountForTool(const QString& identifier)
{
    int64_t count = 0;
    if (identifier == BVBrivantaTools::todayIdentifier())
        count = BVObjectManager::dueTodayCount();
    else if (identifier == BVBrivantaTools::scratchIdentifier())
        count = BVObjectManager::scratchItemCount();
    else if (identifier == BVBrivantaTools::inboxIdentifier())
        count = BVObjectManager::inboxItemCount();
    else if (identifier == BVBrivantaTools::somedayIdentifier())
        count = BVObjectManager::somedayItemCount();
    return count;
}

QString BVMacSourceListController::accessibleTextForRowAtIndexPath(BVMacTableView*,
                                                                   const BVIndexPath& path)
{
    const auto tool = toolAtIndexPath(path);
    return tool ? BVAccessibleText::toolRow(tool->label(), badgeCountForTool(tool->identifier()))
                : QString();
}

BVMacTableViewCell* BVMacSourceListController::cellForRowAtIndexPath(BVMacTableView*,
                                                                     const BVIndexPath& path,
                                                                     BVMacTableViewCell*)
{
    const auto tool = toolAtIndexPath(path);
    if (!tool)
        return nullptr;
    auto* cell = new BVMacSourceListCell(path);
    cell->setTitle(tool->label());
    if (const auto icon = std::dynamic_pointer_cast<BVMacImage>(tool->icon()))
        cell->setIcon(icon->macImage());
    cell->setBadgeValue(badgeValueForTool(tool->identifier()));
    return cell;
}

int64_t BVMacSourceListController::numberOfSectionsInTableView(BVMacTableView*)
{
    return BVToolManager::countGroups();
}

QString BVMacSourceListController::titleForHeaderInSection(BVMacTableView*, int64_t section)
{
    const auto group = BVToolManager::groupAtIndex(section);
    return group ? group->label() : QString();
}

int64_t BVMacSourceListController::numberOfRowsInSection(BVMacTableView*, int64_t section)
{
    const auto group = BVToolManager::groupAtIndex(section);
    return group ? BVToolManager::countToolsInGroup(group->identifier()) : 0;
}

uint32_t BVMacSourceListController::implementedDelegateOperations() const
{
    return DidSelectRow | ViewForHeader | HeightForHeader | BackgroundColor | RowSeparatorColor;
}

BVMacSectionHeaderView* BVMacSourceListController::viewForHeaderInSection(BVMacTableView*, int64_t)
{
    return new BVMacSourceListSectionHeaderView();
}

double BVMacSourceListController::heightForHeaderInSection(BVMacTableView*, int64_t)
{
    return 25;
}

std::shared_ptr<BVColor> BVMacSourceListController::backgroundColorForTableView(BVMacTableView*)
{
    BVColorManager* colors = BVColorManager::instance();
    return colors ? colors->colorWithIdentifier(QStringLiteral("SourceListBackground")) : nullptr;
}

std::shared_ptr<BVColor>
BVMacSourceListController::rowSeparatorColorForTableView(BVMacTableView* table)
{
    // The background colour: separators do not show.
    return backgroundColorForTableView(table);
}

void BVMacSourceListController::didSelectRowAtIndexPath(BVMacTableView*, const BVIndexPath& path)
{
    if (!delegate_)
        return;
    if (const auto tool = toolAtIndexPath(path))
        delegate_->switchToTool(tool->identifier());
}
