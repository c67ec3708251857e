#include "app/BVStartupFonts.h"

#include <fontconfig/fontconfig.h>

#include <system_error>

std::jthread BVStartupFonts::beginLoadingConfiguration()
{
    try {
        // The configuration is the process's one (fontconfig's current one), as Qt's font
        // database later asks for it: FcInit answers at once when it is loaded.
        return std::jthread([] { FcInit(); });
    } catch (const std::system_error&) {
        return {};
    }
}

void BVStartupFonts::finishLoadingConfiguration(std::jthread& loading)
{
    if (loading.joinable())
        loading.join();
}
