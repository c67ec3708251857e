// Paint events go to each widget, so they are watched application-wide until one of the watched
// widget's arrives; the watch is a child of the watched widget and goes with it.
#include "toolkit/BVMacPaintWatch.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <utility>

QObject* BVMacPaintWatch::afterNextPaint(QWidget* watched, std::function<void()> then,
                                        int fallbackMs)
{
    return new BVMacPaintWatch(watched, std::move(then), fallbackMs);
}

BVMacPaintWatch::BVMacPaintWatch(QWidget* watched, std::function<void()> then, int fallbackMs)
    : QObject(watched)
    , watched_(watched)
    , then_(std::move(then))
{
    qApp->installEventFilter(this);
    if (fallbackMs >= 0)
        QTimer::singleShot(fallbackMs, this, &BVMacPaintWatch::finish);
}

bool BVMacPaintWatch::eventFilter(QObject* object, QEvent* event)
{
    if (event->type() == QEvent::Paint && object->isWidgetType()
        && (object == watched_ || watched_->isAncestorOf(static_cast<QWidget*>(object)))) {
        qApp->removeEventFilter(this);
        QTimer::singleShot(0, this, &BVMacPaintWatch::finish);
    }
    return false;
}

void BVMacPaintWatch::finish()
{
    qApp->removeEventFilter(this);
    const std::function<void()> then = std::exchange(then_, nullptr);
    deleteLater();
    if (then)
        then();
}
