// BVCloudServiceLocation: where the cloud service answers: a built-in host, or the https URL in
// the environment variable BRIVANTA_CLOUD_URL (tests, self-hosted services). The service's path
// is always "api"; plain http is refused, since passwords and tokens would travel in clear.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

class BVCloudServiceLocation {
public:
    // The host of the service when the environment names none.
    static QString defaultHost();
    static QString servicePath() { return QStringLiteral("api"); }
    static const char* environmentVariable() { return "BRIVANTA_CLOUD_URL"; }

    // The variable's location when it is set and not empty, else the default. None when the
    // variable holds anything but "https://host[:port][/]"; the refusal is logged and, when
    // `error` is not null, described in *error.
    static std::optional<BVCloudServiceLocation> current(QString* error = nullptr);
    // The same test of one URL text, without logging.
    static std::optional<BVCloudServiceLocation> fromURL(const QString& url, QString* error);

    const QString& host() const { return host_; }
    // 0 for the https default (443).
    int32_t port() const { return port_; }

private:
    BVCloudServiceLocation(const QString& host, int32_t port) : host_(host), port_(port) { }

    QString host_;
    int32_t port_ = 0;
};
