// BVStartupFonts: the system's font configuration (fontconfig's XML files and its font caches)
// read on a thread of its own while Qt and the database start, then Qt's font database built from
// it on the same thread, so the first text the window measures does not pay for either on the
// main thread.
#pragma once

#include <QString>

#include <condition_variable>
#include <mutex>
#include <optional>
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

    // Waits for the configuration, then has the thread go on to Qt's font database and the menu
    // bar font's fallback families, which all threads share (under Qt's lock), while the main
    // thread builds the window; before the main thread uses a font (two readings of the
    // configuration at once would each read it, and one would be thrown away), once the
    // application object exists and nothing writes the environment any more.
    void readApplicationFonts();

    // Waits for the reading to end; before the application object goes.
    void finish();

private:
    std::mutex mutex_;
    std::condition_variable_any changed_;
    bool configured_ = false;
    // The menu bar's font, once handed to the thread for Qt's font database.
    std::optional<QString> menuBarFont_;
    // Last: it ends (and its thread is joined) before what the thread uses goes.
    std::jthread reading_;
    bool finished_ = false;
    bool qtRead_ = false;
};
