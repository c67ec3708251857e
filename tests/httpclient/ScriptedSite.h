// The project's own HTTP server on a loopback port (port 0), answering each path with a reply
// that a test scripts, counting requests per path and keeping the last request's head and body.
#pragma once

#include "httpserver/NXHTTPConnection.h"
#include "httpserver/NXHTTPDataResponse.h"
#include "httpserver/NXHTTPMessage.h"
#include "httpserver/NXHTTPServer.h"

#include <QMap>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <mutex>

// A reply left at its defaults is a 200 without extra headers or body, so a test sets only what it
// cares about.
struct ScriptedReply {
    int status = 200;
    QMap<QString, QString> headers;
    QByteArray body;
};

class ScriptedSite {
public:
    // What the server saw of one request.
    struct Seen {
        QString method;
        // A list and not a map, so repeated fields can stand side by side in it.
        QList<QPair<QString, QString>> headers;
        QByteArray body;

        // Ignores the case of the name and returns the first match. An absent field gives a null
        // string, which compares equal to an empty one.
        QString header(const QString& name) const
        {
            for (const auto& field : headers) {
                if (field.first.compare(name, Qt::CaseInsensitive) == 0)
                    return field.second;
            }
            return QString();
        }
    };
    using Handler = std::function<ScriptedReply(const Seen& request)>;

    ScriptedSite()
    {
        // Connections are created by the server from their class alone and get no pointer to the
        // site, so they look it up through current(). This allows one live site at a time, since a
        // second one would take over the pointer.
        current() = this;
        server_->setInterface(QStringLiteral("127.0.0.1"));
        server_->setConnectionClass(NXHTTPServer::connectionClass<Connection>());
    }
    ~ScriptedSite()
    {
        // The server stops while current() is still set, so a request handled during the stop
        // still finds its site.
        stop();
        current() = nullptr;
    }

    bool start() { return server_->start(); }
    void stop() { server_->stop(); }
    // The port is assigned when the server starts, so call this after start(). The path is
    // appended as it is and needs its leading slash.
    QUrl url(const QString& path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port_()).arg(path));
    }

    // Register the path without a query, because requests are matched after theirs is cut off. A
    // second call for the same path replaces the handler.
    void answer(const QString& path, Handler handler)
    {
        std::lock_guard guard(lock_);
        handlers_[path] = std::move(handler);
    }
    void answer(const QString& path, const ScriptedReply& reply)
    {
        // The lambda keeps its own copy of the reply and gives the same one to each request.
        answer(path, [reply](const Seen&) { return reply; });
    }
    // Requests without a handler count too, since they are recorded before the handler is looked
    // up.
    int hits(const QString& path) const
    {
        std::lock_guard guard(lock_);
        auto found = hits_.find(path);
        return found == hits_.end() ? 0 : found->second;
    }
    // "METHOD /path" of every request, in the order they arrived.
    QStringList log() const
    {
        std::lock_guard guard(lock_);
        return log_;
    }
    Seen last(const QString& path) const
    {
        std::lock_guard guard(lock_);
        auto found = last_.find(path);
        return found == last_.end() ? Seen() : found->second;
    }

private:
    class Response : public NXHTTPDataResponse {
    public:
        explicit Response(const ScriptedReply& reply)
            : NXHTTPDataResponse(reply.body)
            , reply_(reply)
        {
        }
        int status() override { return reply_.status; }
        QMap<QString, QString> httpHeaders() override { return reply_.headers; }

    private:
        ScriptedReply reply_;
    };

    class Connection : public NXHTTPConnection {
    public:
        using NXHTTPConnection::NXHTTPConnection;

    protected:
        bool supportsMethod(const QString&, const QString&) override { return true; }
        // The body may arrive in several parts, which are gathered here until the response is
        // asked for.
        void processBodyData(const QByteArray& data) override { body_.append(data); }
        std::shared_ptr<NXHTTPResponse> httpResponseForMethod(const QString& method,
                                                              const QString& path) override
        {
            Seen seen;
            seen.method = method;
            seen.headers = request()->allHeaderFields();
            // Takes the body and leaves an empty one, so that the next request on a kept-alive
            // connection does not start with this one's bytes.
            seen.body = std::exchange(body_, QByteArray());
            ScriptedSite* site = current();
            if (!site)
                return nullptr;
            // Drops the query: "/a?x=1" is counted, logged and answered as "/a".
            const QString route = QUrl(path).path();
            Handler handler;
            {
                // Covers the records and the lookup only. The handler is copied out and called
                // after the lock is released, so it can call hits(), last() or answer() itself
                // without a deadlock.
                std::lock_guard guard(site->lock_);
                ++site->hits_[route];
                site->log_.append(method + u' ' + route);
                site->last_[route] = seen;
                auto found = site->handlers_.find(route);
                if (found != site->handlers_.end())
                    handler = found->second;
            }
            if (!handler)
                return nullptr; // 404
            return std::make_shared<Response>(handler(seen));
        }

    private:
        QByteArray body_;
    };

    // A static inside a function needs no definition in a source file. It is returned by reference
    // so that the constructor and destructor can assign to it.
    static ScriptedSite*& current()
    {
        static ScriptedSite* site = nullptr;
        return site;
    }
    uint16_t port_() const { return server_->listeningPort(); }

    std::shared_ptr<NXHTTPServer> server_ = std::make_shared<NXHTTPServer>();
    // Guards the handlers and the three records below, which the server and the test both use.
    // Mutable, so that the const readers can lock it.
    mutable std::mutex lock_;
    std::map<QString, Handler> handlers_;
    std::map<QString, int> hits_;
    std::map<QString, Seen> last_;
    QStringList log_;
};
