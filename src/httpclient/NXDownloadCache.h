// NXDownloadCache: the response cache a request may consult, as far as the request itself needs
// it: the policy it applies when a request names none.
#pragma once

#include <cstdint>

class NXDownloadCache {
public:
    virtual ~NXDownloadCache() = default;

    // The policy used for a request whose cachePolicy is 0.
    virtual int32_t defaultCachePolicy() const = 0;
};
