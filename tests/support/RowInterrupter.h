// Fault injection for readers of several rows: interrupts a chosen statement in the middle of its
// result, as an interrupt, an I/O error or a corrupt page would end it.
#pragma once

#include "storage/NXSession.h"

#include <QString>

#include <sqlite3.h>

#include <memory>

// The first statement whose SQL contains `pattern` hands out `rows` rows; the step that would
// produce the next one fails with SQLITE_INTERRUPT (SQLite asks the progress handler as a step
// returns, so that step's row is lost with it). Fires once; holds the session so that the
// connection outlives it.
class RowInterrupter {
public:
    RowInterrupter(std::shared_ptr<NXSession> session, const QString& pattern, int rows)
        : session_(std::move(session)), pattern_(pattern.toUtf8()), rows_(rows)
    {
        sqlite3_trace_v2(session_->connection(), SQLITE_TRACE_ROW, &RowInterrupter::onRow, this);
        sqlite3_progress_handler(session_->connection(), 1, &RowInterrupter::onProgress, this);
    }
    ~RowInterrupter()
    {
        if (session_->isClosed())
            return;
        sqlite3_trace_v2(session_->connection(), 0, nullptr, nullptr);
        sqlite3_progress_handler(session_->connection(), 0, nullptr, nullptr);
    }
    RowInterrupter(const RowInterrupter&) = delete;
    RowInterrupter& operator=(const RowInterrupter&) = delete;

    bool fired() const { return fired_; }

private:
    static int onRow(unsigned, void* context, void* stmt, void*)
    {
        auto* self = static_cast<RowInterrupter*>(context);
        auto* statement = static_cast<sqlite3_stmt*>(stmt);
        if (!self->target_ && QByteArray(sqlite3_sql(statement)).contains(self->pattern_))
            self->target_ = statement;
        if (statement == self->target_)
            ++self->seen_;
        return 0;
    }
    static int onProgress(void* context)
    {
        auto* self = static_cast<RowInterrupter*>(context);
        if (self->fired_ || !self->target_ || self->seen_ <= self->rows_
            || !sqlite3_stmt_busy(self->target_))
            return 0;
        self->fired_ = true;
        return 1;
    }

    std::shared_ptr<NXSession> session_;
    QByteArray pattern_;
    int rows_;
    sqlite3_stmt* target_ = nullptr;
    int seen_ = 0;
    bool fired_ = false;
};
