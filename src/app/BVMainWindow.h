// BVMainWindow: Brivanta's one main window: a menu bar above the window's view tree. The menu
// bar shows a menu tree of the platform layer, validating its items before each menu opens; the
// items' key equivalents go through the window's own key routing, so a shortcut acts exactly
// like its item, validation included.
#pragma once

#include "platform/Window.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QMenu;
class QMenuBar;
namespace platform {
class Menu;
} // namespace platform

class BVMainWindow : public platform::Window {
    Q_OBJECT

public:
    explicit BVMainWindow(const QSizeF& contentSize = QSizeF(960, 600));
    ~BVMainWindow() override;

    QMenuBar* menuBar() const { return menuBar_; }
    // The menu bar shows the menu's items that have submenus, in order; null empties it.
    void setMainMenu(std::shared_ptr<platform::Menu> menu);
    const std::shared_ptr<platform::Menu>& mainMenu() const { return mainMenu_; }
    // Rebuilds the menu bar's titles from the menu tree (after the titles were localised).
    void rebuildMenuBar();
    // The height the menu bar takes above the view tree.
    int menuBarHeight() const;
    // The toolbar shown between the menu bar and the view tree (the window owns it); null
    // removes it.
    void setToolbar(QWidget* toolbar);
    QWidget* toolbar() const { return toolbar_; }
    // The height of the menu bar and the toolbar together.
    int chromeHeight() const;

    // Called when the person closes the window (title bar button, Alt+F4); the window stays
    // open when none is set.
    void setCloseHandler(std::function<void()> handler) { closeHandler_ = std::move(handler); }

    // Opens the first menu of the menu bar (F10); the arrow keys move on through the menus.
    void openMenuBar();

    // The QMenu showing a menu of the tree; null when it is not in the menu bar (tests).
    QMenu* qmenuFor(const platform::Menu* menu) const;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void fillMenu(QMenu* menu, const std::shared_ptr<platform::Menu>& items);
    void fillMenusMadeBeforeTheFirstPaint();
    void layoutViews();

    QMenuBar* menuBar_ = nullptr;
    QPointer<QWidget> toolbar_;
    std::shared_ptr<platform::Menu> mainMenu_;
    // The menu bar's menus made before the window's first paint, filled after it (or when one
    // opens first).
    std::vector<std::pair<QPointer<QMenu>, std::shared_ptr<platform::Menu>>> unfilledMenus_;
    bool fillAfterFirstPaintScheduled_ = false;
    bool pastFirstPaint_ = false;
    std::function<void()> closeHandler_;
};
