// The filter button of the title bars: a skinned button whose click pops up a menu of a choice
// list's entries; the chosen entry becomes the active choice, shown by a third skin and a second
// title colour while it is not the first entry. Menu item tags encode index paths.
#pragma once

#include "screens/StripButton.h"
#include "values/BVIndexPath.h"
#include "values/EXChoiceList.h"

#include <QColor>
#include <QMenu>
#include <QPointer>

#include <memory>
#include <optional>


class StripFilterButton : public StripButton {
    Q_OBJECT

public:
    // No choice list, no choice, no colours, no skins, titles 13 pt.
    explicit StripFilterButton(const QRectF& frame = QRectF());
    ~StripFilterButton() override;

    // The entries of the menu; null: none (the title bar then hides the button).
    const std::shared_ptr<EXChoiceList>& choiceList() const { return choiceList_; }
    void setChoiceList(std::shared_ptr<EXChoiceList> list) { choiceList_ = std::move(list); }
    // The active choice; none when no entry was chosen.
    const std::optional<BVIndexPath>& choiceIndexPath() const { return choiceIndexPath_; }
    void setChoiceIndexPath(const std::optional<BVIndexPath>& path);
    // A choice is active when set and not (0, 0): the first entry counts as no filter.
    bool hasSelectedChoiceIndexPath() const;

    void setCustomActiveImage(const QImage& image);
    QColor normalTitleColor() const { return normalTitleColor_; }
    void setNormalTitleColor(const QColor& color);
    QColor activeTitleColor() const { return activeTitleColor_; }
    void setActiveTitleColor(const QColor& color);

    // A new menu of the choice list: a section's entries in order, sections apart by separators
    // (a titled section as a submenu), each item's data the tag (section << 20) + item; the
    // active entry checked. Owned by the caller.
    QMenu* createPopUpMenu();
    // The menu shown now; null when none is open.
    QMenu* openMenu() const { return openMenu_; }
    // The choice of the menu item with that tag: makes it the choice, then sends the action.
    void menuItemSelected(int64_t tag);

    void drawRect(QPainter& painter, const QRectF& dirtyRect) override;
    void mouseDown(const platform::Event& event) override;
    void mouseUp(const platform::Event& event) override;

private:
    void updateTitleColor();

    std::shared_ptr<EXChoiceList> choiceList_;
    std::optional<BVIndexPath> choiceIndexPath_;
    QImage customActiveImage_;
    QColor normalTitleColor_;
    QColor activeTitleColor_;
    QPointer<QMenu> openMenu_;
};
