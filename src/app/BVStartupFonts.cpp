#include "app/BVStartupFonts.h"

#include <fontconfig/fontconfig.h>

#include <system_error>

BVStartupFonts::BVStartupFonts()
{
    try {
        // The configuration is the process's one (fontconfig's current one), as Qt's font
        // database later asks for it: FcInit answers at once when it is loaded.
        reading_ = std::jthread([] { FcInit(); });
    } catch (const std::system_error&) {
    }
}

BVStartupFonts::~BVStartupFonts()
{
    if (finished_ || !reading_.joinable())
        return;
    reading_.join();
    FcFini();
}

void BVStartupFonts::finish()
{
    if (reading_.joinable())
        reading_.join();
    finished_ = true;
}
