// BVMacPaintWatch: work that must not hold a picture back runs once the next paint of a widget
// (or of any widget inside it) has been handled, at the next turn of the event loop, when the
// picture is on its way to the screen.
#pragma once

#include <QObject>

#include <functional>

class QWidget;

class BVMacPaintWatch : public QObject {
public:
    // Calls `then` once on `watched`'s thread after its next paint was handled, or after
    // `fallbackMs` when none comes (a widget never shown still gets its work done); a negative
    // `fallbackMs` waits for the paint however long it takes. Nothing runs once `watched` is
    // gone. Answers the watch, which deletes itself once it called back.
    static QObject* afterNextPaint(QWidget* watched, std::function<void()> then,
                               int fallbackMs = 1000);

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    BVMacPaintWatch(QWidget* watched, std::function<void()> then, int fallbackMs);
    void finish();

    QWidget* watched_;
    std::function<void()> then_;
};
