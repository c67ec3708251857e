// Records the SQL that a connection starts to run, for tests that count statements.
#pragma once

#include "storage/NXSession.h"

#include <QStringList>

#include <sqlite3.h>

#include <memory>
#include <mutex>

// Records the SQL each statement run starts (after binding, with "?" kept). The trace holds the
// session, so the connection it watches lives at least as long as the trace; a session closed
// explicitly meanwhile is left alone.
class SqlTrace {
public:
    explicit SqlTrace(std::shared_ptr<NXSession> session) : session_(std::move(session))
    {
        if (!session_->isClosed())
            sqlite3_trace_v2(session_->connection(), SQLITE_TRACE_STMT, &SqlTrace::callback,
                             this);
    }
    ~SqlTrace()
    {
        if (!session_->isClosed())
            sqlite3_trace_v2(session_->connection(), 0, nullptr, nullptr);
    }
    SqlTrace(const SqlTrace&) = delete;
    SqlTrace& operator=(const SqlTrace&) = delete;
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
    std::shared_ptr<NXSession> session_;
    mutable std::mutex mutex_;
    QStringList statements_;
};

