// NXCredentialStorage: credentials kept across runs of the program, one default credential per
// protection space (server host, port, protocol and realm, or a proxy's host, port and realm).
// The shared storage is the desktop's Secret Service when one answers, else a store in memory.
#pragma once

#include "httpclient/NXHTTPAuthentication.h"

#include <QString>

#include <map>
#include <memory>
#include <mutex>
#include <tuple>

class NXCredentialStorage {
public:
    // A protection space; `proxy` spaces leave the protocol empty.
    struct Space {
        QString host;
        int32_t port = 0;
        QString protocol;
        QString realm;
        bool proxy = false;
        friend bool operator<(const Space& a, const Space& b)
        {
            return std::tie(a.proxy, a.host, a.port, a.protocol, a.realm)
                < std::tie(b.proxy, b.host, b.port, b.protocol, b.realm);
        }
    };

    virtual ~NXCredentialStorage() = default;

    // The space's default credential becomes these (user name and password are kept);
    // false when the storage refused them.
    virtual bool save(const Space& space, const NXHTTPCredentials& credentials) = 0;
    // Null when none is kept.
    virtual NXHTTPCredentials load(const Space& space) = 0;
    virtual void remove(const Space& space) = 0;
    // What the storage is, for logs: "Secret Service" or "memory".
    virtual QString kind() const = 0;

    // Made on first use; the Secret Service is asked once whether it answers.
    static std::shared_ptr<NXCredentialStorage> shared();
    // Tests: replaces the shared storage (null: chosen again on next use).
    static void setShared(const std::shared_ptr<NXCredentialStorage>& storage);

    // Kept for the process only.
    static std::shared_ptr<NXCredentialStorage> memoryStorage();
    // The Secret Service of the session bus; null when none answers.
    static std::shared_ptr<NXCredentialStorage> secretServiceStorage();
};
