// BVSchemaManager: decides where the database lives, moves it from a legacy place, opens or
// creates it, brings its schema to the current version, makes the brokers the rest of the
// system works through, guarantees the built-in objects, seeds a new database with the default
// categories, wipes the user's data on request and closes the database.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class BVRepository;
class EXBroker;

class BVSchemaManager {
public:
    // What the schema manager needs of the sync layer, which lives above the data model: the
    // application installs these (absent hooks do nothing / answer false).
    struct SyncHooks {
        // Hands the device broker (or null, when closing) to the client and server sync managers.
        std::function<void(std::shared_ptr<EXBroker>)> setDeviceBroker;
        // Whether automatic sync is switched on and a server is configured.
        std::function<bool()> autoSyncingEnabledAndConfigured;
        // After each successful wipe of the repository, on the main thread (queued there when
        // a sync thread wiped): what shows stored objects outside the tools rebuilds itself.
        std::function<void()> repositoryDidClear;
    };
    static void setSyncHooks(SyncHooks hooks);

    static int32_t standardBaseFolder() { return 3; }
    static QString standardSchemaPath() { return QStringLiteral("Brivanta"); }
    // The database file's path relative to the base folder `baseFolder` (which may be rewritten);
    // creates the folder when missing.
    static QString schemaPathUsingBaseFolder(int32_t& baseFolder);
    // Moves a database (with its rollback journal or write-ahead log) from the legacy place to
    // the standard one, across file systems too, unless something is at the standard place
    // already.
    static void migrateDatabaseToStandardLocation();

    // Opens or creates the database and prepares it. A file without any table (new, 0 bytes, or
    // left by a first start that was killed) is made anew: schema, repository row, built-in
    // objects and default categories in one transaction. False (closed again, no success line)
    // when the file can be neither opened nor created, when a new database cannot be made, or
    // when an upgrade step fails (the file then stays as it was, stored version included).
    static bool openSchema(const QString& path, int32_t baseFolder = 0);
    static void closeSchema();
    // closeSchema on the main thread, waiting for it; for other threads.
    static void closeSchemaInMainThreadWaiting();

    static std::shared_ptr<EXBroker> schemaBroker();
    static std::shared_ptr<BVRepository> repository();
    static bool saveRepository();
    static bool createRepository();
    static bool createRequiredObjects();
    static bool createRequiredObjectsWithBroker(EXBroker& broker);
    static bool createDefaultCategories();
    static bool createDefaultCategoriesWithBroker(EXBroker& broker);
    static bool createCategoryWithBroker(EXBroker& broker, int64_t type, const QString& name,
                                         int64_t indicator);
    // Deletes every task, project and category and rebuilds the built-in objects (and the
    // default categories when asked). Automatic sync stays off on failure.
    static bool clearRepositoryDataWithBroker(EXBroker& broker, bool createDefaultCategories);
    static bool clearRepositoryDataAndCreateDefaultCategories(bool createDefaultCategories);

    // Forgets the brokers, the repository and the hooks (tests only).
    static void resetForTesting();
};
