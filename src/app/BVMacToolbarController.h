// BVMacToolbarController: the main toolbar's delegate: which items it may and does show (the
// registered global actions, in order) and the item for each: a group action becomes one
// segmented control with a segment per sub-action, any other action a plain item.
#pragma once

#include <QSizeF>
#include <QStringList>

#include <memory>

class BVAction;
class BVMacToolbar;
class BVMacToolbarItem;

class BVMacToolbarController {
public:
    // The identifier of a flexible space among the registered actions.
    static QString flexibleSpaceIdentifier();

    // Every registered global action's identifier, in order (sub-actions not listed).
    QStringList toolbarAllowedItemIdentifiers(const BVMacToolbar& toolbar) const;
    QStringList toolbarDefaultItemIdentifiers(const BVMacToolbar& toolbar) const;
    // A new item for the identifier in the toolbar's display and size modes; null for an
    // identifier no action is registered under.
    std::unique_ptr<BVMacToolbarItem> itemForItemIdentifier(const BVMacToolbar& toolbar,
                                                            const QString& identifier,
                                                            bool willBeInserted) const;
    // A new plain item for the action: its view sized by `sizeMode` (its own icon size, or 32 ×
    // 32 regular and 24 × 24 small), or its icon; label, palette label and tooltip; the action
    // as target when it uses the default selector.
    std::unique_ptr<BVMacToolbarItem>
    createToolbarItemForAction(const std::shared_ptr<BVAction>& action, int sizeMode) const;

    // The default width of a segment: 30 in the small size, else 38.
    static double defaultSegmentWidth(int sizeMode);
};
