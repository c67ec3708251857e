/*
 * Builds the errors that storage code hands to its callers. A SQLite result is sorted into one of
 * the storage codes and kept, with its message, as the underlying cause.
 */
#include "storage/EXStorageError.h"

#include <sqlite3.h>

namespace EXStorageError {

namespace {

QString describe(Code code)
{
    switch (code) {
    case None:
        break;
    case NotFound:
        return QStringLiteral("No such object");
    case ReadFailed:
        return QStringLiteral("The database could not be read");
    case WriteFailed:
        return QStringLiteral("The database could not be written");
    case Constraint:
        return QStringLiteral("The change breaks a constraint of the database");
    case Busy:
        return QStringLiteral("The database is busy");
    case Refused:
        return QStringLiteral("The object refused to be stored");
    }
    return QString();
}

} // namespace

platform::Error make(Code code, const QString& description, const platform::Error& underlying)
{
    // An empty description falls back to the standard sentence for the code.
    platform::Error error(domain, code, description.isEmpty() ? describe(code) : description);
    return underlying.isNull() ? error : error.causedBy(underlying);
}

platform::Error fromSQLite(sqlite3* connection, int result, bool writing)
{
    // Extended result codes carry the primary code in their low byte: 2067, a unique violation,
    // gives 2067 & 0xff = 19, SQLITE_CONSTRAINT.
    const int primary = result & 0xff;
    Code code = writing ? WriteFailed : ReadFailed;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        code = Busy;
    else if (primary == SQLITE_CONSTRAINT)
        code = Constraint;
    // Without a connection only the generic text for the result code is available.
    const QString message = connection ? QString::fromUtf8(sqlite3_errmsg(connection))
                                       : QString::fromUtf8(sqlite3_errstr(result));
    return make(code, QString(), platform::Error(sqliteDomain, primary, message));
}

} // namespace EXStorageError
