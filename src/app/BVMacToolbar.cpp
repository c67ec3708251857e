#include "app/BVMacToolbar.h"

#include "app/BVMacSegmentedControl.h"
#include "app/BVMacToolbarController.h"
#include "app/BVMacToolbarItem.h"
#include "app/BVMacToolbarItemGroup.h"
#include "model/BVPreferences.h"
#include "platform/View.h"
#include "toolkit/BVMacAnimatedImageView.h"
#include "values/EXLocalizable.h"

#include <QActionGroup>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QHash>
#include <QMenu>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kLabelHeight = 15;
constexpr double kLabelFontSize = 11;
constexpr double kPadding = 3;

QFont labelFont()
{
    QFont font;
    font.setPixelSize(int(kLabelFontSize));
    return font;
}

// Shows one item: its control or view, and in the icon-and-label mode the label of the item, or
// of each segment, below it.
class ItemHost : public QWidget {
public:
    ItemHost(BVMacToolbarItem* item, int displayMode, int sizeMode, QWidget* parent)
        : QWidget(parent), item_(item)
    {
        setFocusPolicy(Qt::NoFocus);
        setObjectName(QStringLiteral("toolbarItem ") + item->itemIdentifier());
        labels_ = displayMode == BVMacToolbar::DisplayModeIconAndLabel
            || displayMode == BVMacToolbar::DisplayModeDefault;
        const bool labelOnly = displayMode == BVMacToolbar::DisplayModeLabelOnly;
        const double imageSide = sizeMode == BVMacToolbar::SizeModeSmall ? 16 : 24;
        const double controlHeight = sizeMode == BVMacToolbar::SizeModeSmall ? 26 : 34;
        auto* group = dynamic_cast<BVMacToolbarItemGroup*>(item);
        if (group && group->control()) {
            BVMacSegmentedControl* segments = group->control();
            segments->setImageSide(imageSide);
            if (labelOnly)
                showLabelsIn(*segments);
            control_ = segments;
            for (BVMacToolbarItem* sub : group->subitems())
                connect(sub, &BVMacToolbarItem::changed, this, qOverload<>(&QWidget::update));
        } else if (item->view() && !labelOnly) {
            control_ = item->view();
            if (auto* animated = qobject_cast<BVMacAnimatedImageView*>(control_)) {
                animated->setTarget(item);
                animated->setAction(platform::action(&BVMacToolbarItem::invoke));
            }
        } else {
            // An image item, or a view item showing its label alone: one momentary button.
            if (QWidget* view = item->view()) {
                view->setParent(this);
                view->hide();
            }
            auto* button = new BVMacSegmentedControl(this);
            button->setSegmentCount(1);
            button->setImage(item->image(), 0);
            button->setLabel(item->label(), 0);
            button->setToolTip(item->toolTip(), 0);
            button->setWidth(BVMacToolbarController::defaultSegmentWidth(sizeMode), 0);
            button->setImageSide(imageSide);
            if (labelOnly)
                showLabelsIn(*button);
            else
                button->setFixedSize(
                    int(button->widthForSegment(0) + BVMacSegmentedControl::kOuterMargin),
                    int(controlHeight));
            button->setAction([item](QObject* sender) { item->invoke(sender); });
            const auto follow = [button, item] { button->setEnabled(item->isEnabled(), 0); };
            connect(item, &BVMacToolbarItem::changed, button, follow);
            follow();
            control_ = button;
        }
        connect(item, &BVMacToolbarItem::changed, this, qOverload<>(&QWidget::update));
        control_->setParent(this);
        QSizeF controlSize = item->minSize();
        if (controlSize.isEmpty() || control_ != item->view())
            controlSize = control_->size();
        double width = controlSize.width();
        if (labels_)
            width = std::max(width, labelWidth());
        const double height = controlSize.height() + (labels_ ? kLabelHeight : 0);
        setFixedSize(int(std::ceil(width + 2 * kPadding)), int(std::ceil(height + 2 * kPadding)));
        const QRectF controlFrame(QPointF((this->width() - controlSize.width()) / 2, kPadding),
                                  controlSize);
        if (auto* view = qobject_cast<platform::View*>(control_))
            view->setFrame(controlFrame);
        else
            control_->setGeometry(controlFrame.toRect());
        control_->show();
        setToolTip(group ? QString() : item->toolTip());
        // A screen reader names the item by what it shows: the labels of its segments.
        QStringList names;
        if (group)
            for (const BVMacToolbarItem* sub : group->subitems())
                names << sub->label();
        else
            names << item->label();
        control_->setAccessibleName(names.join(QStringLiteral(", ")));
        setAccessibleName(control_->accessibleName());
    }

    BVMacToolbarItem* item() const { return item_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!labels_)
            return;
        QPainter painter(this);
        painter.setFont(labelFont());
        const double top = control_->geometry().bottom() + 1;
        auto* group = dynamic_cast<BVMacToolbarItemGroup*>(item_);
        if (group && group->control()) {
            for (size_t i = 0; i < group->subitems().size(); ++i) {
                const QRectF segment = group->control()->rectForSegment(int64_t(i));
                const double centre = control_->x() + segment.center().x();
                drawLabel(painter, group->subitems()[i], centre, top);
            }
            return;
        }
        drawLabel(painter, item_, width() / 2.0, top);
    }

private:
    void drawLabel(QPainter& painter, const BVMacToolbarItem* item, double centre, double top) const
    {
        const double width = labelAdvance(item->label()) + 2;
        // The palette's text, so that labels read in a dark palette too; a disabled one faded
        // towards the window.
        const QColor text = palette().color(QPalette::WindowText);
        const QColor window = palette().color(QPalette::Window);
        const auto faded = [&](int ink, int ground) { return (ink * 2 + ground * 3) / 5; };
        painter.setPen(item->isEnabled()
                           ? text
                           : QColor(faded(text.red(), window.red()),
                                    faded(text.green(), window.green()),
                                    faded(text.blue(), window.blue())));
        painter.drawText(QRectF(centre - width / 2, top, width, kLabelHeight), Qt::AlignCenter,
                         item->label());
    }

    // The room the labels need: each label centred under its segment, or the item's label.
    double labelWidth() const
    {
        auto* group = dynamic_cast<BVMacToolbarItemGroup*>(item_);
        if (!group || !group->control())
            return labelAdvance(item_->label()) + 4;
        double left = 0;
        double right = control_->width();
        for (size_t i = 0; i < group->subitems().size(); ++i) {
            const QRectF segment = group->control()->rectForSegment(int64_t(i));
            const double half = (labelAdvance(group->subitems()[i]->label()) + 4) / 2;
            left = std::min(left, segment.center().x() - half);
            right = std::max(right, segment.center().x() + half);
        }
        return std::max(right - left,
                        2 * std::max(-left, right - control_->width()) + control_->width());
    }

    // A label's advance in the label font: the room an item makes for it, then where it is
    // drawn; measured once while the font stays.
    double labelAdvance(const QString& label) const
    {
        const QFont font = labelFont();
        if (!(font == advancesFont_)) {
            advances_.clear();
            advancesFont_ = font;
        }
        const auto found = advances_.constFind(label);
        if (found != advances_.cend())
            return *found;
        const double advance = QFontMetricsF(font).horizontalAdvance(label);
        advances_.insert(label, advance);
        return advance;
    }

    // Text in place of images; a segment grows to hold its label.
    static void showLabelsIn(BVMacSegmentedControl& control)
    {
        const QFontMetricsF metrics(labelFont());
        control.setShowsLabels(true);
        double total = BVMacSegmentedControl::kOuterMargin;
        for (int64_t i = 0; i < control.segmentCount(); ++i) {
            const double needed
                = std::ceil(metrics.horizontalAdvance(control.labelForSegment(i))) + 14;
            control.setWidth(std::max(control.widthForSegment(i), needed), i);
            total += control.widthForSegment(i) + (i > 0 ? BVMacSegmentedControl::kSegmentGap : 0);
        }
        control.setFixedSize(int(std::ceil(total)), 22);
    }

    BVMacToolbarItem* item_;
    QWidget* control_ = nullptr;
    bool labels_ = false;
    mutable QFont advancesFont_;
    mutable QHash<QString, double> advances_;
};

const QString kDisplayModeKey = QStringLiteral("TB Display Mode");
const QString kSizeModeKey = QStringLiteral("TB Size Mode");

} // namespace

BVMacToolbar::BVMacToolbar(const QString& identifier, QWidget* parent)
    : QToolBar(parent), identifier_(identifier)
{
    setObjectName(identifier);
    setMovable(false);
    setFloatable(false);
    setFocusPolicy(Qt::NoFocus);
    // The toolbar's own menu replaces Qt's toggle-view action.
    setContextMenuPolicy(Qt::DefaultContextMenu);
    toggleViewAction()->setEnabled(false);
}

BVMacToolbar::~BVMacToolbar()
{
    clearItems();
}

void BVMacToolbar::setDelegate(BVMacToolbarController* delegate)
{
    delegate_ = delegate;
    reloadItems();
}

void BVMacToolbar::setDisplayMode(int mode)
{
    if (mode < DisplayModeDefault || mode > DisplayModeLabelOnly)
        return;
    displayMode_ = mode;
    saveConfiguration();
    reloadItems();
}

void BVMacToolbar::setSizeMode(int mode)
{
    if (mode < SizeModeDefault || mode > SizeModeSmall)
        return;
    sizeMode_ = mode;
    saveConfiguration();
    reloadItems();
}

void BVMacToolbar::setAutosavesConfiguration(bool flag)
{
    autosavesConfiguration_ = flag;
    if (!flag)
        return;
    const auto defaults = BVPreferences::standardUserDefaults();
    defaults->beginGroup(identifier_);
    bool ok = false;
    const int display = defaults->value(kDisplayModeKey).toInt(&ok);
    if (ok && display >= DisplayModeDefault && display <= DisplayModeLabelOnly)
        displayMode_ = display;
    const int size = defaults->value(kSizeModeKey).toInt(&ok);
    if (ok && size >= SizeModeDefault && size <= SizeModeSmall)
        sizeMode_ = size;
    defaults->endGroup();
    reloadItems();
}

void BVMacToolbar::saveConfiguration() const
{
    if (!autosavesConfiguration_)
        return;
    const auto defaults = BVPreferences::standardUserDefaults();
    defaults->beginGroup(identifier_);
    defaults->setValue(kDisplayModeKey, displayMode_);
    defaults->setValue(kSizeModeKey, sizeMode_);
    defaults->endGroup();
    defaults->sync();
}

BVMacToolbarItem* BVMacToolbar::itemWithIdentifier(const QString& identifier) const
{
    for (BVMacToolbarItem* item : items_) {
        if (item->itemIdentifier() == identifier)
            return item;
        if (auto* group = dynamic_cast<BVMacToolbarItemGroup*>(item))
            for (BVMacToolbarItem* sub : group->subitems())
                if (sub->itemIdentifier() == identifier)
                    return sub;
    }
    return nullptr;
}

QWidget* BVMacToolbar::hostForItem(const BVMacToolbarItem* item) const
{
    for (QWidget* host : hosts_)
        if (static_cast<ItemHost*>(host)->item() == item)
            return host;
    return nullptr;
}

void BVMacToolbar::validateVisibleItems()
{
    for (BVMacToolbarItem* item : items_)
        item->validate();
}

void BVMacToolbar::clearItems()
{
    // Views of the actions outlive the items made for them: they stay with the toolbar until
    // the next items take them.
    for (BVMacToolbarItem* item : items_) {
        if (dynamic_cast<BVMacToolbarItemGroup*>(item))
            continue;
        if (QWidget* view = item->view()) {
            view->hide();
            view->setParent(this);
        }
    }
    clear();
    // Removing an action may already have let its widget go.
    for (const QPointer<QWidget>& widget : added_)
        delete widget.data();
    added_.clear();
    hosts_.clear();
    for (BVMacToolbarItem* item : items_)
        delete item;
    items_.clear();
}

void BVMacToolbar::reloadItems()
{
    clearItems();
    if (!delegate_)
        return;
    for (const QString& identifier : delegate_->toolbarDefaultItemIdentifiers(*this)) {
        if (identifier == BVMacToolbarController::flexibleSpaceIdentifier()) {
            auto* spacer = new QWidget(this);
            spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            added_.emplace_back(spacer);
            addWidget(spacer);
            continue;
        }
        std::unique_ptr<BVMacToolbarItem> made
            = delegate_->itemForItemIdentifier(*this, identifier, true);
        if (!made)
            continue;
        BVMacToolbarItem* item = made.release();
        item->setParent(this);
        items_.push_back(item);
        auto* host = new ItemHost(item, displayMode_, sizeMode_, this);
        hosts_.push_back(host);
        added_.emplace_back(host);
        addWidget(host);
    }
    validateVisibleItems();
}

QMenu* BVMacToolbar::createCustomizationMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("toolbarMenu"));
    auto* modes = new QActionGroup(menu);
    const std::pair<const char*, int> choices[] = {
        {"ToolbarIconAndText", DisplayModeIconAndLabel},
        {"ToolbarIconOnly", DisplayModeIconOnly},
        {"ToolbarTextOnly", DisplayModeLabelOnly},
    };
    const int shown = displayMode_ == DisplayModeDefault ? DisplayModeIconAndLabel : displayMode_;
    for (const auto& [key, mode] : choices) {
        QAction* action = menu->addAction(EXLocalizable::localize(QLatin1String(key)));
        action->setCheckable(true);
        action->setChecked(shown == mode);
        modes->addAction(action);
        connect(action, &QAction::triggered, this, [this, mode = mode] { setDisplayMode(mode); });
    }
    menu->addSeparator();
    QAction* small = menu->addAction(EXLocalizable::localize(QStringLiteral("ToolbarSmallSize")));
    small->setCheckable(true);
    small->setChecked(sizeMode_ == SizeModeSmall);
    connect(small, &QAction::triggered, this,
            [this](bool checked) { setSizeMode(checked ? SizeModeSmall : SizeModeRegular); });
    return menu;
}

void BVMacToolbar::contextMenuEvent(QContextMenuEvent* event)
{
    if (!allowsUserCustomization_) {
        event->ignore();
        return;
    }
    QMenu* menu = createCustomizationMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}
