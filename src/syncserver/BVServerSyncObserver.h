// BVServerSyncObserver: what the sync server tells the application about its pairings and runs,
// so that it can show them (the progress sheet on the main window) without the server knowing
// any screen.
#pragma once

#include <QString>

// Installed by the application with BVServerSyncManager::setObserver. Every call comes on the
// main thread, posted by the server and never waited for; each has a neutral default.
class BVServerSyncObserver {
public:
    virtual ~BVServerSyncObserver() = default;

    // A pairing or run began: show the progress sheet, unless it shows already.
    virtual void showProgress(bool indeterminate) { (void)indeterminate; }
    // The pairing or run ended: hide the sheet if it shows.
    virtual void hideProgress() {}
    // New texts for the sheet; `error` marks a failure (the sheet shows the error icon).
    virtual void updateProgress(const QString& message, const QString& description, bool error)
    {
        (void)message;
        (void)description;
        (void)error;
    }
    // A client emptied the repository: what is on screen shows stale rows.
    virtual void repositoryCleared() {}
};
