// EXRESTSession: one client's session with a REST service, found again by its cookie. Services
// subclass it to keep per-client state.
#pragma once

#include <QString>

#include <atomic>
#include <cstdint>

class EXRESTSession {
public:
    // `cookie` is the whole cookie pair, as "JSESSIONID=..." .
    EXRESTSession(int64_t sessionId, const QString& cookie);
    virtual ~EXRESTSession() = default;
    EXRESTSession(const EXRESTSession&) = delete;
    EXRESTSession& operator=(const EXRESTSession&) = delete;

    int64_t sessionId() const { return sessionId_; }
    const QString& cookie() const { return cookie_; }
    // The value of the cookie pair (what follows "JSESSIONID=").
    QString cookieValue() const;

    // The address of the peer that opened the session; its cookie is honoured from there only.
    // Empty when the peer's address was not known.
    const QString& peerAddress() const { return peerAddress_; }
    void setPeerAddress(const QString& address) { peerAddress_ = address; }

    // An ended session is found by no cookie and serves no request (its device signed on again
    // elsewhere); it cannot be revived.
    bool isEnded() const { return ended_.load(); }
    void end() { ended_.store(true); }

    // Milliseconds on the monotonic clock when the session last sent a request; any thread.
    int64_t lastActivity() const { return lastActivity_.load(); }
    void touch();
    // The monotonic clock in milliseconds, the one lastActivity() uses.
    static int64_t monotonicNow();
    // Moves the monotonic clock forward (tests of idle limits and cool-downs).
    static void advanceClockForTesting(int64_t milliseconds);

private:
    const int64_t sessionId_;
    const QString cookie_;
    QString peerAddress_;
    std::atomic<bool> ended_ {false};
    std::atomic<int64_t> lastActivity_;
};
