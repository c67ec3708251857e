/*
 * Stretches a skin over a rectangle in three slices, and looks up two tints by name, with fixed
 * colours standing in when the lookup gives an invalid one.
 */
#include "screens/StripArt.h"

#include "toolkit/BVMacColor.h"

#include <QPaintDevice>

#include <algorithm>
#include <cmath>

void StripArt::drawStretched(QPainter& painter, const platform::Image& image, const QRectF& rect,
                             double cap)
{
    if (image.isNull() || rect.width() <= 0 || rect.height() <= 0)
        return;
    const double scale = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QImage bitmap = image.representationForScale(std::max(scale, 1.0));
    const double ratio = bitmap.devicePixelRatio();
    const QSizeF size = image.size();
    // Each cap takes at most half of the narrower width, rounded down, so the two never overlap:
    // with cap 6, a skin 9 points wide and a target 100 wide, floor(9 / 2) gives caps of 4, and
    // the 1 point of skin between them fills the middle 92.
    const double capWidth = std::min(cap, std::floor(std::min(size.width(), rect.width()) / 2));
    const double sourceHeight = bitmap.height();
    // Slices are measured in points, but drawImage reads its source rectangle in bitmap pixels,
    // hence the ratio.
    auto source = [&](double x, double width) {
        return QRectF(x * ratio, 0, width * ratio, sourceHeight);
    };
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(rect.left(), rect.top(), capWidth, rect.height()), bitmap,
                      source(0, capWidth));
    painter.drawImage(QRectF(rect.left() + capWidth, rect.top(), rect.width() - 2 * capWidth,
                             rect.height()),
                      bitmap, source(capWidth, size.width() - 2 * capWidth));
    painter.drawImage(QRectF(rect.right() - capWidth, rect.top(), capWidth, rect.height()), bitmap,
                      source(size.width() - capWidth, capWidth));
    painter.restore();
}

QColor StripArt::tintDefault()
{
    const QColor color = BVMacColorNamed(QStringLiteral("TintDefault"));
    return color.isValid() ? color : QColor(0, 128, 255);
}

QColor StripArt::tintInverted()
{
    const QColor color = BVMacColorNamed(QStringLiteral("TintInverted"));
    return color.isValid() ? color : QColor(255, 255, 255);
}
