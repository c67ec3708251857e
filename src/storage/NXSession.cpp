#include "storage/NXSession.h"

#include <atomic>

namespace {
std::atomic<int> g_openConnections{0};
}

NXSession::NXSession(sqlite3* connection) : connection_(connection)
{
    if (connection_)
        ++g_openConnections;
}

NXSession::~NXSession()
{
    close();
}

bool NXSession::close()
{
    if (connection_) {
        // close_v2 defers the real close until prepared statements are finalised, so a broker's
        // cached statements can never outlive their connection.
        sqlite3_close_v2(connection_);
        connection_ = nullptr;
        --g_openConnections;
        if (auto work = std::move(onClose_)) {
            onClose_ = nullptr;
            work();
        }
    }
    return true;
}

int NXSession::openConnectionCount()
{
    return g_openConnections.load();
}
