#include "rest/EXRESTResponse.h"

#include "rest/EXRESTResponseHandler.h"

std::unique_ptr<EXRESTNode> EXRESTResponse::parseData() const
{
    EXRESTResponseHandler handler(EXRESTResponseHandler::Limits {
        kMaximumDataSize, kMaximumDepth, kMaximumNodes, kMaximumAttributes,
        kMaximumTotalAttributes });
    if (!handler.parse(data_))
        return nullptr;
    return handler.takeRootNode();
}
