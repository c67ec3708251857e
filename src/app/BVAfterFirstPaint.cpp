#include "app/BVAfterFirstPaint.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

namespace {

constexpr const char* kProperty = "brivantaAfterFirstPaint";

} // namespace

BVAfterFirstPaint::BVAfterFirstPaint(QWidget* window, int fallbackMs)
    : QObject(window), window_(window)
{
    window->setProperty(kProperty, QVariant::fromValue(static_cast<QObject*>(this)));
    // Paint events go to each widget of the window, so they are watched application-wide until
    // the first one of this window arrives.
    qApp->installEventFilter(this);
    QTimer::singleShot(fallbackMs, this, &BVAfterFirstPaint::runSoon);
}

BVAfterFirstPaint* BVAfterFirstPaint::forWindow(QWidget* window, int fallbackMs)
{
    if (auto* held = qobject_cast<BVAfterFirstPaint*>(window->property(kProperty).value<QObject*>()))
        return held;
    return new BVAfterFirstPaint(window, fallbackMs);
}

void BVAfterFirstPaint::schedule(QWidget* window, std::function<void()> work, int fallbackMs)
{
    if (!window || !work)
        return;
    BVAfterFirstPaint* waiting = forWindow(window, fallbackMs);
    waiting->work_.push_back(std::move(work));
    // Already past the first paint: the work waits for the next turn only.
    if (waiting->queued_ && waiting->work_.size() == 1)
        QTimer::singleShot(0, waiting, &BVAfterFirstPaint::run);
}

bool BVAfterFirstPaint::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint && watched->isWidgetType()
        && static_cast<QWidget*>(watched)->window() == window_)
        runSoon();
    return QObject::eventFilter(watched, event);
}

void BVAfterFirstPaint::runSoon()
{
    if (queued_)
        return;
    queued_ = true;
    qApp->removeEventFilter(this);
    // The paint is flushed to the screen when its event has been handled: the next turn of the
    // event loop comes after. What that paint queued for then (the report of a first picture, a
    // key pressed meanwhile) goes first: the work is queued once more behind it.
    QTimer::singleShot(0, this, [this] { QTimer::singleShot(0, this, &BVAfterFirstPaint::run); });
}

void BVAfterFirstPaint::run()
{
    // Work may schedule more: that runs at a later turn.
    std::vector<std::function<void()>> now;
    now.swap(work_);
    for (const auto& work : now)
        work();
}
