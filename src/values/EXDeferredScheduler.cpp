/*
 * Runs a stored action later on the main thread. The scheduler is a thin shell over a shared
 * State: scheduling and cancelling post a task that holds the State, and the State then queues a
 * Request on a QTimer or, while one is installed, on the manual clock. Both routes end in fire(),
 * which drops the request and calls execute(), where a pause holds the run back as pending. The
 * flags and the request list have no lock, so they belong to the main thread.
 */
#include "values/EXDeferredScheduler.h"

#include "core/QtHandOff.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace {

// One queued run: on a timer, or on the manual clock (no timer).
struct Request {
    // Becomes null by itself if the application object, the timer's parent, deletes the timer
    // first.
    QPointer<QTimer> timer;
    bool withdrawn = false;
};

} // namespace

struct EXDeferredScheduler::ManualClock::Queue {
    struct Entry {
        qint64 due;
        quint64 order; // runs due at the same moment go in the order they were queued
        std::shared_ptr<EXDeferredScheduler::State> state;
        std::shared_ptr<Request> request;
    };
    qint64 now = 0;
    quint64 queued = 0;
    std::vector<Entry> entries;

    static Queue*& installed()
    {
        // Not owned: the ManualClock that registered the queue owns it and clears this pointer
        // when it goes.
        static Queue* queue = nullptr;
        return queue;
    }
};

struct EXDeferredScheduler::State : std::enable_shared_from_this<State> {
    // Read when a run fires, not when it is queued, so a run already waiting uses the latest
    // action and argument.
    Action action;
    QVariant argument;
    double delay = 0.0;
    bool actionPending = false;
    bool paused = false;
    std::vector<std::shared_ptr<Request>> requests; // queued runs not yet made

    void execute()
    {
        if (paused)
            return;
        // Cleared before the call, so that an action which schedules itself again leaves the flag
        // set.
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
        auto request = std::make_shared<Request>();
        requests.push_back(request);
        // Fractions of a millisecond are cut off: 0.25 s gives 250, 0.0004 s gives 0.
        const int milliseconds = int(seconds * 1000.0);
        if (auto* clock = ManualClock::Queue::installed()) {
            clock->entries.push_back(
                {clock->now + milliseconds, clock->queued++, shared_from_this(), request});
            return;
        }
        auto* timer = new QTimer(QCoreApplication::instance());
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        request->timer = timer;
        // The connection owns a reference to the State, which keeps it alive until the timer is
        // deleted, even with the scheduler gone.
        QObject::connect(timer, &QTimer::timeout, timer,
                         [self = shared_from_this(), request] { self->fire(request); });
        timer->start(milliseconds);
    }

    void fire(const std::shared_ptr<Request>& request)
    {
        std::erase(requests, request);
        // On a timer this runs inside its own timeout signal, so the timer may only be deleted
        // once control is back in the event loop.
        if (request->timer)
            request->timer->deleteLater();
        execute();
    }

    void cancel()
    {
        if (!action)
            return;
        for (auto& request : requests) {
            // The manual clock holds its own reference to the request and learns of the withdrawal
            // only through this flag.
            request->withdrawn = true;
            if (request->timer) {
                request->timer->stop();
                request->timer->deleteLater();
            }
        }
        requests.clear();
        // Also forgets a run that fell due during a pause, so resuming does not make it.
        actionPending = false;
    }
};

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
    // The delay is read when the posted task runs, so a setDelay() made before then still counts.
    platform::postToMainThread([state = state_] { state->schedule(state->delay); });
}

void EXDeferredScheduler::cancelDeferredAction()
{
    platform::postToMainThread([state = state_] { state->cancel(); });
}

void EXDeferredScheduler::scheduleImmediateAction()
{
    platform::postToMainThread([state = state_] { state->schedule(0.0); });
}

void EXDeferredScheduler::pauseExecution()
{
    state_->paused = true;
}

void EXDeferredScheduler::resumeExecution()
{
    if (!state_->paused)
        return;
    // Must come before execute(), which does nothing while paused.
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

// ---- Manual clock ------------------------------------------------------------------------------

EXDeferredScheduler::ManualClock::ManualClock() : queue_(std::make_unique<Queue>())
{
    Q_ASSERT(!Queue::installed());
    Queue::installed() = queue_.get();
}

EXDeferredScheduler::ManualClock::~ManualClock()
{
    Queue::installed() = nullptr;
}

void EXDeferredScheduler::ManualClock::advance(qint64 milliseconds)
{
    // With now at 0, a run due at 100 that queues another 50 ms later makes that one due at 150;
    // advance(200) runs both and ends at 200.
    const qint64 until = queue_->now + milliseconds;
    auto& entries = queue_->entries;
    for (;;) {
        // Repeated on every turn, since requests may be withdrawn between one run and the next.
        std::erase_if(entries, [](const Queue::Entry& entry) { return entry.request->withdrawn; });
        const auto next = std::min_element(entries.begin(), entries.end(),
                                           [](const Queue::Entry& a, const Queue::Entry& b) {
                                               return a.due != b.due ? a.due < b.due
                                                                     : a.order < b.order;
                                           });
        if (next == entries.end() || next->due > until)
            break;
        // A copy, because the action may queue new runs and so reallocate the vector while this
        // one is still in use.
        const Queue::Entry entry = *next;
        entries.erase(next);
        // Set before the run, so that whatever it queues counts from its own due moment and not
        // from the end of the advance.
        queue_->now = entry.due;
        entry.state->fire(entry.request);
    }
    queue_->now = until;
}

qint64 EXDeferredScheduler::ManualClock::elapsed() const
{
    return queue_->now;
}

int EXDeferredScheduler::ManualClock::pendingRuns() const
{
    // Withdrawn entries stay in the list until the next advance() and must be left out here.
    return int(std::count_if(queue_->entries.begin(), queue_->entries.end(),
                             [](const Queue::Entry& entry) { return !entry.request->withdrawn; }));
}
