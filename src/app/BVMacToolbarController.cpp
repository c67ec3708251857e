/*
 * Builds toolbar items from the global actions that BVToolManager holds, keeping no state between
 * calls. An identifier from the lists is looked up again in itemForItemIdentifier, which returns a
 * plain item or, for an action with sub-actions, a group around one segmented control. Both forms
 * get their items from createToolbarItemForAction. Sizes are read from the toolbar's modes during
 * the call, so items already made do not follow a later mode change.
 */
#include "app/BVMacToolbarController.h"

#include "app/BVMacSegmentedControl.h"
#include "app/BVMacToolbar.h"
#include "app/BVMacToolbarItem.h"
#include "app/BVMacToolbarItemGroup.h"
#include "overview/BVAction.h"
#include "overview/BVToolManager.h"
#include "toolkit/BVMacImage.h"

#include <QWidget>

namespace {

constexpr int64_t kTexturedRoundedStyle = 2;
constexpr int64_t kMomentaryTracking = 2;

} // namespace

QString BVMacToolbarController::flexibleSpaceIdentifier()
{
    return QStringLiteral("NSToolbarFlexibleSpaceItem");
}

QStringList BVMacToolbarController::toolbarAllowedItemIdentifiers(const BVMacToolbar&) const
{
    QStringList identifiers;
    // An index that yields no action is skipped, so the list can be shorter than the count.
    for (int64_t i = 0; i < BVToolManager::countGlobalActions(); ++i)
        if (const auto action = BVToolManager::globalActionAtIndex(i))
            identifiers << action->identifier();
    return identifiers;
}

QStringList BVMacToolbarController::toolbarDefaultItemIdentifiers(const BVMacToolbar& toolbar) const
{
    return toolbarAllowedItemIdentifiers(toolbar);
}

double BVMacToolbarController::defaultSegmentWidth(int sizeMode)
{
    return sizeMode == BVMacToolbar::SizeModeSmall ? 30 : 38;
}

std::unique_ptr<BVMacToolbarItem>
BVMacToolbarController::itemForItemIdentifier(const BVMacToolbar& toolbar,
                                              const QString& identifier, bool) const
{
    const std::shared_ptr<BVAction> action = BVToolManager::globalActionWithIdentifier(identifier);
    if (!action)
        return nullptr;
    const int sizeMode = toolbar.sizeMode();
    if (action->subActions().empty())
        return createToolbarItemForAction(action, sizeMode);

    auto group = std::make_unique<BVMacToolbarItemGroup>(action->identifier());
    // Made without a parent: until a toolbar takes the control, the group's destructor is what
    // deletes it.
    auto* control = new BVMacSegmentedControl();
    const auto& subActions = action->subActions();
    control->setSegmentCount(int64_t(subActions.size()));
    const double defaultWidth = defaultSegmentWidth(sizeMode);
    const bool iconOnly = toolbar.displayMode() == BVMacToolbar::DisplayModeIconOnly;
    std::vector<BVMacToolbarItem*> items;
    double total = 0;
    for (size_t i = 0; i < subActions.size(); ++i) {
        const std::shared_ptr<BVAction>& sub = subActions[i];
        // This item is not shown itself. It supplies the segment's image, label and tooltip here,
        // and its target when the group validates.
        std::unique_ptr<BVMacToolbarItem> item = createToolbarItemForAction(sub, sizeMode);
        const auto segment = int64_t(i);
        control->setImage(item->image(), segment);
        control->setLabel(item->label(), segment);
        control->setToolTip(item->toolTip(), segment);
        const double width = iconOnly ? defaultWidth
            : sub->titleWidth() > 0   ? sub->titleWidth()
                                      : defaultWidth;
        control->setWidth(width, segment);
        // The gap is counted between segments only: three icon-only segments in the regular size
        // give 3 × 38 = 114 plus two gaps, and the outer margin is added once after the loop.
        total += (i > 0 ? BVMacSegmentedControl::kSegmentGap : 0) + width;
        // The raw pointer has no owner from here until setSubitems makes the group its parent.
        items.push_back(item.release());
    }
    total += BVMacSegmentedControl::kOuterMargin;
    control->setSegmentStyle(kTexturedRoundedStyle);
    control->setTrackingMode(kMomentaryTracking);
    // The group action hands the click on to the sub-action of the clicked segment.
    const std::weak_ptr<BVAction> target = action;
    // The weak capture keeps the control from prolonging the action's life; a click after the
    // action has gone does nothing.
    control->setAction([target](QObject* sender) {
        if (const auto groupAction = target.lock())
            groupAction->actionInvoked(sender);
    });
    group->setSubitems(std::move(items));
    group->setView(control);
    const QSizeF size(total, sizeMode == BVMacToolbar::SizeModeSmall ? 26 : 34);
    group->setMinSize(size);
    group->setMaxSize(size);
    // toSize rounds to whole pixels, so a total of 120.4 gives a control 120 wide while the group
    // keeps 120.4.
    control->setFixedSize(size.toSize());
    return group;
}

std::unique_ptr<BVMacToolbarItem>
BVMacToolbarController::createToolbarItemForAction(const std::shared_ptr<BVAction>& action,
                                                   int sizeMode) const
{
    auto item = std::make_unique<BVMacToolbarItem>(action->identifier());
    // A custom view wins over the icon; one that is null or not a QWidget falls through to the
    // icon.
    if (auto* view = qobject_cast<QWidget*>(action->customView())) {
        item->setView(view);
        QSizeF size(32, 32);
        // isEmpty holds when either side is zero or less, so a 48 × 0 large size leaves 32 × 32.
        // SizeModeDefault matches neither branch and also stays at 32 × 32.
        if (sizeMode == BVMacToolbar::SizeModeRegular && !action->largeIconSize().isEmpty())
            size = action->largeIconSize();
        else if (sizeMode == BVMacToolbar::SizeModeSmall)
            size = action->smallIconSize().isEmpty() ? QSizeF(24, 24) : action->smallIconSize();
        item->setMinSize(size);
        item->setMaxSize(size);
    } else if (action->icon()) {
        item->setImage(BVMacImageOf(action->icon()));
    }
    item->setLabel(action->title());
    item->setPaletteLabel(action->title());
    item->setToolTip(action->tooltip());
    item->setEnabled(true);
    // Without a target, the item's validate and invoke do nothing, so it stays enabled as set
    // above.
    if (action->useDefaultActionInvokedSelector())
        item->setTarget(action);
    return item;
}
