// EXReadScope: while one lives, the reads on a broker's connection share one SQLite read
// transaction, so the read lock is taken and the log (or kept journal) checked once rather than
// at every statement. For synchronous code that reads in a burst (the start's first lists): the
// burst reads one state of the database, and it must not outlive a turn of the event loop (with
// a rollback journal other connections cannot commit meanwhile; in the log they can, and the
// scope would keep reading the state from before). A write or a transaction begun on the connection meanwhile
// ends the read transaction first, so it commits on its own as it would without a scope.
// Scopes nest (the outermost ends the read transaction); a scope opened inside a transaction,
// or while another connection has a scope, does nothing.
#pragma once

struct sqlite3;
class EXBroker;

class EXReadScope {
public:
    explicit EXReadScope(EXBroker& broker);
    ~EXReadScope();
    EXReadScope(const EXReadScope&) = delete;
    EXReadScope& operator=(const EXReadScope&) = delete;

    // Ends the read transaction on `connection`, if a scope holds one there; called before a
    // statement that writes or begins a transaction runs. Cheap when no scope is open.
    static void endBeforeWriting(sqlite3* connection);
    // Whether a scope holds a read transaction on `connection`.
    static bool isOpenOn(sqlite3* connection);

private:
    sqlite3* connection_ = nullptr;
};
