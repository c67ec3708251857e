// The artwork of the screens' strips: button skins by name, rendered once at 1x and 2x, and the
// named tint colours with the values they fall back to while no colour table is installed.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QString>

class StripArt {
public:
    StripArt() = delete;

    // The skin `name` (resources/images/<name>.svg) at twice its size in points, its device
    // pixel ratio 2, so it draws sharply on dense screens; a null image for an unknown name.
    static QImage skinNamed(const QString& name);
    // An image's size in points (its device pixel ratio applied); 0 x 0 for a null image.
    static QSizeF pointSize(const QImage& image);
    // Draws the image at its own size with its top-left corner at `origin`.
    static void drawAt(QPainter& painter, const QImage& image, const QPointF& origin);
    // Draws a skin stretched to `rect` in three parts: the left and right `cap` points keep their
    // size, the middle stretches; the height is scaled.
    static void drawStretched(QPainter& painter, const QImage& image, const QRectF& rect,
                              double cap);
    // "TintDefault" and "TintInverted" of the installed colour table; while none is installed,
    // the table's own values.
    static QColor tintDefault();
    static QColor tintInverted();
};
