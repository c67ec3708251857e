// An image of the interface: a size in points with bitmaps at 1x and 2x pixel density, loaded by
// name from the compiled-in drawings, drawn unscaled or in nine parts, and tinted. A density no
// screen shows is rendered only when something first draws or asks for it.
#pragma once

#include <QBrush>
#include <QList>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <memory>

namespace platform {

// A cheap value (the bitmaps are shared). A null image has no size and draws nothing.
class Image {
public:
    Image() = default;
    // One bitmap; its size in points is its pixel size over its device pixel ratio.
    explicit Image(const QImage& bitmap);
    // Bitmaps of one picture at several densities, each with its device pixel ratio set.
    Image(const QSizeF& size, QList<QImage> representations);

    // The application image `name` (resources/images/<name>.svg, at 1x and 2x); null when there
    // is none. Loaded once per process and shared afterwards. While no screen is denser than
    // 1x, the 2x bitmap is rendered the first time it is asked for (by representations() or a
    // denser painter), once for every copy.
    static Image named(const QString& name);
    // Renders the images `names` on a pool thread, at the densities the screens need now, so
    // that named() finds them ready. It takes them from the end of the list: a caller asking for
    // them in the list's order meanwhile renders the first ones itself, and waits only for an
    // image the pool thread is rendering at that moment. Each image is rendered once either way.
    static void preload(const QStringList& names);
    // Whether the application has a drawing or bitmap file for `name`, without loading it (a
    // file that does not parse still makes named() answer a null image).
    static bool hasNamed(const QString& name);

    bool isNull() const { return representations_.isEmpty(); }
    QSizeF size() const { return size_; }
    // Every bitmap, least dense first (renders the densities left for later).
    QList<QImage> representations() const;
    // The bitmap for a device of that pixel ratio: the least dense one at least as dense, else
    // the densest (rendered now if it was left for later). Null for a null image.
    QImage representationForScale(double scale) const;

    // Draws the image unscaled with its top-left corner at the rectangle's, clipped to the
    // rectangle, with the compositing mode and the opacity fraction (0 to 1) given.
    void drawInRect(QPainter& painter, const QRectF& rect,
                    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver,
                    double fraction = 1.0) const;
    // Draws the image scaled to fill the rectangle.
    void drawScaled(QPainter& painter, const QRectF& rect) const;

    // A copy whose opaque pixels take the colour (source-atop), keeping every pixel's alpha;
    // an invalid colour gives an untinted copy.
    Image tinted(const QColor& color) const;

    // A brush that tiles the image, for patterned backgrounds.
    QBrush patternBrush() const;

    // Nine-part drawing. `centerRect` marks the stretchable centre in the image's points with the
    // origin at the image's bottom-left (so its y is the bottom border's height); the borders are
    // drawn at their own size in the frame's corners and along its edges, and one-point strips at
    // the start of the centre are stretched between them. A frame smaller than the borders keeps
    // the corners at their size and leaves the centre empty.
    static void drawNinePart(QPainter& painter, const Image& image, const QRectF& centerRect,
                             const QRectF& frame);
    // The nine-part drawing rendered into an image of `size` (truncated to whole points) at 1x
    // and 2x (2x when first asked for, as named() does). A null image when a side is below one
    // point: there is nothing to draw.
    static Image renderNinePart(const Image& image, const QRectF& centerRect, const QSizeF& size);

    // The densities rendered ahead: 1x, and 2x while a screen is denser than 1x or no
    // application with screens runs. Others are rendered on first use.
    static QList<double> scalesNeededNow();

private:
    class Deferred;
    friend bool isSameImage(const Image& a, const Image& b);
    // Loads `name` with its SVG rendered ahead at `scales`.
    static Image load(const QString& name, const QList<double>& scales);
    static Image loadSvg(const QString& path, const QList<double>& scales);
    // named() with the densities to render ahead given (scalesNeededNow() reads the screens,
    // which only the GUI thread may).
    static Image namedAt(const QString& name, const QList<double>& scales);
    // The bitmap of density `scale`, rendered or left for later; null when the image has none.
    QImage bitmapAt(double scale) const;
    // Every density the image has, rendered or not, least dense first.
    QList<double> scales() const;

    QSizeF size_;
    QList<QImage> representations_; // rendered, least dense first
    // The densities left for later, shared by every copy (so each is rendered once); null when
    // there are none.
    std::shared_ptr<Deferred> deferred_;
};

} // namespace platform
