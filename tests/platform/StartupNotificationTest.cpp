// Launch feedback: which token a hand-over carries on each desktop, and the "remove" message an
// X11 launch ends with, whatever the id that came from another process holds.
#include "platform/StartupNotification.h"

#include <gtest/gtest.h>

TEST(StartupNotification, TheHandOverCarriesTheTokenOfItsDesktop)
{
    // On xcb the startup id is preferred and on wayland the activation token; when the preferred
    // one is empty the other is carried, and with both empty nothing is.
    struct Case {
        const char* startupId;
        const char* activationToken;
        const char* platform;
        const char* carried;
    };
    const Case cases[] = {
        {"id_TIME5", "token", "xcb", "id_TIME5"},
        {"id_TIME5", "token", "wayland", "token"},
        {"", "token", "xcb", "token"},
        {"id_TIME5", "", "wayland", "id_TIME5"},
        {"", "", "xcb", ""},
    };
    for (const Case& c : cases) {
        const platform::LaunchTokens tokens {c.startupId, c.activationToken};
        EXPECT_EQ(tokens.forPlatform(QLatin1String(c.platform)), QByteArray(c.carried))
            << c.startupId << " / " << c.activationToken << " on " << c.platform;
    }
}

TEST(StartupNotification, TheRemoveMessageQuotesWhatTheProtocolNeedsAndRefusesTheRest)
{
    struct Case {
        // An empty message means the id was refused.
        QByteArray id;
        QByteArray message;
    };
    // A space forces quotes, and inside them a quote or backslash gets a backslash in front. Empty
    // ids, line breaks, NUL bytes, invalid UTF-8 and an id of 513 bytes are refused.
    const Case cases[] = {
        {"gnome-shell-1234-host-brivanta-1_TIME42", "remove: ID=gnome-shell-1234-host-brivanta-1_TIME42"},
        {"a b", "remove: ID=\"a b\""},
        {"a\"b\\c", "remove: ID=\"a\\\"b\\\\c\""},
        {"zoë_TIME1", "remove: ID=zoë_TIME1"},
        {"", ""},
        {"line\nbreak", ""},
        {QByteArray("nul\0byte", 8), ""},
        {"\xff\xfe", ""},
        {QByteArray(513, 'x'), ""},
    };
    // The failure text is printed as a C string, so the id with a NUL shows only its first three
    // letters.
    for (const Case& c : cases)
        EXPECT_EQ(platform::startupRemoveMessage(c.id), c.message) << c.id.constData();
}
