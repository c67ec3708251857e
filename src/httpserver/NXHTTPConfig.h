// NXHTTPConfig: the server settings a connection is made with (its server, document root and
// queue); immutable.
#pragma once

#include "core/Queue.h"

#include <QString>

#include <memory>

class NXHTTPServer;

class NXHTTPConfig {
public:
    // The root is cleaned ("." and ".." resolved, trailing separators removed) and then given a
    // trailing "/"; a null root stays null. `queue` may be null (the connection makes its own).
    NXHTTPConfig(std::weak_ptr<NXHTTPServer> server, const QString& documentRoot,
                 std::shared_ptr<platform::Queue> queue);
    // Stores the root unchanged, with no queue.
    NXHTTPConfig(std::weak_ptr<NXHTTPServer> server, const QString& documentRoot);

    // Null once the server is gone.
    std::shared_ptr<NXHTTPServer> server() const { return server_.lock(); }
    const QString& documentRoot() const { return documentRoot_; }
    const std::shared_ptr<platform::Queue>& queue() const { return queue_; }

private:
    std::weak_ptr<NXHTTPServer> server_;
    QString documentRoot_;
    std::shared_ptr<platform::Queue> queue_;
};
