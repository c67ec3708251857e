// The environment every test process starts with: a private temporary home with its XDG
// folders, and a fixed time zone (one with daylight saving) and locale. Called by the test
// mains before any test or library reads them.
#pragma once

#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>
#include <ctime>

// Points HOME and the XDG variables into `home`, which must be valid, fixes zone and locale, and
// clears the proxy variables.
// Tests that depend on zone or language set their own.
inline void setUpTestEnvironment(const QTemporaryDir& home)
{
    const QByteArray path = home.path().toUtf8();
    setenv("HOME", path.constData(), 1);
    setenv("XDG_DATA_HOME", (path + "/.local/share").constData(), 1);
    setenv("XDG_CONFIG_HOME", (path + "/.config").constData(), 1);
    setenv("XDG_CACHE_HOME", (path + "/.cache").constData(), 1);
    setenv("XDG_DOCUMENTS_DIR", (path + "/Documents").constData(), 1);
    setenv("XDG_RUNTIME_DIR", path.constData(), 1);
    setenv("TZ", "Europe/Berlin", 1);
    setenv("LANG", "en_US.UTF-8", 1);
    setenv("LC_ALL", "en_US.UTF-8", 1);
    // The machine's proxies are not the tests': each test that wants one sets its own.
    for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "no_proxy", "HTTP_PROXY",
                             "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY"})
        unsetenv(name);
    tzset();
}

inline QString testHomeTemplate()
{
    return QDir::tempPath() + QStringLiteral("/brivanta-test-XXXXXX");
}
