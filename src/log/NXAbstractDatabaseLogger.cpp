// Batching for database loggers. Counters, timers and hooks all run on the logger's own queue,
// where the timers deliver too.
#include "log/NXAbstractDatabaseLogger.h"

#include "log/NXLoggerHop.h"

#include "core/TimerSource.h"

#include <algorithm>

namespace {

// Keeps two schedules for a database logger. A message accepted by db_log raises the unsaved
// count, and reaching the count threshold or the save timer's due time leads to
// performSaveAndSuspendSaveTimer, which writes the batch and clears the count. The delete timer
// repeatedly runs performDelete while both an age limit and an interval are set. The timers are
// made in didAddLogger or by a setter, and due times are computed from the first unsaved message
// or the last delete, so changing a setting does not restart the wait.
double secondsUntil(std::chrono::steady_clock::time_point when)
{
    const auto left = when - std::chrono::steady_clock::now();
    return std::max(0.0, std::chrono::duration<double>(left).count());
}

// Caps the value before the conversion, because a huge interval would overflow the clock's integer
// count. On a nanosecond clock 1e9 seconds is 1e18 ticks, which still fits in 64 bits with room to
// add a time point.
std::chrono::steady_clock::duration durationOf(double seconds)
{
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(std::min(seconds, 1e9)));
}

} // namespace

NXAbstractDatabaseLogger::NXAbstractDatabaseLogger(const QString& name) : NXAbstractLogger(name)
{
}

// Only the timers are ended here. The subclass part is already destroyed, so its db_save can no
// longer be reached; pending entries have to be saved earlier, through flush or willRemoveLogger.
NXAbstractDatabaseLogger::~NXAbstractDatabaseLogger()
{
    destroySaveTimer();
    destroyDeleteTimer();
}

unsigned NXAbstractDatabaseLogger::saveThreshold()
{
    return NXLoggerHop::read(*this, saveThreshold_);
}

void NXAbstractDatabaseLogger::setSaveThreshold(unsigned count)
{
    NXLoggerHop::apply<NXAbstractDatabaseLogger>(*this, [count](NXAbstractDatabaseLogger& logger) {
        if (logger.saveThreshold_ == count)
            return;
        logger.saveThreshold_ = count;
        // A lowered threshold may already be met: going from 500 to 100 with 150 entries pending
        // saves them now instead of waiting for the next message.
        if (count > 0 && logger.unsavedCount_ >= count)
            logger.performSaveAndSuspendSaveTimer();
    });
}

double NXAbstractDatabaseLogger::saveInterval()
{
    return NXLoggerHop::read(*this, saveInterval_);
}

void NXAbstractDatabaseLogger::setSaveInterval(double seconds)
{
    NXLoggerHop::apply<NXAbstractDatabaseLogger>(*this,
                                                 [seconds](NXAbstractDatabaseLogger& logger) {
                                                     if (logger.saveInterval_ == seconds)
                                                         return;
                                                     logger.saveInterval_ = seconds;
                                                     if (seconds > 0) {
                                                         // Creation does nothing if a timer exists, and the
                                                         // update does nothing if no entry is pending, so
                                                         // this pair covers both turning the timer on and
                                                         // changing its interval.
                                                         logger.createSuspendedSaveTimer();
                                                         logger.updateAndResumeSaveTimer();
                                                     } else {
                                                         logger.destroySaveTimer();
                                                     }
                                                 });
}

double NXAbstractDatabaseLogger::maxAge()
{
    return NXLoggerHop::read(*this, maxAge_);
}

void NXAbstractDatabaseLogger::setMaxAge(double seconds)
{
    NXLoggerHop::apply<NXAbstractDatabaseLogger>(*this,
                                                 [seconds](NXAbstractDatabaseLogger& logger) {
                                                     const double old = logger.maxAge_;
                                                     if (old == seconds)
                                                         return;
                                                     logger.maxAge_ = seconds;
                                                     if (seconds <= 0) {
                                                         // Without an age limit performDelete has nothing to
                                                         // do, so the timer is dropped rather than left
                                                         // firing idly.
                                                         logger.destroyDeleteTimer();
                                                     } else if (old <= 0 || seconds < old) {
                                                         // A shorter limit, or the first one, can make stored
                                                         // entries expire at once: from 7 days to 1 day,
                                                         // those between 1 and 7 days old are now due. A
                                                         // longer limit expires nothing new, so the running
                                                         // timer is left alone. The delete comes before the
                                                         // timer update because it sets lastDeleteTime_, from
                                                         // which the next run is counted.
                                                         logger.performDelete();
                                                         if (logger.deleteTimer_)
                                                             logger.updateDeleteTimer();
                                                         else
                                                             logger.createAndStartDeleteTimer();
                                                     }
                                                 });
}

double NXAbstractDatabaseLogger::deleteInterval()
{
    return NXLoggerHop::read(*this, deleteInterval_);
}

void NXAbstractDatabaseLogger::setDeleteInterval(double seconds)
{
    NXLoggerHop::apply<NXAbstractDatabaseLogger>(*this,
                                                 [seconds](NXAbstractDatabaseLogger& logger) {
                                                     if (logger.deleteInterval_ == seconds)
                                                         return;
                                                     logger.deleteInterval_ = seconds;
                                                     if (seconds <= 0)
                                                         logger.destroyDeleteTimer();
                                                     else if (logger.deleteTimer_)
                                                         logger.updateDeleteTimer();
                                                     else
                                                         logger.createAndStartDeleteTimer();
                                                 });
}

bool NXAbstractDatabaseLogger::deleteOnEverySave()
{
    return NXLoggerHop::read(*this, deleteOnEverySave_);
}

void NXAbstractDatabaseLogger::setDeleteOnEverySave(bool deleteOnEverySave)
{
    NXLoggerHop::apply<NXAbstractDatabaseLogger>(
        *this, [deleteOnEverySave](NXAbstractDatabaseLogger& logger) {
            logger.deleteOnEverySave_ = deleteOnEverySave;
        });
}

void NXAbstractDatabaseLogger::savePendingLogEntries()
{
    if (isOnInternalLoggerQueue()) {
        performSaveAndSuspendSaveTimer();
        return;
    }
    // The captured shared pointer keeps the logger alive until the queued block has run.
    auto self = std::static_pointer_cast<NXAbstractDatabaseLogger>(shared_from_this());
    loggerQueue()->async([self] { self->performSaveAndSuspendSaveTimer(); });
}

void NXAbstractDatabaseLogger::deleteOldLogEntries()
{
    if (isOnInternalLoggerQueue()) {
        performDelete();
        return;
    }
    auto self = std::static_pointer_cast<NXAbstractDatabaseLogger>(shared_from_this());
    loggerQueue()->async([self] { self->performDelete(); });
}

void NXAbstractDatabaseLogger::didAddLogger()
{
    createSuspendedSaveTimer();
    createAndStartDeleteTimer();
}

// Must run on the logger's queue, since it touches the counters directly. Saving comes first so
// that entries still pending are not left behind once the timers are gone.
void NXAbstractDatabaseLogger::willRemoveLogger()
{
    performSaveAndSuspendSaveTimer();
    destroySaveTimer();
    destroyDeleteTimer();
}

void NXAbstractDatabaseLogger::logMessage(const std::shared_ptr<NXLogMessage>& message)
{
    // A message the subclass refuses is not counted, so it neither starts the timer nor brings a
    // save closer.
    if (!db_log(message))
        return;
    ++unsavedCount_;
    // The count is tested first, so with a threshold of 1 each accepted message is saved at once
    // and the timer is not started. Otherwise only the first message of a batch starts the timer;
    // later ones do not postpone the save.
    if (saveThreshold_ > 0 && unsavedCount_ >= saveThreshold_) {
        performSaveAndSuspendSaveTimer();
    } else if (unsavedCount_ == 1) {
        unsavedTime_ = Clock::now();
        updateAndResumeSaveTimer();
    }
}

void NXAbstractDatabaseLogger::flush()
{
    performSaveAndSuspendSaveTimer();
}

// Shared end of a batch for the threshold, the timer, flush and removal. With nothing pending it
// skips the hooks but still suspends the timer, which then stays idle until the next first
// message.
void NXAbstractDatabaseLogger::performSaveAndSuspendSaveTimer()
{
    if (unsavedCount_ > 0) {
        if (deleteOnEverySave_)
            db_saveAndDelete();
        else
            db_save();
    }
    unsavedCount_ = 0;
    unsavedTime_.reset();
    // The flag mirrors the timer's state so that suspend and resume calls stay paired.
    if (saveTimer_ && !saveTimerSuspended_) {
        saveTimer_->suspend();
        saveTimerSuspended_ = true;
    }
}

void NXAbstractDatabaseLogger::performDelete()
{
    if (maxAge_ > 0) {
        db_delete();
        lastDeleteTime_ = Clock::now();
    }
}

std::shared_ptr<platform::TimerSource>
NXAbstractDatabaseLogger::makeTimer(void (NXAbstractDatabaseLogger::*handler)())
{
    auto timer = platform::TimerSource::create(loggerQueue());
    // The logger owns the timer and the timer owns its handler, so a strong pointer here would
    // form a cycle and neither would be freed. Locking it keeps the logger alive while the handler
    // runs.
    std::weak_ptr<NXAbstractLogger> weak = weak_from_this();
    timer->setEventHandler([weak, handler] {
        if (auto self = weak.lock())
            (static_cast<NXAbstractDatabaseLogger&>(*self).*handler)();
    });
    return timer;
}

void NXAbstractDatabaseLogger::createSuspendedSaveTimer()
{
    if (saveTimer_ || saveInterval_ <= 0)
        return;
    saveTimer_ = makeTimer(&NXAbstractDatabaseLogger::performSaveAndSuspendSaveTimer);
    saveTimerSuspended_ = true;
}

void NXAbstractDatabaseLogger::updateAndResumeSaveTimer()
{
    if (!saveTimer_ || saveInterval_ <= 0 || !unsavedTime_)
        return;
    // The due time counts from the first unsaved message. If that came 40 seconds ago, an interval
    // of 60 leaves 20 seconds, while an interval cut to 30 is already overdue and gives a delay of
    // 0.
    saveTimer_->schedule(secondsUntil(*unsavedTime_ + durationOf(saveInterval_)), saveInterval_);
    if (saveTimerSuspended_) {
        saveTimer_->resume();
        saveTimerSuspended_ = false;
    }
}

void NXAbstractDatabaseLogger::destroySaveTimer()
{
    if (!saveTimer_)
        return;
    saveTimer_->cancel();
    saveTimer_.reset();
    // Back to the state a newly created timer starts in, so the next resume is not skipped.
    saveTimerSuspended_ = true;
}

void NXAbstractDatabaseLogger::createAndStartDeleteTimer()
{
    // Both settings must be positive, and an existing timer is kept, so callers may call this
    // without checking first.
    if (deleteTimer_ || deleteInterval_ <= 0 || maxAge_ <= 0)
        return;
    deleteTimer_ = makeTimer(&NXAbstractDatabaseLogger::performDelete);
    updateDeleteTimer();
    deleteTimer_->resume();
}

void NXAbstractDatabaseLogger::updateDeleteTimer()
{
    if (!deleteTimer_ || deleteInterval_ <= 0 || maxAge_ <= 0)
        return;
    // Counts from the last delete when there was one: 200 seconds after it, an interval of 300
    // leaves 100 to wait. Before the first delete the full interval runs from now.
    const Clock::time_point from = lastDeleteTime_ ? *lastDeleteTime_ : Clock::now();
    deleteTimer_->schedule(secondsUntil(from + durationOf(deleteInterval_)), deleteInterval_);
}

void NXAbstractDatabaseLogger::destroyDeleteTimer()
{
    if (!deleteTimer_)
        return;
    deleteTimer_->cancel();
    deleteTimer_.reset();
}
