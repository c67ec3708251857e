// NXWebSocketDelegate: what a WebSocket tells its owner, on the WebSocket's queue.
#pragma once

#include <QString>

#include <optional>

class NXWebSocket;

class NXWebSocketDelegate {
public:
    virtual ~NXWebSocketDelegate() = default;

    virtual void webSocketDidOpen(NXWebSocket*) { }
    // `message` is nullopt when the peer's text was not UTF-8.
    virtual void webSocketDidReceiveMessage(NXWebSocket*, const std::optional<QString>&) { }
    virtual void webSocketDidClose(NXWebSocket*) { }
};
