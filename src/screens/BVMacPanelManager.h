// BVMacPanelManager: the two floating detail panels every tool shares, made on first use and
// kept for the process: the plain info panel that edits a stored object beside the main window,
// and the dark quick-entry panel (with OK and Cancel) that floats over other applications.
// Closing a panel only hides it. Main thread only.
#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <functional>

class BVMacDetailPanel;
class QWidget;

class BVMacPanelManager {
public:
    // The window the panels are first placed over (weak); none places them around the screen
    // origin. The application sets its main window here before the panels are made.
    static void setMainWindow(QWidget* window);
    static QWidget* mainWindow();

    // Made on first call: content 360 x 480, placed over the main window.
    static BVMacDetailPanel* infoPanel();
    static void showInfoPanel();
    static void hideInfoPanel();
    static bool infoPanelIsVisible();

    // Made on first call: HUD style, 421 x 285, with the button bar, not hidden when the
    // application is left, placed by the placement set below, or else over the main window.
    static BVMacDetailPanel* quickEntryPanel();
    // Where the quick-entry panel goes when it is made (the application's remembered place);
    // none places it over the main window. Set before the panel is made.
    static void setQuickEntryPlacement(std::function<void(BVMacDetailPanel&)> placement);
    // Moves a panel left on no screen back to the middle of the primary screen's available area,
    // then brings it to
    // the front with the keyboard, above the windows of other applications.
    static void showQuickEntryPanel();
    static void hideQuickEntryPanel();
    static bool quickEntryPanelIsVisible();

    // Where a panel of that size is first placed over a window frame: centred across, two
    // thirds of the free height down from the top (Mac origin at the bottom left; here in
    // screen coordinates with the origin at the top left, so one third down).
    static QPoint placement(const QRect& window, const QSize& panel);
    // Where a panel with `frame` shows: where it is when it meets one of the `screens`, else
    // centred in the primary screen's available area `primaryArea` (its origin included).
    static QPoint shownPlacement(const QRect& frame, const QList<QRect>& screens,
                                 const QRect& primaryArea);

    // Test-only: deletes both panels; the next call makes them again.
    static void reset();
};
