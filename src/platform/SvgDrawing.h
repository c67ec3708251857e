// SvgDrawing: one SVG drawing, parsed and ready to render. Qt's SVG library is loaded with the
// module "svg" (see Modules), which the image pool thread opens while the window is built, so
// the main thread neither maps it nor binds its symbols; this header is all the two share.
#pragma once

#include <QRectF>
#include <QSizeF>
#include <QString>

class QPainter;

namespace platform {

class SvgDrawing {
public:
    virtual ~SvgDrawing() = default;
    // The drawing's own size, in points.
    virtual QSizeF defaultSize() const = 0;
    // Draws the whole drawing into `bounds`. One thread at a time.
    virtual void render(QPainter& painter, const QRectF& bounds) = 0;
};

// The module's one entry point: the drawing in the file `path` (resource paths too), owned by
// the caller; null when it does not parse.
using OpenSvgDrawingFunction = SvgDrawing* (*)(const QString& path);
inline constexpr char openSvgDrawingSymbol[] = "brivantaOpenSvgDrawing";

} // namespace platform
