// A nine-slice fixture: an image whose nine regions each have their own colour, with borders of
// different widths (left 8, right 6, top 5, bottom 4), so that a misplaced or scaled piece shows.
#pragma once

#include "platform/Image.h"

#include <QImage>
#include <QPainter>

namespace nineslice {

constexpr int W = 24, H = 20, Left = 8, Right = 6, Top = 5, Bottom = 4;

// Region colours by row (top, middle, bottom) and column (left, middle, right).
inline QColor regionColor(int row, int column)
{
    static const QColor colors[3][3] = {
        {QColor(255, 0, 0), QColor(0, 160, 0), QColor(0, 0, 255)},
        {QColor(255, 255, 0), QColor(128, 128, 128), QColor(0, 255, 255)},
        {QColor(255, 0, 255), QColor(255, 128, 0), QColor(0, 0, 0)},
    };
    return colors[row][column];
}

inline QImage bitmap(double scale)
{
    QImage image(int(W * scale), int(H * scale), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    QPainter p(&image);
    const double xs[4] = {0, Left, W - Right, W};
    const double ys[4] = {0, Top, H - Bottom, H};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            p.fillRect(QRectF(xs[column], ys[row], xs[column + 1] - xs[column],
                              ys[row + 1] - ys[row]),
                       regionColor(row, column));
    return image;
}

inline platform::Image image()
{
    return platform::Image(QSizeF(W, H), {bitmap(1), bitmap(2)});
}

// The centre rectangle with the origin at the image's bottom-left.
inline QRectF centerRect()
{
    return QRectF(Left, Bottom, W - Left - Right, H - Top - Bottom);
}

inline QImage canvas(const QSize& size, double scale = 1)
{
    QImage image(int(size.width() * scale), int(size.height() * scale),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::white);
    return image;
}

} // namespace nineslice
