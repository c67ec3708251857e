// EXStorageError: why a storage operation failed, as errors of the domain "EXStorage". A caller
// that got null or false from a broker or a statement asks it for its last error to tell a row
// that is not there from a database that could not be read or written. The SQLite result (domain
// "SQLite", its primary result code and message) is the underlying error where there was one.
#pragma once

#include "core/Error.h"

#include <QString>

struct sqlite3;

namespace EXStorageError {

inline const QString domain = QStringLiteral("EXStorage");
inline const QString sqliteDomain = QStringLiteral("SQLite");

enum Code : long {
    None = 0,
    NotFound = 1,    // no row with that id, master id or name
    ReadFailed = 2,  // a query could not be prepared or run to its end
    WriteFailed = 3, // an insert, update, delete or transaction statement failed
    Constraint = 4,  // the database refused a write that breaks one of its constraints
    Busy = 5,        // another connection held the database past every retry
    Refused = 6,     // the object itself refused to be stored
};

platform::Error make(Code code, const QString& description,
                     const platform::Error& underlying = platform::Error());
// The error of SQLite result `result` on `connection` (its message read now): Busy for a busy
// or locked database, Constraint for a constraint, otherwise ReadFailed or WriteFailed as
// `writing` says.
platform::Error fromSQLite(sqlite3* connection, int result, bool writing);

// Whether `error` is of this domain with `code`.
inline bool is(const platform::Error& error, Code code)
{
    return error.domain() == domain && error.code() == code;
}

} // namespace EXStorageError
