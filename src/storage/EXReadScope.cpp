#include "storage/EXReadScope.h"

#include "core/Log.h"
#include "storage/EXBroker.h"

#include <sqlite3.h>

#include <atomic>
#include <mutex>

namespace {

struct ScopeState {
    std::mutex mutex;
    // The connection whose read transaction a scope holds; read without the lock by every
    // statement, so the common case (no scope) costs one load.
    std::atomic<sqlite3*> open{nullptr};
    // Scopes alive on `owner`, the connection that began the read transaction (it stays the
    // owner after a write ended the transaction early, until its last scope ends).
    sqlite3* owner = nullptr;
    int depth = 0;
};

ScopeState& scopeState()
{
    static ScopeState state;
    return state;
}

// Ends the read transaction; the caller holds the state's lock. Nothing was written in it (a
// write ends it before running), so a failed COMMIT is rolled back.
void endLocked(ScopeState& state)
{
    sqlite3* connection = state.open.exchange(nullptr);
    if (!connection || sqlite3_get_autocommit(connection))
        return;
    if (sqlite3_exec(connection, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        platform::logf("WARNING: Could not end a read transaction: %s",
                       sqlite3_errmsg(connection));
        sqlite3_exec(connection, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

} // namespace

EXReadScope::EXReadScope(EXBroker& broker)
{
    sqlite3* connection = broker.connection();
    if (!connection)
        return;
    ScopeState& state = scopeState();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.depth > 0) {
        if (state.owner == connection) {
            ++state.depth;
            connection_ = connection;
        }
        return;
    }
    // Inside a transaction the reads share its lock already.
    if (broker.transactionCount() > 0 || !sqlite3_get_autocommit(connection))
        return;
    // Deferred: the shared lock is taken by the first read, not here.
    if (sqlite3_exec(connection, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) {
        platform::logf("WARNING: Could not begin a read transaction: %s",
                       sqlite3_errmsg(connection));
        return;
    }
    state.owner = connection;
    state.depth = 1;
    state.open = connection;
    connection_ = connection;
}

EXReadScope::~EXReadScope()
{
    if (!connection_)
        return;
    ScopeState& state = scopeState();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (--state.depth > 0)
        return;
    if (state.open == connection_)
        endLocked(state);
    state.owner = nullptr;
}

void EXReadScope::endBeforeWriting(sqlite3* connection)
{
    ScopeState& state = scopeState();
    if (!connection || state.open.load() != connection)
        return;
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.open == connection)
        endLocked(state);
}

bool EXReadScope::isOpenOn(sqlite3* connection)
{
    return connection && scopeState().open.load() == connection;
}
