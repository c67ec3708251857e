// Records the SQL that a connection starts to run, for tests that count statements.
#pragma once

#include <QStringList>

#include <sqlite3.h>

#include <mutex>

// Records the SQL each statement run starts (after binding, with "?" kept).
class SqlTrace {
public:
    explicit SqlTrace(sqlite3* connection) : connection_(connection)
    {
        sqlite3_trace_v2(connection, SQLITE_TRACE_STMT, &SqlTrace::callback, this);
    }
    ~SqlTrace() { sqlite3_trace_v2(connection_, 0, nullptr, nullptr); }
    QStringList statements() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return statements_;
    }
    int count(const QString& prefix) const { return int(statements().filter(prefix).size()); }
    int countExact(const QString& sql) const { return int(statements().count(sql)); }
    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        statements_.clear();
    }

private:
    static int callback(unsigned, void* context, void* stmt, void*)
    {
        auto* self = static_cast<SqlTrace*>(context);
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->statements_.append(QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(stmt))));
        return 0;
    }
    sqlite3* connection_;
    mutable std::mutex mutex_;
    QStringList statements_;
};

