// BVBrivantaSession: one client's session with the sync service: whether it negotiated the
// protocol version and the paired device that signed on in it.
#pragma once

#include "restservice/EXRESTSession.h"

#include <memory>

class EXSyncedDevice;

class BVBrivantaSession : public EXRESTSession,
                          public std::enable_shared_from_this<BVBrivantaSession> {
public:
    // A new session has not negotiated and no device.
    BVBrivantaSession(int64_t sessionId, const QString& cookie) : EXRESTSession(sessionId, cookie)
    {
    }

    // Set by a successful sign-on, cleared by a failed one; null when none.
    const std::shared_ptr<EXSyncedDevice>& clientDevice() const { return clientDevice_; }
    void setClientDevice(std::shared_ptr<EXSyncedDevice> device)
    {
        clientDevice_ = std::move(device);
    }
    // Whether the protocol version was negotiated in this session (a sign-on needs it).
    bool isProtocolNegotiated() const { return negotiated_; }
    void setProtocolNegotiated(bool negotiated) { negotiated_ = negotiated; }

private:
    std::shared_ptr<EXSyncedDevice> clientDevice_;
    bool negotiated_ = false;
};
