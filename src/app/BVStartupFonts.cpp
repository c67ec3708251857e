#include "app/BVStartupFonts.h"

#include "core/ThreadHeap.h"

#include <QApplication>
#include <QFontMetrics>

#include <fontconfig/fontconfig.h>

#include <system_error>

namespace {

// Measuring as the menu bar first does fills Qt's font database and the fallback list of the
// menu bar's font, which are the process's; the font engines this thread makes are its own and go
// with it. The font is described on the main thread and made anew here: a copy would share the
// widgets' font data, where each thread throws the other's engines out.
void measureMenuBarTitle(const QString& description)
{
    QFont font {QString()};
    font.fromString(description);
    QFontMetrics(font).size(Qt::TextShowMnemonic, QStringLiteral("&File"));
}

} // namespace

BVStartupFonts::BVStartupFonts()
{
    try {
        // The configuration is the process's one (fontconfig's current one), as Qt's font
        // database later asks for it: FcInit answers at once when it is loaded. The thread then
        // waits for the application's fonts (one thread creation less on the main thread), or
        // for the start to end without them.
        reading_ = std::jthread([this](std::stop_token stop) {
            // What it reads fills this thread's heap: grown in one step.
            platform::ThreadHeap::reserve();
            FcInit();
            std::unique_lock lock(mutex_);
            configured_ = true;
            changed_.notify_all();
            if (!changed_.wait(lock, stop, [this] { return menuBarFont_.has_value(); }))
                return;
            const QString description = *menuBarFont_;
            lock.unlock();
            measureMenuBarTitle(description);
        });
    } catch (const std::system_error&) {
    }
}

BVStartupFonts::~BVStartupFonts()
{
    if (finished_ || !reading_.joinable())
        return;
    reading_.request_stop();
    reading_.join();
    // Once Qt read the configuration, its font database frees it with the application.
    if (!qtRead_)
        FcFini();
}

void BVStartupFonts::readApplicationFonts()
{
    const QString description = QApplication::font("QMenuBar").toString();
    if (reading_.joinable()) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return configured_; });
        menuBarFont_ = description;
        qtRead_ = true;
        changed_.notify_all();
        return;
    }
    try {
        reading_ = std::jthread([description] { measureMenuBarTitle(description); });
        qtRead_ = true;
    } catch (const std::system_error&) {
    }
}

void BVStartupFonts::finish()
{
    // A thread not handed the application's fonts stops waiting for them.
    reading_.request_stop();
    if (reading_.joinable())
        reading_.join();
    finished_ = true;
}
