/*
 * Opens a menu on mouse down and turns the picked entry into the stored choice. Each entry carries
 * its section and item packed into one tag; menuItemSelected unpacks it, stores the path and then
 * runs the base class's click, which sends the action. The stored choice in turn decides the title
 * colour, the skin and the entry checked in the next menu.
 */
#include "screens/StripFilterButton.h"

#include "screens/StripArt.h"

#include <QAction>
#include <QMenu>

namespace {

constexpr int SectionShift = 20;
constexpr int64_t ItemMask = (int64_t(1) << SectionShift) - 1;

int64_t tagForPath(int64_t section, int64_t item)
{
    // The item takes the low 20 bits and the section the 8 bits above: section 2, item 3 gives
    // 2097152 + 3 = 2097155. Sections 0 to 255 and items up to 1048575 come back unchanged in
    // menuItemSelected.
    return ((section << SectionShift) & 0xFFFFFFF) + (item & ItemMask);
}

} // namespace

StripFilterButton::StripFilterButton(const QRectF& frame)
    : StripButton(frame)
{
}

StripFilterButton::~StripFilterButton()
{
    delete openMenu_;
}

void StripFilterButton::setChoiceIndexPath(const std::optional<BVIndexPath>& path)
{
    choiceIndexPath_ = path;
    updateTitleColor();
    setNeedsDisplay();
}

bool StripFilterButton::hasSelectedChoiceIndexPath() const
{
    return choiceIndexPath_ && (choiceIndexPath_->section() != 0 || choiceIndexPath_->row() != 0);
}

void StripFilterButton::setCustomActiveImage(const QImage& image)
{
    customActiveImage_ = image;
    setNeedsDisplay();
}

void StripFilterButton::setNormalTitleColor(const QColor& color)
{
    normalTitleColor_ = color;
    updateTitleColor();
}

void StripFilterButton::setActiveTitleColor(const QColor& color)
{
    activeTitleColor_ = color;
    updateTitleColor();
}

void StripFilterButton::updateTitleColor()
{
    const QColor color = hasSelectedChoiceIndexPath() ? activeTitleColor_ : normalTitleColor_;
    // An unset colour is invalid and leaves the title's present colour alone.
    if (color.isValid())
        titleLabel()->setTextColor(color);
}

QMenu* StripFilterButton::createPopUpMenu()
{
    auto* menu = new QMenu();
    if (!choiceList_)
        return menu;
    for (int64_t s = 0; s < choiceList_->sectionCount(); ++s) {
        const auto section = choiceList_->sectionAtIndex(s);
        if (!section)
            continue;
        if (s > 0 && section->title().isEmpty())
            menu->addSeparator();
        QMenu* target = section->title().isEmpty() ? menu : menu->addMenu(section->title());
        if (section->itemCount() == 0 && target != menu)
            target->menuAction()->setEnabled(false);
        for (int64_t i = 0; i < section->itemCount(); ++i) {
            QAction* action = target->addAction(section->titleForItemAtIndex(i));
            const int64_t tag = tagForPath(s, i);
            action->setData(QVariant::fromValue<qlonglong>(tag));
            action->setCheckable(true);
            action->setChecked(choiceIndexPath_ && choiceIndexPath_->section() == s &&
                               choiceIndexPath_->row() == i);
            // With the button as context the connection ends when the button is destroyed, so the
            // lambda never runs on a dead one.
            connect(action, &QAction::triggered, this, [this, tag] { menuItemSelected(tag); });
        }
    }
    return menu;
}

void StripFilterButton::menuItemSelected(int64_t tag)
{
    // The choice is stored first so that the action reads the new one.
    setChoiceIndexPath(BVIndexPath((tag >> SectionShift) & 0xFF, tag & ItemMask));
    performClick();
}

void StripFilterButton::drawRect(QPainter& painter, const QRectF& dirtyRect)
{
    if (hasSelectedChoiceIndexPath() && !customActiveImage_.isNull() && !isHighlighted())
        StripArt::drawStretched(painter, customActiveImage_, QRectF(QPointF(0, 0), frame().size()),
                                6);
    else
        StripButton::drawRect(painter, dirtyRect);
}

void StripFilterButton::mouseDown(const platform::Event& event)
{
    if (!isEnabled())
        return;
    StripButton::mouseDown(event);
    delete openMenu_;
    openMenu_ = createPopUpMenu();
    connect(openMenu_, &QMenu::aboutToHide, this, [this] {
        setNeedsDisplay();
        // Deletion is deferred because the menu is still hiding here and the picked entry may have
        // yet to trigger.
        if (openMenu_)
            openMenu_->deleteLater();
    });
    // The menu opens below the button, the active entry first in view.
    QAction* active = nullptr;
    // Only top-level entries are searched: a checked entry inside a submenu leaves this null, and
    // the menu opens at its start.
    for (QAction* action : openMenu_->actions())
        if (action->isChecked())
            active = action;
    openMenu_->popup(mapToGlobal(QPoint(0, int(frame().height()))), active);
}

// The far-off point fails the base's inside test, so the release never reaches performClick; the
// action is sent from menuItemSelected instead.
void StripFilterButton::mouseUp(const platform::Event&)
{
    // The menu handles the rest of the click; the button only drops its pressed look.
    StripButton::mouseUp(platform::Event(platform::Event::Type::LeftMouseUp, QPointF(-1e9, -1e9),
                                         0));
}
