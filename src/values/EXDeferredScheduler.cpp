#include "values/EXDeferredScheduler.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <vector>

struct EXDeferredScheduler::State : std::enable_shared_from_this<State> {
    Action action;
    QVariant argument;
    double delay = 0.0;
    bool actionPending = false;
    bool paused = false;
    std::vector<QPointer<QTimer>> requests; // queued runs not yet made

    void execute()
    {
        if (paused)
            return;
        actionPending = false;
        if (action)
            action(argument);
    }

    // Main thread: queues a run after `seconds`.
    void schedule(double seconds)
    {
        if (!action)
            return;
        actionPending = true;
        auto* timer = new QTimer(QCoreApplication::instance());
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        requests.emplace_back(timer);
        QObject::connect(timer, &QTimer::timeout, timer,
                         [self = shared_from_this(), timer] {
                             std::erase(self->requests, QPointer<QTimer>(timer));
                             timer->deleteLater();
                             self->execute();
                         });
        timer->start(int(seconds * 1000.0));
    }

    void cancel()
    {
        if (!action)
            return;
        for (auto& request : requests)
            if (request) {
                request->stop();
                request->deleteLater();
            }
        requests.clear();
        actionPending = false;
    }
};

namespace {

// Runs `work` on the main thread at its next turn, whatever thread calls.
template <typename Work>
void postToMainThread(Work&& work)
{
    if (auto* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::forward<Work>(work), Qt::QueuedConnection);
}

} // namespace

EXDeferredScheduler::EXDeferredScheduler() : state_(std::make_shared<State>()) {}

EXDeferredScheduler::~EXDeferredScheduler() = default;

void EXDeferredScheduler::setAction(Action action)
{
    state_->action = std::move(action);
}

bool EXDeferredScheduler::hasAction() const
{
    return bool(state_->action);
}

void EXDeferredScheduler::setArgument(const QVariant& argument)
{
    state_->argument = argument;
}

QVariant EXDeferredScheduler::argument() const
{
    return state_->argument;
}

void EXDeferredScheduler::setDelay(double seconds)
{
    state_->delay = seconds;
}

double EXDeferredScheduler::delay() const
{
    return state_->delay;
}

void EXDeferredScheduler::scheduleDeferredAction()
{
    postToMainThread([state = state_] { state->schedule(state->delay); });
}

void EXDeferredScheduler::cancelDeferredAction()
{
    postToMainThread([state = state_] { state->cancel(); });
}

void EXDeferredScheduler::scheduleImmediateAction()
{
    postToMainThread([state = state_] { state->schedule(0.0); });
}

void EXDeferredScheduler::pauseExecution()
{
    state_->paused = true;
}

void EXDeferredScheduler::resumeExecution()
{
    if (!state_->paused)
        return;
    state_->paused = false;
    if (state_->actionPending)
        state_->execute();
}

void EXDeferredScheduler::executeAction()
{
    state_->execute();
}

bool EXDeferredScheduler::actionPending() const
{
    return state_->actionPending;
}

bool EXDeferredScheduler::paused() const
{
    return state_->paused;
}
