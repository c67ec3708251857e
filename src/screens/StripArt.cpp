#include "screens/StripArt.h"

#include "platform/Image.h"
#include "toolkit/BVMacColor.h"

#include <cmath>

QImage StripArt::skinNamed(const QString& name)
{
    return platform::Image::named(name).representationForScale(2);
}

QSizeF StripArt::pointSize(const QImage& image)
{
    if (image.isNull())
        return QSizeF(0, 0);
    return QSizeF(image.size()) / image.devicePixelRatio();
}

void StripArt::drawAt(QPainter& painter, const QImage& image, const QPointF& origin)
{
    if (!image.isNull())
        painter.drawImage(QRectF(origin, pointSize(image)), image);
}

void StripArt::drawStretched(QPainter& painter, const QImage& image, const QRectF& rect,
                             double cap)
{
    if (image.isNull() || rect.width() <= 0 || rect.height() <= 0)
        return;
    const double ratio = image.devicePixelRatio();
    const QSizeF size = pointSize(image);
    const double capWidth = std::min(cap, std::floor(std::min(size.width(), rect.width()) / 2));
    const double sourceHeight = image.height();
    auto source = [&](double x, double width) {
        return QRectF(x * ratio, 0, width * ratio, sourceHeight);
    };
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(rect.left(), rect.top(), capWidth, rect.height()), image,
                      source(0, capWidth));
    painter.drawImage(QRectF(rect.left() + capWidth, rect.top(), rect.width() - 2 * capWidth,
                             rect.height()),
                      image, source(capWidth, size.width() - 2 * capWidth));
    painter.drawImage(QRectF(rect.right() - capWidth, rect.top(), capWidth, rect.height()), image,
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
