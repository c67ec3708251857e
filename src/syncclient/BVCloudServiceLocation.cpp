/*
 * Decides which host and port the cloud client talks to and refuses unsuitable addresses with a
 * readable reason. The environment value, when not empty, goes through the same parsing as a
 * directly given URL, and a refused value ends in nullopt instead of falling back to the built-in
 * host. Port 0 in a result stands for the https default.
 */
#include "syncclient/BVCloudServiceLocation.h"

#include "core/Log.h"

#include <QUrl>

namespace {

// Returns nullopt_t so that each failed check can store its reason and leave in one statement.
std::nullopt_t refuse(QString* error, const QString& reason)
{
    if (error)
        *error = reason;
    return std::nullopt;
}

} // namespace

QString BVCloudServiceLocation::defaultHost()
{
    return QStringLiteral("api.brivanta.app");
}

std::optional<BVCloudServiceLocation> BVCloudServiceLocation::current(QString* error)
{
    const QString url = qEnvironmentVariable(environmentVariable());
    if (url.isEmpty())
        return BVCloudServiceLocation(defaultHost(), 0);
    // A local reason is used because the log needs the text even when the caller passes no error
    // pointer.
    QString reason;
    auto location = fromURL(url, &reason);
    if (!location) {
        platform::log(QStringLiteral("ERROR: %1 is not used: %2")
                          .arg(QString::fromLatin1(environmentVariable()), reason));
        if (error)
            *error = reason;
    }
    return location;
}

std::optional<BVCloudServiceLocation>
BVCloudServiceLocation::fromURL(const QString& text, QString* error)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return refuse(error, QStringLiteral("\"%1\" is not a URL with a host").arg(text));
    if (url.scheme() != QLatin1String("https"))
        return refuse(
            error,
            QStringLiteral("\"%1\" is not an https URL; the password and token would travel in "
                           "clear")
                .arg(text));
    if (!url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment()
        || (!url.path().isEmpty() && url.path() != QLatin1String("/")))
        return refuse(error,
                      QStringLiteral("\"%1\" names more than a host and a port (the path is always "
                                     "\"api\")")
                          .arg(text));
    // An explicit 0 must be refused here, as it would otherwise be read as the default port.
    if (url.port() == 0)
        return refuse(error, QStringLiteral("\"%1\" names port 0").arg(text));
    return BVCloudServiceLocation(url.host(), url.port() > 0 ? url.port() : 0);
}
