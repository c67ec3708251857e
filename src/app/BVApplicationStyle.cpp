/*
 * Paints the toolbar overflow mark from a vector path, so asking for it loads no image; other
 * standard icons come from the wrapped style. standardIcon picks the direction and colour,
 * overflowIcon puts them in an icon engine, and the engine draws when the icon is painted, at the
 * size asked for then.
 */
#include "app/BVApplicationStyle.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <algorithm>

namespace {

class OverflowIconEngine : public QIconEngine {
public:
    OverflowIconEngine(Qt::Orientation orientation, const QColor& color)
        : orientation_(orientation), color_(color)
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        QColor color = color_;
        // Scales the alpha the colour already has: 0.5 becomes 0.2.
        if (mode == QIcon::Disabled)
            color.setAlphaF(color.alphaF() * 0.4);
        // Two chevrons in a square centred in `rect`, each a third of its side wide.
        const qreal side = std::min(rect.width(), rect.height());
        const QRectF square(rect.x() + (rect.width() - side) / 2,
                            rect.y() + (rect.height() - side) / 2, side, side);
        QPainterPath path;
        for (int i = 0; i < 2; ++i) {
            // Unit-square coordinates: the marks span 0.22 to 0.44 and 0.52 to 0.74.
            const qreal at = 0.22 + 0.3 * i;
            path.moveTo(at, 0.25);
            path.lineTo(at + 0.22, 0.5);
            path.lineTo(at, 0.75);
        }
        // Each call acts on points before the earlier ones do: turn, shift back into the unit
        // square, scale, then move. Vertically the tip (0.44, 0.5) turns to (-0.5, 0.44) and
        // shifts to (0.5, 0.44).
        QTransform place;
        place.translate(square.x(), square.y());
        place.scale(side, side);
        if (orientation_ == Qt::Vertical) {
            // Pointing down: the horizontal mark turned a quarter clockwise.
            place.translate(1, 0);
            place.rotate(90);
        }
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(color, std::max<qreal>(1.0, side / 10.0), Qt::SolidLine,
                             Qt::RoundCap, Qt::RoundJoin));
        painter->setBrush(Qt::NoBrush);
        // The path is mapped, not the painter, so the pen width stays unscaled: 1.6 for a side of
        // 16.
        painter->drawPath(place.map(path));
        painter->restore();
    }

    QIconEngine* clone() const override { return new OverflowIconEngine(orientation_, color_); }

    QString key() const override { return QStringLiteral("BVOverflowIconEngine"); }

private:
    Qt::Orientation orientation_;
    QColor color_;
};

} // namespace

BVApplicationStyle::BVApplicationStyle() : QProxyStyle() {}

QIcon BVApplicationStyle::standardIcon(StandardPixmap icon, const QStyleOption* option,
                                       const QWidget* widget) const
{
    if (icon == SP_ToolBarHorizontalExtensionButton || icon == SP_ToolBarVerticalExtensionButton) {
        // The colour is fixed here; an icon already handed out does not follow a later palette
        // change.
        const QPalette palette = widget ? widget->palette() : standardPalette();
        return overflowIcon(icon == SP_ToolBarHorizontalExtensionButton ? Qt::Horizontal
                                                                        : Qt::Vertical,
                            palette.color(QPalette::ButtonText));
    }
    return QProxyStyle::standardIcon(icon, option, widget);
}

QIcon BVApplicationStyle::overflowIcon(Qt::Orientation orientation, const QColor& color)
{
    // The QIcon owns the engine and deletes it.
    return QIcon(new OverflowIconEngine(orientation, color));
}
