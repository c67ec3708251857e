// BVMacToolbar: the main window's toolbar over QToolBar. Its delegate names the items and makes
// them; the toolbar shows each in a small host (the item's control or view, with the label below
// in the icon-and-label mode) and a flexible space as an expanding spacer. A context menu chooses
// the display mode and size; both are kept in the settings group named after the identifier.
// The item set itself is fixed.
#pragma once

#include <QPointer>
#include <QString>
#include <QToolBar>

#include <vector>

class BVMacToolbarController;
class BVMacToolbarItem;
class QMenu;

class BVMacToolbar : public QToolBar {
    Q_OBJECT

public:
    enum DisplayMode {
        DisplayModeDefault = 0,
        DisplayModeIconAndLabel = 1,
        DisplayModeIconOnly = 2,
        DisplayModeLabelOnly = 3,
    };
    enum SizeMode { SizeModeDefault = 0, SizeModeRegular = 1, SizeModeSmall = 2 };

    // Icon and label, regular size, no items until a delegate is set.
    explicit BVMacToolbar(const QString& identifier, QWidget* parent = nullptr);
    ~BVMacToolbar() override;

    const QString& identifier() const { return identifier_; }
    // Not owned; null empties the toolbar. Setting one makes the items.
    BVMacToolbarController* delegate() const { return delegate_; }
    void setDelegate(BVMacToolbarController* delegate);

    int displayMode() const { return displayMode_; }
    // Makes the items afresh for the mode (saved when the configuration is autosaved).
    void setDisplayMode(int mode);
    int sizeMode() const { return sizeMode_; }
    void setSizeMode(int mode);
    bool allowsUserCustomization() const { return allowsUserCustomization_; }
    // Whether the context menu offers the display modes and sizes.
    void setAllowsUserCustomization(bool flag) { allowsUserCustomization_ = flag; }
    bool autosavesConfiguration() const { return autosavesConfiguration_; }
    // Turned on, the saved display mode and size are read back (and the items remade).
    void setAutosavesConfiguration(bool flag);

    // The items shown, in order (flexible spaces left out); owned by the toolbar.
    const std::vector<BVMacToolbarItem*>& items() const { return items_; }
    // The item (or the subitem of a group) with the identifier; null when none.
    BVMacToolbarItem* itemWithIdentifier(const QString& identifier) const;
    // The host showing the item; null for an item not shown.
    QWidget* hostForItem(const BVMacToolbarItem* item) const;
    // Asks every item to validate itself (after each event that may change an answer).
    void validateVisibleItems();
    // Makes every item afresh from the delegate.
    void reloadItems();

    // The display-mode and size menu the context menu shows; the caller owns it.
    QMenu* createCustomizationMenu(QWidget* parent);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void clearItems();
    void saveConfiguration() const;

    const QString identifier_;
    BVMacToolbarController* delegate_ = nullptr;
    int displayMode_ = DisplayModeIconAndLabel;
    int sizeMode_ = SizeModeRegular;
    bool allowsUserCustomization_ = true;
    bool autosavesConfiguration_ = false;
    std::vector<BVMacToolbarItem*> items_;
    std::vector<QWidget*> hosts_; // one per item, in order
    std::vector<QPointer<QWidget>> added_; // every widget added, spacers too
};
