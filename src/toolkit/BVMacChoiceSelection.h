// BVMacChoiceSelection: what the small choice controls share: a choice list, the icons of its
// menu, the chosen (section, item) path, the menu they pop up from the menu factory and the
// pick that comes back from it.
#pragma once

#include "platform/Menu.h"
#include "platform/View.h"
#include "values/BVImage.h"
#include "values/BVIndexPath.h"
#include "values/EXChoiceList.h"

#include <QPointer>
#include <QVariant>

#include <memory>
#include <optional>

class BVMacChoiceSelection {
public:
    // Setting the list or the map does not refresh the control; its owner sets the choice again.
    const std::shared_ptr<EXChoiceList>& choiceSet() const { return choiceSet_; }
    void setChoiceSet(std::shared_ptr<EXChoiceList> list) { choiceSet_ = std::move(list); }
    const std::optional<BVImageMap>& iconMap() const { return iconMap_; }
    void setIconMap(std::optional<BVImageMap> map) { iconMap_ = std::move(map); }
    // None: no choice.
    const std::optional<BVIndexPath>& choiceIndexPath() const { return choiceIndexPath_; }

    // Item `index` of section 0; a negative index means no choice.
    static std::optional<BVIndexPath> pathForChoiceIndex(int64_t index);
    // The chosen item's index in its section; -1 without a choice.
    int64_t choiceIndex() const { return choiceIndexPath_ ? choiceIndexPath_->row() : -1; }
    // The path of the list's first item with the value; none without a list or such an item.
    std::optional<BVIndexPath> pathForChoiceValue(const QVariant& value) const;
    // The chosen item's value; invalid without a choice, a list or such an item.
    QVariant choiceValue() const;
    // The chosen item's title; a null string without one.
    QString choiceTitle() const;

    // The factory's menu of the list (an empty one without a list) with `menuIcons`, no default
    // icon, the chosen item checked and returned through `activeItem` (may be null), each item
    // sending `action` to `target`.
    std::shared_ptr<platform::Menu> createPopUpMenu(const std::optional<BVImageMap>& menuIcons,
                                                    std::shared_ptr<platform::MenuItem>* activeItem,
                                                    QObject* target,
                                                    const platform::Action& action) const;
    // Pops `menu` up at `point` of `view` positioned on the active item when it is one of the
    // menu's own items, else on its section's item (the active one lies in a submenu); returns
    // when the menu closes (a pick has then sent its action).
    void popUpMenu(platform::Menu& menu, const std::shared_ptr<platform::MenuItem>& activeItem,
                   const QPointF& point, platform::View* view) const;

    // The path a picked menu item stands for (its decoded tag); none for another sender.
    static std::optional<BVIndexPath> pathOfMenuItem(const QObject* sender);

    // Sent when the user picks an item, to a weakly held target.
    QObject* target() const { return target_; }
    void setTarget(QObject* target) { target_ = target; }
    const platform::Action& action() const { return action_; }
    void setAction(platform::Action action) { action_ = std::move(action); }
    // Sends the action to the target from `sender` when both are set.
    bool sendAction(QObject* sender) const
    {
        return platform::sendAction(action_, target_, sender);
    }

protected:
    void storeChoiceIndexPath(const std::optional<BVIndexPath>& path) { choiceIndexPath_ = path; }

private:
    std::shared_ptr<EXChoiceList> choiceSet_;
    std::optional<BVImageMap> iconMap_;
    std::optional<BVIndexPath> choiceIndexPath_;
    QPointer<QObject> target_;
    platform::Action action_;
};
