// Fonts are sized in pixels so that a point of the interface is a logical pixel.
#include "platform/Font.h"

#include <QGuiApplication>

#include <cmath>

namespace platform {

QFont Font::systemFont(double size)
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(std::max(1, int(std::lround(size))));
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    return font;
}

QFont Font::boldSystemFont(double size)
{
    QFont font = systemFont(size);
    font.setWeight(QFont::Bold);
    return font;
}

} // namespace platform
