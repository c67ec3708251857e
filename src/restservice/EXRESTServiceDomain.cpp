// EXRESTServiceDomain: the base answers no method.
#include "restservice/EXRESTServiceDomain.h"

#include "rest/EXRESTResponse.h"

// Ignores its arguments and returns null, so a subclass can fall back on it for names it does not
// handle.
std::unique_ptr<EXRESTResponse> EXRESTServiceDomain::processMethod(const QString&,
                                                                   const EXRESTRequest&,
                                                                   EXRESTSession&)
{
    return nullptr;
}
