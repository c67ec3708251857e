/*
 * Parses the message bytes under one set of limits: parseData builds a node tree, while readBody
 * tries the flat table first and falls back to the tree.
 */
#include "rest/EXRESTResponse.h"

#include "rest/EXRESTResponseHandler.h"

namespace {

EXRESTResponseHandler::Limits limits()
{
    return {EXRESTResponse::kMaximumDataSize, EXRESTResponse::kMaximumDepth,
            EXRESTResponse::kMaximumNodes, EXRESTResponse::kMaximumAttributes,
            EXRESTResponse::kMaximumTotalAttributes};
}

} // namespace

std::unique_ptr<EXRESTNode> EXRESTResponse::parseData() const
{
    EXRESTResponseHandler handler(limits());
    if (!handler.parse(data_))
        return nullptr;
    return handler.takeRootNode();
}

EXRESTBody EXRESTResponse::readBody() const
{
    // Empty or oversized data skips the table, so the handler below refuses it and logs why.
    if (!data_.isEmpty() && data_.size() <= kMaximumDataSize) {
        auto table = std::make_unique<EXRESTTable>();
        // No attribute limit is passed, since the plain form has no attributes.
        if (table->read(data_, kMaximumDepth, kMaximumNodes))
            return EXRESTBody(std::move(table));
    }
    // The table and the tree's own plain-form reading refuse alike: straight to the XML reader.
    EXRESTResponseHandler handler(limits());
    if (!handler.parseWithXmlReaderOnly(data_))
        return EXRESTBody();
    return EXRESTBody(handler.takeRootNode());
}
