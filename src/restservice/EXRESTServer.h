// EXRESTServer: the HTTP listener of a REST service; it carries the id under which its service is
// registered, so that each new connection finds its service.
#pragma once

#include "httpserver/NXHTTPServer.h"

#include <cstdint>

class EXRESTServer : public NXHTTPServer {
public:
    explicit EXRESTServer(int64_t serviceId) : serviceId_(serviceId) { }

    int64_t serviceId() const { return serviceId_; }

private:
    const int64_t serviceId_;
};
