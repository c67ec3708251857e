// Where the cloud client looks for the service: the built-in host, or an https URL from the
// environment; anything that would send the password in clear, or elsewhere than "api", is
// refused.
#include "syncclient/BVCloudServiceLocation.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(CloudServiceLocation, TheEnvironmentNamesAnHttpsHostAndPortOrNothingIsUsed)
{
    unsetenv("BRIVANTA_CLOUD_URL");
    auto location = BVCloudServiceLocation::current();
    ASSERT_TRUE(location);
    EXPECT_EQ(location->host(), BVCloudServiceLocation::defaultHost());
    EXPECT_EQ(location->port(), 0);
    EXPECT_EQ(BVCloudServiceLocation::servicePath(), QStringLiteral("api"));
    setenv("BRIVANTA_CLOUD_URL", "", 1);
    EXPECT_EQ(BVCloudServiceLocation::current()->host(), BVCloudServiceLocation::defaultHost());

    struct Case {
        const char* url;
        const char* host; // null: refused
        int port;
    };
    const Case cases[] = {
        {"https://localhost:8443", "localhost", 8443},
        {"https://cloud.example.org", "cloud.example.org", 0},
        {"https://Cloud.Example.org/", "cloud.example.org", 0},
        {"HTTPS://cloud.example.org:443", "cloud.example.org", 443},
        {"https://127.0.0.1:9", "127.0.0.1", 9},
        {"http://cloud.example.org", nullptr, 0},
        {"http://localhost:8080", nullptr, 0},
        {"ftp://cloud.example.org", nullptr, 0},
        {"cloud.example.org", nullptr, 0},
        {"https://cloud.example.org/api", nullptr, 0},
        {"https://cloud.example.org/other", nullptr, 0},
        {"https://anna:secret@cloud.example.org", nullptr, 0},
        {"https://cloud.example.org?x=1", nullptr, 0},
        {"https://cloud.example.org#x", nullptr, 0},
        {"https://cloud.example.org:0", nullptr, 0},
        {"https://cloud.example.org:99999", nullptr, 0},
        {"https://[::1]:8443", "::1", 8443},
        {"https://", nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        setenv("BRIVANTA_CLOUD_URL", c.url, 1);
        LogCapture log;
        QString error;
        location = BVCloudServiceLocation::current(&error);
        if (!c.host) {
            EXPECT_FALSE(location);
            EXPECT_FALSE(error.isEmpty());
            ASSERT_EQ(log.lines().size(), 1);
            EXPECT_TRUE(log.lines().first().startsWith(
                QStringLiteral("ERROR: BRIVANTA_CLOUD_URL is not used: ")));
            continue;
        }
        ASSERT_TRUE(location);
        EXPECT_EQ(location->host(), QString::fromLatin1(c.host));
        EXPECT_EQ(location->port(), c.port);
        EXPECT_TRUE(log.lines().isEmpty());
    }
}
