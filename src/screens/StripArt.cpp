#include "screens/StripArt.h"

#include <QHash>
#include <QSvgRenderer>

#include <cmath>

QImage StripArt::skinNamed(const QString& name)
{
    static QHash<QString, QImage> cache;
    const auto found = cache.constFind(name);
    if (found != cache.constEnd())
        return *found;
    QImage image;
    QSvgRenderer renderer(QStringLiteral(":/brivanta/strips/") + name + QStringLiteral(".svg"));
    if (renderer.isValid()) {
        const QSize points = renderer.defaultSize();
        image = QImage(points * 2, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        painter.end();
        image.setDevicePixelRatio(2);
    }
    cache.insert(name, image);
    return image;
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
    return QColor(0, 128, 255);
}

QColor StripArt::tintInverted()
{
    return QColor(255, 255, 255);
}
