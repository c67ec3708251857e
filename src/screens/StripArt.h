// The artwork of the screens' strips: skins stretched to a wider button, and the named tint
// colours with the values they fall back to while no colour table is installed.
#pragma once

#include "platform/Image.h"

#include <QColor>
#include <QPainter>
#include <QString>

class StripArt {
public:
    StripArt() = delete;

    // Draws a skin stretched to `rect` in three parts: the left and right `cap` points keep their
    // size, the middle stretches; the height is scaled. A null image draws nothing.
    static void drawStretched(QPainter& painter, const platform::Image& image, const QRectF& rect,
                              double cap);
    // "TintDefault" and "TintInverted" of the installed colour table; while none is installed,
    // the table's own values.
    static QColor tintDefault();
    static QColor tintInverted();
};
