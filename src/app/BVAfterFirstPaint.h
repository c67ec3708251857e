// BVAfterFirstPaint: start-up work that nothing on the first screen needs (asking the desktop about
// link handlers, the window's icon) runs once the main window has been painted for the first time,
// so it does not hold the first picture back. A window that is not painted within `fallbackMs`
// (started hidden, no display to expose it) gets the work done then.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class BVAfterFirstPaint : public QObject {
    Q_OBJECT

public:
    // Runs `work` (in order of the calls) on `window`'s thread after its first paint reached the
    // screen and what that paint queued for the next turn ran, or after `fallbackMs` when it is
    // not painted by then; once. Calls after the work ran run at the next turn of the event loop.
    static void schedule(QWidget* window, std::function<void()> work, int fallbackMs = 3000);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    BVAfterFirstPaint(QWidget* window, int fallbackMs);
    static BVAfterFirstPaint* forWindow(QWidget* window, int fallbackMs);
    void runSoon();
    void run();

    QPointer<QWidget> window_;
    std::vector<std::function<void()>> work_;
    bool queued_ = false;
};
