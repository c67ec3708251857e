/*
 * Creates two detail panels on demand, works out where they go, and shows, hides or deletes them.
 * The static methods share one Panels record whose weak pointers turn null when a window is
 * deleted, so each panel getter tests its pointer and builds the panel again if needed. The show
 * methods go through those getters and may create a panel; the hide and visibility methods read
 * the record directly and never do. The main window and the quick-entry placement must be set
 * before a panel is made, because positioning reads them only then.
 */
#include "screens/BVMacPanelManager.h"

#include "screens/BVMacDetail.h"
#include "screens/BVMacDetailPanel.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace {

struct Panels {
    QPointer<QWidget> mainWindow;
    // Top-level windows: the application deletes them when it ends, if nothing did before.
    QPointer<BVMacDetailPanel> info;
    QPointer<BVMacDetailPanel> quickEntry;
    std::function<void(BVMacDetailPanel&)> quickEntryPlacement;
};

Panels& panels()
{
    static Panels shared;
    return shared;
}

void placeOverMainWindow(BVMacDetailPanel& panel)
{
    // Without a main window the frame is an empty rectangle at (0, 0), so a 360 x 480 panel lands
    // at (-180, -160).
    QWidget* main = panels().mainWindow;
    const QRect frame = main ? main->frameGeometry() : QRect();
    panel.move(BVMacPanelManager::placement(frame, panel.size()));
}

} // namespace

void BVMacPanelManager::setMainWindow(QWidget* window)
{
    panels().mainWindow = window;
}

QWidget* BVMacPanelManager::mainWindow()
{
    return panels().mainWindow;
}

QPoint BVMacPanelManager::placement(const QRect& window, const QSize& panel)
{
    const int x = window.x() + int(std::lround((window.width() - panel.width()) * 0.5));
    // Two thirds of the free height stay below the panel. For a window at y 50, 900 high, and a
    // panel 480 high, free is 420 and y = 50 + 420 - 280 = 190. A panel taller than the window
    // gives a negative free and starts above it.
    const int free = window.height() - panel.height();
    const int y = window.y() + free - int(std::lround(free * 2.0 / 3.0));
    return QPoint(x, y);
}

BVMacDetailPanel* BVMacPanelManager::infoPanel()
{
    Panels& p = panels();
    if (!p.info) {
        p.info = new BVMacDetailPanel(QSizeF(360, 480));
        p.info->setObjectName(QStringLiteral("infoPanel"));
        placeOverMainWindow(*p.info);
    }
    return p.info;
}

void BVMacPanelManager::showInfoPanel()
{
    BVMacDetailPanel* panel = infoPanel();
    panel->show();
    panel->raise();
    panel->activateWindow();
}

void BVMacPanelManager::hideInfoPanel()
{
    if (panels().info)
        panels().info->hide();
}

bool BVMacPanelManager::infoPanelIsVisible()
{
    return panels().info && panels().info->isVisible();
}

BVMacDetailPanel* BVMacPanelManager::quickEntryPanel()
{
    Panels& p = panels();
    if (!p.quickEntry) {
        p.quickEntry = new BVMacDetailPanel(QSizeF(421, 285), true);
        p.quickEntry->setObjectName(QStringLiteral("quickEntryPanel"));
        p.quickEntry->setHidesOnDeactivate(false);
        p.quickEntry->setWantsButtonBar(true);
        // It floats over the windows of other applications too.
        p.quickEntry->setWindowFlag(Qt::WindowStaysOnTopHint, true);
        // Consulted only while the panel is being made; a placement set later has no effect until
        // the panel is deleted and made again.
        if (p.quickEntryPlacement)
            p.quickEntryPlacement(*p.quickEntry);
        else
            placeOverMainWindow(*p.quickEntry);
    }
    return p.quickEntry;
}

void BVMacPanelManager::setQuickEntryPlacement(std::function<void(BVMacDetailPanel&)> placement)
{
    panels().quickEntryPlacement = std::move(placement);
}

QPoint BVMacPanelManager::shownPlacement(const QRect& frame, const QList<QRect>& screens,
                                         const QRect& primaryArea)
{
    // Touching one screen is enough, even if most of the frame lies outside it.
    for (const QRect& screen : screens)
        if (screen.intersects(frame))
            return frame.topLeft();
    // Centred in the primary screen's free area, wherever that screen sits on the desktop.
    const QSize free = primaryArea.size() - frame.size();
    return QPoint(primaryArea.x() + int(std::lround(free.width() * 0.5)),
                  primaryArea.y() + int(std::lround(free.height() * 0.5)));
}

void BVMacPanelManager::showQuickEntryPanel()
{
    BVMacDetailPanel* panel = quickEntryPanel();
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens << screen->geometry();
    if (const QScreen* primary = QGuiApplication::primaryScreen()) {
        // Checked at each show, because screens can be unplugged or rearranged while the panel is
        // hidden.
        const QRect frame = panel->frameGeometry();
        const QPoint place = shownPlacement(frame, screens, primary->availableGeometry());
        if (place != frame.topLeft())
            panel->move(place);
    }
    panel->show();
    panel->raise();
    panel->activateWindow();
}

void BVMacPanelManager::hideQuickEntryPanel()
{
    if (panels().quickEntry)
        panels().quickEntry->hide();
}

bool BVMacPanelManager::quickEntryPanelIsVisible()
{
    return panels().quickEntry && panels().quickEntry->isVisible();
}

void BVMacPanelManager::reset()
{
    // Deleting clears the weak pointers, so the getters build new panels. The main window and the
    // quick-entry placement are kept.
    delete panels().info;
    delete panels().quickEntry;
}
