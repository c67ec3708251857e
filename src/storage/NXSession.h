// NXSession: one open SQLite connection, closed when the session is closed or destroyed.
#pragma once

#include <sqlite3.h>

#include <functional>

class NXSession {
public:
    // Takes over an open connection handle (may be null, which makes a closed session).
    explicit NXSession(sqlite3* connection);
    ~NXSession();
    NXSession(const NXSession&) = delete;
    NXSession& operator=(const NXSession&) = delete;

    // Closes and forgets the connection when one is held; always answers true. Statements still
    // prepared on it are finalised by their owners; the connection goes when the last one does.
    bool close();
    bool isClosed() const { return connection_ == nullptr; }
    sqlite3* connection() const { return connection_; }

    // How many sessions of the process hold an open connection.
    static int openConnectionCount();

    // Runs `work` once, when the connection is let go of (close or destruction).
    void setOnClose(std::function<void()> work) { onClose_ = std::move(work); }

private:
    sqlite3* connection_;
    std::function<void()> onClose_;
};
