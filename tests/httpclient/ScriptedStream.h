// A stream that plays canned reply bytes back in pieces on a thread of its own, as a server
// would, and records every message sent; ScriptedRequest runs its exchanges over such streams.
#pragma once

#include "httpclient/NXHTTPRequest.h"

#include <QList>

#include <deque>
#include <mutex>
#include <thread>

struct Script {
    std::mutex lock;
    // One reply per stream opened, in order; a stream beyond them gets an empty reply and ends.
    std::deque<QByteArray> replies;
    // The heads and bodies sent, one per stream.
    QList<QByteArray> heads;
    QList<QByteArray> bodies;
    qsizetype piece = 5;
    // The server keeps the connection open after its bytes, without ending the reply.
    bool holdOpen = false;
};

class ScriptedStream : public NXHTTPStream {
public:
    ScriptedStream(std::shared_ptr<Script> script, QByteArray reply)
        : script_(std::move(script)), state_(std::make_shared<State>())
    {
        state_->reply = std::move(reply);
    }
    // The player thread holds the state it needs and ends by itself.
    ~ScriptedStream() override { state_->closed = true; }

    bool open(const QByteArray& head, const QByteArray& body, Client client) override
    {
        {
            std::lock_guard guard(script_->lock);
            script_->heads.append(head);
            script_->bodies.append(body);
        }
        written_ = uint64_t(head.size() + body.size());
        std::thread([state = state_, client, piece = script_->piece, hold = script_->holdOpen] {
            for (qsizetype offset = 0; offset < state->reply.size() && !state->closed;
                 offset += piece) {
                {
                    std::lock_guard guard(state->lock);
                    state->pending += state->reply.mid(offset, piece);
                }
                client(HasBytesAvailable);
            }
            if (!state->closed && !hold)
                client(EndEncountered);
        }).detach();
        return true;
    }
    qsizetype read(char* buffer, qsizetype maximum) override
    {
        std::lock_guard guard(state_->lock);
        const qsizetype count = std::min(maximum, state_->pending.size());
        memcpy(buffer, state_->pending.constData(), size_t(count));
        state_->pending.remove(0, count);
        return count;
    }
    bool hasBytesAvailable() const override
    {
        std::lock_guard guard(state_->lock);
        return !state_->pending.isEmpty();
    }
    uint64_t requestBytesWritten() const override { return written_; }
    NXHTTPErrorPtr streamError() const override { return nullptr; }
    void close() override { state_->closed = true; }

private:
    struct State {
        std::mutex lock;
        QByteArray reply;
        QByteArray pending;
        std::atomic<bool> closed{false};
    };
    std::shared_ptr<Script> script_;
    std::shared_ptr<State> state_;
    uint64_t written_ = 0;
};

class ScriptedRequest : public NXHTTPRequest {
public:
    ScriptedRequest(const QUrl& url, std::shared_ptr<Script> script)
        : NXHTTPRequest(url), script_(std::move(script))
    {
    }
    static std::shared_ptr<ScriptedRequest> make(const QString& url,
                                                 const std::shared_ptr<Script>& script)
    {
        return std::make_shared<ScriptedRequest>(QUrl(url), script);
    }

protected:
    std::shared_ptr<NXHTTPStream> createStream() override
    {
        QByteArray reply;
        {
            std::lock_guard guard(script_->lock);
            if (!script_->replies.empty()) {
                reply = script_->replies.front();
                script_->replies.pop_front();
            }
        }
        return std::make_shared<ScriptedStream>(script_, reply);
    }
    std::shared_ptr<NXHTTPRequest> newRequestWithURL(const QUrl& url) const override
    {
        return std::make_shared<ScriptedRequest>(url, script_);
    }

private:
    std::shared_ptr<Script> script_;
};
