// BVTestProbe: what end-to-end tests and the start-up benchmark read of the running application,
// switched on by the environment variable BRIVANTA_PROBE. On standard error, one line each:
// "probe stage NAME MS" as start-up passes its stages, "probe first-paint MS" once the main window
// was first painted (MS since the process began), and after every tool switch, reload, window
// change, click or key handled by the main window and change of its rows a report: "probe tool
// ID", "probe rows TITLE|TITLE|...", "probe window NAME X Y W H" per visible window, the screen
// points a test clicks ("probe point KIND NAME X Y": `status` and `row` of each visible task row
// by its title, `source` of each sidebar item, `button` of each titled button, `scope I` of each
// scope item, `search field`), then "probe end". An opening menu reports "probe point menu TITLE
// X Y" per item, then "probe menu shown". A later start handing over "--probe-screenshot=PATH"
// saves a PNG of the whole screen there and answers "probe screenshot PATH"; one handing over
// "--probe-idle=MS" has the probe watch the application for MS milliseconds and answer
// "probe idle PASSES PAINTS CPU_MS WALL_MS REQUESTS": the windows' repaint passes and the widgets'
// paint events in that time, the process's CPU time (user and system, from /proc/self/stat), the
// wall time, and the views' requests for display made while drawing (a paint asking for the next).
// An opening menu also reports "probe menu enabled|disabled TITLE" per item (titles without their
// shortcut); the report gives "probe point menubar TITLE X Y" per menu of the main window,
// "probe window-id NAME ID" (the X window) after each window line and, for a detail panel, the
// points and texts of its form's fields ("probe point field LABEL X Y", "probe field LABEL=TEXT").
// Also "probe selected TITLE|TITLE|..." of the task list's selected rows, "probe frames
// NAME|title X W|due X W TEXT-WIDTH|assignee W|cell W" per visible task row
// (the laid-out widths, 0 for a hidden control), "probe title TITLE" of the tool's task list,
// "probe navigation NAME X Y" per visible row
// of its navigation pane (the screen point of the row's centre), "probe sync-port PORT" while the
// sync service listens, "probe progress MESSAGE|DESCRIPTION" after a progress sheet's window, and
// "probe badge TOOL COUNT" per sidebar row showing a badge, for the main toolbar
// "probe point toolbar ID X Y" and "probe toolbar ID enabled|disabled" per
// action; "probe point scroller thumb|top|bottom X Y" for the longest list's vertical scroll bar.
#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>

class BVBrivantaApplicationDelegate;
class BVMacDetail;
class BVMacToolbar;
class BVMacOverview;
class BVMacTaskOverviewCell;
class QMenu;
class QWidget;

class BVMacTabularOverview;

class BVTestProbe : public QObject {
    Q_OBJECT

public:
    // Null when the environment does not ask for a probe.
    static BVTestProbe*
    createIfRequested(BVBrivantaApplicationDelegate* delegate, QObject* parent = nullptr);

    // Writes one report now.
    void report();
    // Handles a probe request handed over by a later start; false when `argument` is none.
    bool handleArgument(const QString& argument);
    // "probe stage NAME MS" when the probe is on: where start-up time goes.
    static void mark(const char* stage);
    // Milliseconds since the process began, from the kernel's record of its start.
    static double millisecondsSinceProcessStart();
    // The CPU time the process has used (user and system, all threads) in milliseconds, from
    // /proc/self/stat; -1 when it cannot be read.
    static double processCpuMilliseconds();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit BVTestProbe(BVBrivantaApplicationDelegate* delegate, QObject* parent);
    void scheduleReport();
    void releaseReports();
    void reportPoints();
    // The drop points of the board's columns and the Calendar's days, and its month buttons.
    void reportBoardPoints(BVMacTabularOverview* view);
    void reportChooserDays();
    // "probe frames NAME|title X W|due X W TEXT-WIDTH|assignee W|cell W" of a task row.
    void reportFrames(const QString& name, BVMacTaskOverviewCell& row);
    void reportNavigationRows(BVMacOverview* view);
    // "probe point scroller thumb|top|bottom X Y": the thumb and the groove's ends of the
    // longest list's vertical scroll bar.
    void reportScroller(QWidget* window);
    // "probe point toolbar ID X Y" and "probe toolbar ID enabled|disabled" per toolbar item (a
    // group's per segment), then "probe toolbar-height H".
    void reportToolbar(BVMacToolbar& toolbar);
    // The preferences window: "probe point preferences PANE X Y" and "probe preferences PANE
    // enabled|disabled" per pane button, "probe point check LABEL X Y" and "probe check LABEL
    // on|off" per visible check box, "probe point popup NAME X Y" and "probe popup NAME INDEX"
    // per visible pop-up, "probe point shortcut field X Y" and "probe shortcut COMBINATION".
    void reportPreferences(QWidget* window);
    // "probe point field LABEL X Y" per shown field of the form, and "probe field LABEL=TEXT"
    // for its text fields.
    void reportDetail(BVMacDetail* detail);
    static void line(const QString& text);
    static void point(const QString& name, const QWidget* widget, const QRectF& local);

    QPointer<BVBrivantaApplicationDelegate> delegate_;
    bool firstPaintReported_ = false;
    bool reportScheduled_ = false;
    bool reportHeld_ = false; // asked for before the first paint
    bool reportsReleased_ = false;
    QSet<QMenu*> reportedMenus_; // open menus whose items were reported
    int64_t paintEvents_ = 0;   // Paint events of any widget, since the start
    int64_t repaintPasses_ = 0; // update requests of windows (one repaint of a window each)
};
