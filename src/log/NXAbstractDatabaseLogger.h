// NXAbstractDatabaseLogger: the base of loggers that keep messages in a database. A subclass
// takes each message into its own pending store; the base saves the pending entries after a
// number of them or a time since the first, and deletes entries older than a maximum age
// periodically. The storage is the subclass's four hooks.
#pragma once

#include "log/NXAbstractLogger.h"

#include <chrono>
#include <optional>

namespace platform {
class TimerSource;
}

class NXAbstractDatabaseLogger : public NXAbstractLogger {
public:
    // Must be owned by a std::shared_ptr.
    explicit NXAbstractDatabaseLogger(const QString& name
                                      = QStringLiteral("NXAbstractDatabaseLogger"));
    ~NXAbstractDatabaseLogger() override;

    // Getters hop through the logging queue and then this logger's queue (callable from neither).
    // Setters apply at once on this logger's queue, elsewhere by the asynchronous hop (never on
    // the logging queue). Values of 0 or less turn the count trigger, the save timer, deleting
    // and the delete timer off.
    unsigned saveThreshold();
    void setSaveThreshold(unsigned count);
    double saveInterval();
    void setSaveInterval(double seconds);
    double maxAge();
    void setMaxAge(double seconds);
    double deleteInterval();
    void setDeleteInterval(double seconds);
    bool deleteOnEverySave();
    void setDeleteOnEverySave(bool deleteOnEverySave);

    // Run at once on this logger's queue, else asynchronously there.
    void savePendingLogEntries();
    void deleteOldLogEntries();

    void didAddLogger() override;
    void willRemoveLogger() override;
    void logMessage(const std::shared_ptr<NXLogMessage>& message) override;
    void flush() override;

    // On this logger's queue only.
    void performSaveAndSuspendSaveTimer();
    void performDelete();
    bool isSaveTimerSuspended() const { return saveTimerSuspended_; }
    unsigned unsavedCount() const { return unsavedCount_; }

protected:
    // The hooks, called on this logger's queue. db_log answers whether the message was taken.
    virtual bool db_log(const std::shared_ptr<NXLogMessage>& message)
    {
        (void)message;
        return false;
    }
    virtual void db_save() { }
    // Deletes the entries older than maxAge.
    virtual void db_delete() { }
    virtual void db_saveAndDelete() { }

private:
    using Clock = std::chrono::steady_clock;

    std::shared_ptr<platform::TimerSource> makeTimer(void (NXAbstractDatabaseLogger::*handler)());

    void createSuspendedSaveTimer();
    void updateAndResumeSaveTimer();
    void destroySaveTimer();
    void createAndStartDeleteTimer();
    void updateDeleteTimer();
    void destroyDeleteTimer();

    unsigned saveThreshold_ = 500;
    double saveInterval_ = 60;
    double maxAge_ = 60 * 60 * 24 * 7;
    double deleteInterval_ = 60 * 5;
    bool deleteOnEverySave_ = false;
    bool saveTimerSuspended_ = true;
    unsigned unsavedCount_ = 0;
    std::optional<Clock::time_point> unsavedTime_;
    std::shared_ptr<platform::TimerSource> saveTimer_;
    std::optional<Clock::time_point> lastDeleteTime_;
    std::shared_ptr<platform::TimerSource> deleteTimer_;
};
