// BVBrivantaSyncServiceDomain: the "sync" domain of the sync service: its 39 methods (pairing,
// sign-on, the run and ten per entity), each reading its arguments or body, calling the server
// sync manager and writing the reply "<method>Response".
#pragma once

#include "restservice/EXRESTServiceDomain.h"
#include "syncserver/BVBrivantaServerAdaptor.h"

#include <QHash>

#include <functional>

class BVBrivantaSession;

class BVBrivantaSyncServiceDomain : public EXRESTServiceDomain {
public:
    BVBrivantaSyncServiceDomain();

    // The reply of one of the 39 methods (names compare exactly); null for any other name, and
    // for a call the session may not make (entity methods and the run's end belong to the
    // session that began the run, clearing needs a signed-on session), which then touches
    // nothing.
    std::unique_ptr<EXRESTResponse> processMethod(const QString& method,
                                                  const EXRESTRequest& request,
                                                  EXRESTSession& session) override;

    // The method names in dispatch order.
    static QStringList methodNames();

    using Handler = std::function<std::unique_ptr<EXRESTResponse>(const EXRESTRequest&,
                                                                  BVBrivantaSession&)>;

private:
    void addSessionMethods();
    template<typename Entity>
    void addEntityMethods();
    void add(const QString& method, Handler handler);

    QHash<QString, Handler> handlers_;
    QStringList order_;
};
