// BVStartupFonts: the system's font configuration (fontconfig's XML files and its font caches)
// read on a thread of its own while Qt and the database start, so the first text the window
// measures does not pay for it on the main thread.
#pragma once

#include <thread>

class BVStartupFonts {
public:
    // Begins the reading; before the application object is made. Without a thread to be had,
    // the first font use reads the configuration as before.
    BVStartupFonts();
    // A start that ends before its window uses a font (one that hands over to the running
    // instance, or fails) waits for the reading and lets fontconfig free what it read: nothing
    // else would, and nothing used it.
    ~BVStartupFonts();
    BVStartupFonts(const BVStartupFonts&) = delete;
    BVStartupFonts& operator=(const BVStartupFonts&) = delete;

    // Waits for the reading to end; before the first font is used. Two readings at once would
    // each read the configuration, and one would be thrown away.
    void finish();

private:
    std::jthread reading_;
    bool finished_ = false;
};
