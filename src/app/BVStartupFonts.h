// BVStartupFonts: the system's font configuration (fontconfig's XML files and its font caches)
// read on a thread of its own while Qt and the database start, so the first text the window
// measures does not pay for it on the main thread.
#pragma once

#include <thread>

namespace BVStartupFonts {

// Begins the reading; before the application object is made. The thread is not joinable when
// none could be had (the first font use then reads the configuration as before).
std::jthread beginLoadingConfiguration();

// Waits for the reading to end; before the first font is used. Two readings at once would each
// read the configuration, and one would be thrown away.
void finishLoadingConfiguration(std::jthread& loading);

} // namespace BVStartupFonts
