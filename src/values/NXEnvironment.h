// NXEnvironment: facts about the running application and the user's locale, and the process-wide
// desktop flag that the model layer asks to choose desktop behaviour.
#pragma once

#include <QString>

#include <cstdint>

class NXEnvironment {
public:
    NXEnvironment() = delete;

    // QCoreApplication's version when the application set one, else the version it was built as.
    static QString applicationVersion();
    // The integer value of the first, second and third "."-separated piece of the version; 0 for
    // a missing piece.
    static int64_t applicationMajorVersionNumber();
    static int64_t applicationMinorVersionNumber();
    static int64_t applicationBuildVersionNumber();

    // False until the application sets it at start-up. Safe on any thread.
    static void setDesktop(bool desktop);
    static bool isDesktop();

    // ICU's default locale ("en_US"), which calendars and formatters use.
    static QString userLocaleIdentifier();
    // The user's first preferred language ("en-US"), from the desktop's language settings.
    static QString userLanguageCode();
};
