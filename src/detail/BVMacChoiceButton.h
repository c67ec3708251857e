// BVMacChoiceButton: a pop-up button bound to a choice list and a chosen value: its menu is the
// list's (titled sections as submenus), it shows the chosen item, and a pick changes the value
// and sends the button's action.
#pragma once

#include "toolkit/BVMacPopUpButton.h"
#include "toolkit/EXImageMap.h"
#include "values/BVImage.h"
#include "values/EXChoiceList.h"

#include <QVariant>

#include <memory>
#include <optional>

class BVMacChoiceButton : public BVMacPopUpButton {
    Q_OBJECT

public:
    // No list, icons or value; the menu is empty.
    explicit BVMacChoiceButton(const QRectF& frame = QRectF());

    const std::shared_ptr<EXChoiceList>& choiceList() const { return choiceList_; }
    // Store, then rebuild the menu.
    void setChoiceList(std::shared_ptr<EXChoiceList> list);
    const std::shared_ptr<EXImageMap>& iconMap() const { return iconMap_; }
    void setIconMap(std::shared_ptr<EXImageMap> map);
    // Icons given as images (a form model's icon map) take the place of the icon map's; then
    // rebuild the menu.
    void setIcons(const BVImageMap& icons);
    // The chosen item's value; invalid for none.
    const QVariant& choiceValue() const { return choiceValue_; }
    // Store, then mark the item of that value (none when the list has no such value).
    void setChoiceValue(const QVariant& value);
    // Stores all three, then rebuilds the menu once.
    void updateChoiceList(std::shared_ptr<EXChoiceList> list, std::shared_ptr<EXImageMap> map,
                          const QVariant& initialChoiceValue);

    // Builds the menu from the list with the map's images and the chosen item checked.
    void updateChoiceMenu();
    // Selects the chosen item; one in a submenu is checked and shown, and its section's item
    // selected (so the menu opens there) without a check.
    void updateActiveMenuItem();
    // The action of every menu item: its value becomes the choice, then the action is sent.
    void menuItemSelected(QObject* sender);

    // Takes the keyboard, then pops the menu up on the selected item.
    void mouseDown(const platform::Event& event) override;

protected:
    QString displayedTitle() const override;

private:
    std::shared_ptr<EXChoiceList> choiceList_;
    std::shared_ptr<EXImageMap> iconMap_;
    std::optional<BVImageMap> icons_;
    QVariant choiceValue_;
    // The chosen item when it lies in a submenu; null otherwise.
    std::shared_ptr<platform::MenuItem> displayedItem_;
};
