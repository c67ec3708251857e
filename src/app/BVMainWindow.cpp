#include "app/BVMainWindow.h"

#include "app/BVAfterFirstPaint.h"
#include "platform/Event.h"
#include "platform/KeyMap.h"
#include "platform/Menu.h"

#include <QAccessible>
#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QResizeEvent>
#include <QSet>

namespace {

// "Ctrl+Shift+N" for an item's key equivalent; empty for none. Command is the Ctrl key.
QString shortcutText(const platform::MenuItem& item)
{
    const QString key = item.keyEquivalent();
    if (key.isEmpty())
        return QString();
    const uint64_t mask = item.keyEquivalentModifierMask();
    QString text;
    if (mask & platform::CommandKeyMask)
        text += QStringLiteral("Ctrl+");
    if (mask & platform::ControlKeyMask)
        text += QStringLiteral("Meta+");
    if (mask & platform::OptionKeyMask)
        text += QStringLiteral("Alt+");
    if ((mask & platform::ShiftKeyMask) || key != key.toLower())
        text += QStringLiteral("Shift+");
    return text + key.toUpper();
}

// The title with a mnemonic on its first letter that no earlier title took (Alt+V opens View);
// `taken` collects the letters used.
QString withMnemonic(const QString& title, QSet<QChar>& taken)
{
    QString escaped = title;
    escaped.replace(QLatin1Char('&'), QLatin1String("&&"));
    for (qsizetype i = 0; i < escaped.size(); ++i) {
        const QChar letter = escaped.at(i).toLower();
        if (!letter.isLetter() || taken.contains(letter))
            continue;
        taken.insert(letter);
        return escaped.left(i) + QLatin1Char('&') + escaped.mid(i);
    }
    return escaped;
}

} // namespace

BVMainWindow::BVMainWindow(const QSizeF& contentSize) : platform::Window(contentSize)
{
    // The menu bar is never the desktop's global one (below). Told so before it is made, Qt does
    // not ask the session bus for a global menu first: that connection, or without a bus the
    // attempt to start one, would hold the window back.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    menuBar_ = new QMenuBar(this);
    // The menus never take the keyboard from the window's own routing.
    menuBar_->setFocusPolicy(Qt::NoFocus);
    menuBar_->setNativeMenuBar(false);
    layoutViews();
    setKeyEquivalentHandler([this](const platform::Event& event) {
        return mainMenu_ && mainMenu_->performKeyEquivalent(event);
    });
}

BVMainWindow::~BVMainWindow() = default;

void BVMainWindow::setMainMenu(std::shared_ptr<platform::Menu> menu)
{
    mainMenu_ = std::move(menu);
    rebuildMenuBar();
}

void BVMainWindow::rebuildMenuBar()
{
    menuBar_->clear();
    unfilledMenus_.clear();
    if (mainMenu_) {
        QSet<QChar> mnemonics;
        for (const auto& item : mainMenu_->items()) {
            if (!item->hasSubmenu())
                continue;
            QMenu* menu = menuBar_->addMenu(withMnemonic(item->title(), mnemonics));
            const std::shared_ptr<platform::Menu> submenu = item->submenu();
            menu->setProperty("brivantaMenu", QVariant::fromValue<void*>(submenu.get()));
            connect(menu, &QMenu::aboutToShow, this, [this, menu, submenu] {
                submenu->update();
                fillMenu(menu, submenu);
                // Not filled again under the person's pointer once the first paint passed.
                std::erase_if(unfilledMenus_, [menu](const auto& unfilled) {
                    return unfilled.first == menu;
                });
            });
            unfilledMenus_.emplace_back(menu, submenu);
        }
    }
    layoutViews();
    // Only the titles show in the first picture, and a menu is filled again as it opens: the
    // items' actions are made after the first paint. A screen reader may walk the closed
    // menus, so with one listening they are made at once.
    if (pastFirstPaint_ || QAccessible::isActive()) {
        fillMenusMadeBeforeTheFirstPaint();
    } else if (!fillAfterFirstPaintScheduled_) {
        fillAfterFirstPaintScheduled_ = true;
        BVAfterFirstPaint::schedule(this, [this] {
            pastFirstPaint_ = true;
            fillMenusMadeBeforeTheFirstPaint();
        });
    }
}

void BVMainWindow::fillMenusMadeBeforeTheFirstPaint()
{
    const auto menus = std::exchange(unfilledMenus_, {});
    for (const auto& [menu, items] : menus)
        if (menu)
            fillMenu(menu, items);
}

void BVMainWindow::fillMenu(QMenu* menu, const std::shared_ptr<platform::Menu>& items)
{
    menu->clear();
    for (const auto& item : items->items()) {
        if (item->isSeparatorItem()) {
            menu->addSeparator();
            continue;
        }
        if (item->hasSubmenu()) {
            QMenu* sub
                = menu->addMenu(QString(item->title()).replace(QLatin1Char('&'), QLatin1String("&&")));
            const std::shared_ptr<platform::Menu> submenu = item->submenu();
            sub->setEnabled(item->isEnabled());
            connect(sub, &QMenu::aboutToShow, this, [this, sub, submenu] {
                submenu->update();
                fillMenu(sub, submenu);
            });
            fillMenu(sub, submenu);
            continue;
        }
        const QString shortcut = shortcutText(*item);
        // A checklist named "Tom & Jerry" shows its ampersand rather than a mnemonic.
        const QString title = QString(item->title()).replace(QLatin1Char('&'), QLatin1String("&&"));
        // The shortcut shown as the action's own, so that a screen reader says the title as
        // the name and the keys apart. The window's key routing performs it; Qt's copy only
        // acts while the menu itself has the keyboard, as the item would.
        const QKeySequence keys = QKeySequence::fromString(shortcut, QKeySequence::PortableText);
        const bool ownShortcut = !shortcut.isEmpty() && keys.count() == 1
            && keys.toString(QKeySequence::PortableText) == shortcut;
        QAction* action = menu->addAction(
            shortcut.isEmpty() || ownShortcut ? title : title + QLatin1Char('\t') + shortcut);
        if (ownShortcut) {
            action->setShortcutContext(Qt::WidgetShortcut);
            action->setShortcut(keys);
        }
        action->setEnabled(item->isEnabled());
        if (item->state() != platform::MenuItem::State::Off) {
            action->setCheckable(true);
            action->setChecked(true);
        }
        const std::weak_ptr<platform::MenuItem> weak = item;
        connect(action, &QAction::triggered, this, [weak] {
            if (const auto chosen = weak.lock())
                chosen->performAction();
        });
    }
}

QMenu* BVMainWindow::qmenuFor(const platform::Menu* menu) const
{
    for (QAction* action : menuBar_->actions())
        if (QMenu* qmenu = action->menu())
            if (qmenu->property("brivantaMenu").value<void*>() == menu)
                return qmenu;
    return nullptr;
}

int BVMainWindow::menuBarHeight() const
{
    return menuBar_->actions().isEmpty() ? 0 : menuBar_->sizeHint().height();
}

void BVMainWindow::setToolbar(QWidget* toolbar)
{
    if (toolbar_ && toolbar_ != toolbar)
        delete toolbar_.data();
    toolbar_ = toolbar;
    if (toolbar_) {
        toolbar_->setParent(this);
        // A toolbar whose items were remade asks for a new layout: its height may differ.
        toolbar_->installEventFilter(this);
        toolbar_->show();
    }
    layoutViews();
}

int BVMainWindow::chromeHeight() const
{
    return menuBarHeight() + (toolbar_ ? toolbar_->sizeHint().height() : 0);
}

void BVMainWindow::layoutViews()
{
    const int top = menuBarHeight();
    menuBar_->setGeometry(0, 0, width(), top);
    menuBar_->setVisible(top > 0);
    const int bar = toolbar_ ? toolbar_->sizeHint().height() : 0;
    if (toolbar_)
        toolbar_->setGeometry(0, top, width(), bar);
    frameView()->setFrame(QRectF(0, top + bar, width(), std::max(0, height() - top - bar)));
}

void BVMainWindow::openMenuBar()
{
    const QList<QAction*> menus = menuBar_->actions();
    if (!menus.isEmpty() && menuBar_->isVisible())
        menuBar_->setActiveAction(menus.first());
}

bool BVMainWindow::event(QEvent* event)
{
    // F10 opens the first menu, as in every desktop application; the arrows go on from there.
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_F10 && !(key->modifiers() & ~Qt::KeypadModifier)) {
            openMenuBar();
            return true;
        }
    }
    return platform::Window::event(event);
}

bool BVMainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == toolbar_ && event->type() == QEvent::LayoutRequest)
        layoutViews();
    return platform::Window::eventFilter(watched, event);
}

void BVMainWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutViews();
}

void BVMainWindow::closeEvent(QCloseEvent* event)
{
    event->ignore();
    if (closeHandler_)
        closeHandler_();
}
