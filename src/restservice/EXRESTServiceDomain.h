// EXRESTServiceDomain: a named group of REST methods of a service; subclasses answer the methods.
#pragma once

#include <QString>

#include <memory>

class EXRESTRequest;
class EXRESTResponse;
class EXRESTSession;

class EXRESTServiceDomain {
public:
    explicit EXRESTServiceDomain(const QString& path) : path_(path) { }
    virtual ~EXRESTServiceDomain() = default;
    EXRESTServiceDomain(const EXRESTServiceDomain&) = delete;
    EXRESTServiceDomain& operator=(const EXRESTServiceDomain&) = delete;

    // The name under which the service dispatches to this domain ("sync").
    const QString& path() const { return path_; }

    // The reply to `method` (the last piece of the method path); null for a method the domain
    // does not know, which the service sends as an empty reply. Called on the service's one
    // connection queue, one request at a time.
    virtual std::unique_ptr<EXRESTResponse> processMethod(const QString& method,
                                                          const EXRESTRequest& request,
                                                          EXRESTSession& session);

private:
    const QString path_;
};
