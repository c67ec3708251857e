#include "app/BVStartupFonts.h"

#include <QApplication>
#include <QFontMetrics>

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
    // Once Qt read the configuration, its font database frees it with the application.
    if (!qtRead_)
        FcFini();
}

void BVStartupFonts::readApplicationFonts()
{
    if (reading_.joinable())
        reading_.join();
    try {
        // Measuring as the menu bar first does fills Qt's font database and the fallback list of
        // the menu bar's font, which are the process's; the font engines this thread makes are
        // its own and go with it. The font is described here and made anew there: a copy would
        // share the widgets' font data, where each thread throws the other's engines out.
        reading_ = std::jthread([description = QApplication::font("QMenuBar").toString()] {
            QFont font {QString()};
            font.fromString(description);
            QFontMetrics(font).size(Qt::TextShowMnemonic, QStringLiteral("&File"));
        });
        qtRead_ = true;
    } catch (const std::system_error&) {
    }
}

void BVStartupFonts::finish()
{
    if (reading_.joinable())
        reading_.join();
    finished_ = true;
}
