// NXSessionFactory: the process-wide owner of the database location and of the main session; it
// opens every further session (background and syncing brokers) on the same file.
#pragma once

#include "storage/NXSession.h"

#include <QString>

#include <cstdint>
#include <memory>

class NXSessionFactory {
public:
    // Base-folder codes: 0 Documents, 2 Library and 3 Application Support (both the XDG data
    // folder), any other value the home folder.
    explicit NXSessionFactory(const QString& databaseFileName, int32_t baseFolder = 0);

    // Makes a new factory the shared instance, releasing the previous one with its main session.
    static void createInstance(const QString& databaseFileName, int32_t baseFolder = 0);
    static NXSessionFactory* instance(); // null when there is none
    static void removeInstance();

    static QString pathForBaseFolder(int32_t baseFolder);
    static QString databasePathForFileName(const QString& fileName, int32_t baseFolder);

    QString databasePath() const;
    bool databaseExits() const;

    // A new connection on databasePath (read-write, created when missing); null when SQLite
    // refuses, after logging why. Safe on any thread. The database is kept in write-ahead-log
    // mode with a sync at every commit (a kept rollback journal where the file system cannot
    // share the log's index); the log or journal is cut back to kJournalSizeLimit bytes.
    std::shared_ptr<NXSession> createSession() const;
    static constexpr int64_t kJournalSizeLimit = 16 * 1024 * 1024;
    // How long createSession waits for connections opening at the same time to let it set the
    // journal mode.
    static constexpr int kOpenBusyTimeoutMs = 5000;
    // createSession for a sync run's writes: its page cache may hold up to kBulkCacheKiB, so
    // that a batch's changed pages stay in memory until its commit. SQLite's default (2 MB) is
    // less than one batch changes in a database of some 100,000 tasks (each index's leaves
    // apart); it then writes pages out mid-transaction, syncing the journal once more each
    // time, and reads them back for the next batch. The cache fills only as pages are used and
    // goes with the connection.
    //
    // Its commits copy the log back into the database once it holds kBulkCheckpointPages, and
    // while it is open no other session does so. A batch of a large database changes pages all
    // over each index, and most of them again in the next batches: a copy writes each page the
    // log holds once, however often it changed since the last copy, so the fewer the copies the
    // fewer the pages written. At 100,000 tasks a sync server's copies every 8,192 pages wrote
    // some 200,000 pages back (each read from the log and written to the file); every 32,768
    // pages it read some 48,000 from the log in 19 copies, every 65,536 pages some 33,000 in 11
    // (and each copy syncs the log and the file once more). The log then takes up to about
    // 270 MB while a run goes on.
    //
    // After a copy its log starts over from the beginning of the file; it is cut back only past
    // kBulkJournalSizeLimit, more than a copy's worth of pages (frames of a 4 KiB page), so the
    // file is written over in place instead of cut to kJournalSizeLimit and grown again, block
    // by block, every few batches of a large run.
    std::shared_ptr<NXSession> createBulkWriteSession() const;
    static constexpr int kBulkCacheKiB = 32 * 1024;
    static constexpr int kCheckpointPages = 1000;
    static constexpr int kBulkCheckpointPages = 65536;
    static constexpr int64_t kBulkJournalSizeLimit = 320 * 1024 * 1024;
    // Sets aside kPageCacheBytes, once and for the rest of the process, for the pages SQLite
    // reads into its connections' caches: from the next initialisation of the library
    // (createAndOpenDatabase while no connection is open) every connection's pages go there
    // first and to the heap once it is full. Before any connection opens, on the main thread; a
    // second call does nothing.
    static void reservePageCache();
    static constexpr size_t kPageCacheBytes = 2 << 20;
    // Opens (creating the file when missing) and keeps the main session; true when one exists.
    bool createAndOpenDatabase();
    // createAndOpenDatabase when the file exists; false without touching the disk otherwise.
    bool openDatabase();
    // Releases the main session; false when none was open.
    bool closeDatabase();
    bool databaseIsOpen() const { return mainSession_ != nullptr; }

    std::shared_ptr<NXSession> mainSession() const { return mainSession_; }
    QString databaseFileName() const { return databaseFileName_; }
    int32_t baseFolder() const { return baseFolder_; }

private:
    const QString databaseFileName_;
    const int32_t baseFolder_;
    std::shared_ptr<NXSession> mainSession_;
};
