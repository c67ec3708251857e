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
// saves a PNG of the whole screen there and answers "probe screenshot PATH".
// Also "probe title TITLE" of the tool's task list, "probe navigation NAME X Y" per visible row
// of its navigation pane (the screen point of the row's centre), "probe sync-port PORT" while the
// sync service listens and "probe progress MESSAGE|DESCRIPTION" after a progress sheet's window.
#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>

class BVBrivantaApplicationDelegate;
class BVMacOverview;
class QMenu;
class QWidget;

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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit BVTestProbe(BVBrivantaApplicationDelegate* delegate, QObject* parent);
    void scheduleReport();
    void reportPoints();
    void reportNavigationRows(BVMacOverview* view);
    static void line(const QString& text);
    static void point(const QString& name, const QWidget* widget, const QRectF& local);

    QPointer<BVBrivantaApplicationDelegate> delegate_;
    bool firstPaintReported_ = false;
    bool reportScheduled_ = false;
    QSet<QMenu*> reportedMenus_; // open menus whose items were reported
};
