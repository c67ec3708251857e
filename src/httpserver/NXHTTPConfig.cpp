// The connection compares request paths with the root as a prefix, so the root always ends in "/".
#include "httpserver/NXHTTPConfig.h"

#include <QDir>

NXHTTPConfig::NXHTTPConfig(std::weak_ptr<NXHTTPServer> server, const QString& documentRoot,
                           std::shared_ptr<platform::Queue> queue)
    : server_(std::move(server))
    , queue_(std::move(queue))
{
    if (!documentRoot.isNull()) {
        documentRoot_ = QDir::cleanPath(documentRoot);
        if (!documentRoot_.endsWith(QLatin1Char('/')))
            documentRoot_ += QLatin1Char('/');
    }
}

NXHTTPConfig::NXHTTPConfig(std::weak_ptr<NXHTTPServer> server, const QString& documentRoot)
    : server_(std::move(server))
    , documentRoot_(documentRoot)
{
}
