// Images are rendered from SVG once per name and density; everything after that works on the
// bitmaps, so drawing never parses or rasterises vector data again. A density no screen shows
// waits until something asks for it: at start, on a 1x screen, that halves the SVG work and keeps
// the 2x bitmaps (four times the pixels) out of memory.
#include "platform/Image.h"

#include "core/ThreadHeap.h"
#include "platform/ImageIdentity.h"
#include "platform/Modules.h"
#include "platform/SvgDrawing.h"

#include <QGuiApplication>
#include <QHash>
#include <QMutex>
#include <QPaintDevice>
#include <QScreen>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string_view>

namespace platform {

// Densities rendered on first use; thread-safe, each rendered once.
class Image::Deferred {
public:
    using Render = std::function<QImage(double scale)>;
    Deferred(QList<double> scales, Render render)
        : scales_(std::move(scales))
        , render_(std::move(render))
    {
    }
    const QList<double>& scales() const { return scales_; }
    QImage at(double scale)
    {
        // Held while rendering, so a second thread asking for the same density waits for the
        // result instead of rendering it again. The mutex is not recursive: a render function must
        // not ask this same object for a bitmap.
        QMutexLocker lock(&mutex_);
        auto found = rendered_.find(scale);
        // A null result is stored too, so a rendering that failed is not tried again.
        if (found == rendered_.end())
            found = rendered_.emplace(scale, render_(scale)).first;
        return found->second;
    }

private:
    // Fixed at construction, which is why scales() reads it without the lock.
    const QList<double> scales_;
    const Render render_;
    QMutex mutex_;
    std::map<double, QImage> rendered_;
};

namespace {

// The densities of drawings and nine-part images; each is rendered either at once or on first use.
const double kScales[] = {1.0, 2.0};

QImage tintedBitmap(const QImage& source, const QColor& color)
{
    // The source keeps its pixels: QImage data is shared until written, and painting on the result
    // detaches it.
    QImage bitmap = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&bitmap);
    // Colours only what is already there: the bitmap's alpha stays, so transparent pixels remain
    // transparent, and a translucent colour mixes with the one below.
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    // The painter counts in points, so a bitmap 40 pixels wide at 2x is covered by a width of 20.
    painter.fillRect(QRectF(QPointF(0, 0), bitmap.deviceIndependentSize()), color);
    painter.end();
    return bitmap;
}

// Sizes are cut to whole pixels at each density: 10.6 points give 10 pixels at 1x and 21 at 2x.
QImage emptyBitmap(const QSizeF& points, double scale)
{
    QImage bitmap(int(std::floor(points.width() * scale)), int(std::floor(points.height() * scale)),
                  QImage::Format_ARGB32_Premultiplied);
    // Set before a painter opens on the bitmap, so that painting is in points.
    bitmap.setDevicePixelRatio(scale);
    // A new QImage holds uninitialised pixels.
    bitmap.fill(Qt::transparent);
    return bitmap;
}

QImage renderSvg(SvgDrawing& drawing, const QSizeF& size, double scale)
{
    QImage bitmap = emptyBitmap(size, scale);
    QPainter painter(&bitmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The drawing gets the full size, not the cut one, so a fraction of a pixel falls off the edge
    // instead of the drawing being squeezed.
    drawing.render(painter, QRectF(QPointF(0, 0), size));
    painter.end();
    return bitmap;
}

// The drawing at `path`; null when it does not parse or the SVG module cannot be opened.
std::unique_ptr<SvgDrawing> openSvg(const QString& path)
{
    // Resolved on the first call and kept, a failure included: if the module does not open then,
    // later calls return null as well.
    static const auto open = reinterpret_cast<OpenSvgDrawingFunction>(
        Modules::resolve(QStringLiteral("svg"), openSvgDrawingSymbol));
    return std::unique_ptr<SvgDrawing>(open ? open(path) : nullptr);
}

} // namespace

// Loads the drawing at `path`: the densities `now` rendered, the others left for later.
Image Image::loadSvg(const QString& path, const QList<double>& now)
{
    const std::unique_ptr<SvgDrawing> drawing = openSvg(path);
    if (!drawing)
        return Image();
    const QSizeF size = drawing->defaultSize();
    if (size.isEmpty())
        return Image();
    // At least one density has to be in `now`, because the constructor below clears the size of an
    // image that gets no bitmaps.
    QList<QImage> bitmaps;
    QList<double> later;
    for (double scale : kScales) {
        if (now.contains(scale))
            bitmaps.append(renderSvg(*drawing, size, scale));
        else
            later.append(scale);
    }
    Image image(size, bitmaps);
    // The parsed drawing is not kept; a later density opens the path again. Path and size are
    // captured by value because the function outlives this call.
    if (!later.isEmpty())
        image.deferred_ = std::make_shared<Deferred>(later, [path, size](double scale) {
            const std::unique_ptr<SvgDrawing> again = openSvg(path);
            return again ? renderSvg(*again, size, scale) : QImage();
        });
    return image;
}

namespace {

// The resource path of the image `name` without its suffix; null for a name that could reach
// outside the images.
QString basePath(const QString& name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return QString();
    return QStringLiteral(":/brivanta/images/") + name;
}

// The built-in drawings' file names ("star.svg"), sorted: known without asking the resource tree.
constexpr std::u16string_view kBuiltInFiles[] = {
#include "BuiltInImageFiles.inc"
};
// The binary search below needs this order; a misplaced name stops the build instead of going
// unfound at run time.
static_assert(std::is_sorted(std::begin(kBuiltInFiles), std::end(kBuiltInFiles)));

// Whether the built-in drawing `name` (no folder) has a file with the extension `suffix`.
bool builtInFileExists(const QString& name, QStringView suffix)
{
    QString file = name;
    file.append(suffix);
    // A view of the string's own characters, so `file` has to outlive it.
    const std::u16string_view wanted(reinterpret_cast<const char16_t*>(file.utf16()),
                                     size_t(file.size()));
    return std::binary_search(std::begin(kBuiltInFiles), std::end(kBuiltInFiles), wanted);
}

// A painter that is not active has no device and counts as 1x.
double deviceScale(const QPainter& painter)
{
    const QPaintDevice* device = painter.device();
    return device ? device->devicePixelRatioF() : 1.0;
}

} // namespace

Image::Image(const QImage& bitmap)
{
    if (bitmap.isNull())
        return;
    // In points, from the bitmap's own ratio: 40 pixels at 2x are 20 points.
    size_ = bitmap.deviceIndependentSize();
    representations_.append(bitmap);
}

Image::Image(const QSizeF& size, QList<QImage> representations)
    : size_(size)
    , representations_(std::move(representations))
{
    // Null bitmaps go first, then the rest are put in rising density, the order
    // representationForScale() relies on.
    representations_.removeIf([](const QImage& bitmap) { return bitmap.isNull(); });
    std::sort(representations_.begin(), representations_.end(),
              [](const QImage& a, const QImage& b) {
                  return a.devicePixelRatio() < b.devicePixelRatio();
              });
    if (representations_.isEmpty())
        size_ = QSizeF();
}

Image Image::load(const QString& name, const QList<double>& scales)
{
    const QString base = basePath(name);
    if (base.isNull())
        return Image();
    // A drawing wins over a bitmap of the same name. The requested densities matter only here: a
    // .png has the one density it was stored with.
    if (builtInFileExists(name, u".svg"))
        return loadSvg(base + QStringLiteral(".svg"), scales);
    QImage bitmap(base + QStringLiteral(".png"));
    return bitmap.isNull() ? Image() : Image(bitmap);
}

namespace {

// One image of named(): rendered by the first thread that asks, under its own lock, so a thread
// asking for another image meanwhile does not wait for this one.
struct NamedImage {
    QMutex loading;
    // Set after the first attempt even if that gave a null image, so a missing name is not looked
    // for again.
    bool loaded = false;
    Image image;
};

// The table's lock covers only finding or adding the entry, not loading. The entries are shared
// pointers because a growing QHash may move its values, while the caller goes on using the entry
// after the lock is released.
std::shared_ptr<NamedImage> namedImage(const QString& name)
{
    static QMutex mutex;
    static QHash<QString, std::shared_ptr<NamedImage>> images;
    QMutexLocker lock(&mutex);
    std::shared_ptr<NamedImage>& image = images[name];
    if (!image)
        image = std::make_shared<NamedImage>();
    return image;
}

} // namespace

Image Image::named(const QString& name)
{
    return namedAt(name, scalesNeededNow());
}

// Only the first caller's densities count. Later callers get the same image, and a drawing renders
// its remaining densities when they are asked for.
Image Image::namedAt(const QString& name, const QList<double>& scales)
{
    const std::shared_ptr<NamedImage> named = namedImage(name);
    QMutexLocker lock(&named->loading);
    if (!named->loaded) {
        named->image = load(name, scales);
        named->loaded = true;
    }
    return named->image;
}

void Image::preload(const QStringList& names)
{
    // Read before the work is handed over: on the pool thread scalesNeededNow() would answer with
    // both densities.
    const QList<double> scales = scalesNeededNow();
    QThreadPool::globalInstance()->start([names, scales] {
        // Parsing the drawings fills this thread's heap: grown in one step.
        platform::ThreadHeap::reserve();
        // Last to first, so a thread that meanwhile asks for the names from the front works on
        // other images instead of waiting for the same ones. Names already loaded are passed over
        // by namedAt().
        for (auto name = names.crbegin(); name != names.crend(); ++name)
            namedAt(*name, scales);
    });
}

bool Image::hasNamed(const QString& name)
{
    const QString base = basePath(name);
    return !base.isNull()
        && (builtInFileExists(name, u".svg") || builtInFileExists(name, u".png"));
}

// Lists rendered and deferred densities alike and renders none of them.
QList<double> Image::scales() const
{
    QList<double> all;
    for (const QImage& bitmap : representations_)
        all.append(bitmap.devicePixelRatio());
    if (deferred_)
        all.append(deferred_->scales());
    std::sort(all.begin(), all.end());
    return all;
}

// The match is exact, and a density the image does not have gives a null bitmap. A deferred one is
// rendered here on first request, on the calling thread.
QImage Image::bitmapAt(double scale) const
{
    for (const QImage& bitmap : representations_)
        if (bitmap.devicePixelRatio() == scale)
            return bitmap;
    return deferred_ && deferred_->scales().contains(scale) ? deferred_->at(scale) : QImage();
}

// Takes the lowest density that reaches the wanted one, or the highest there is: with 1x and 2x, a
// scale of 1.5 gives 2x, and so does 3.
QImage Image::representationForScale(double scale) const
{
    if (!deferred_) {
        for (const QImage& bitmap : representations_)
            if (bitmap.devicePixelRatio() >= scale)
                return bitmap;
        return representations_.isEmpty() ? QImage() : representations_.last();
    }
    // The choice is made among the numbers first, so only the chosen density is rendered.
    const QList<double> all = scales();
    for (double density : all)
        if (density >= scale)
            return bitmapAt(density);
    return all.isEmpty() ? QImage() : bitmapAt(all.last());
}

QList<QImage> Image::representations() const
{
    if (!deferred_)
        return representations_;
    // Asking for the whole list renders what was still deferred.
    QList<QImage> all;
    for (double density : scales())
        all.append(bitmapAt(density));
    return all;
}

// Each answer includes 1.0, which gives loadSvg() and renderNinePart() the bitmap they need at
// once.
QList<double> Image::scalesNeededNow()
{
    // Screens are the GUI thread's to read; elsewhere (and without screens) render every density.
    if (!qGuiApp || QThread::currentThread() != qGuiApp->thread())
        return {1.0, 2.0};
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return {1.0, 2.0};
    // A fractional ratio such as 1.25 counts too, because representationForScale() then picks the
    // 2x bitmap.
    for (const QScreen* screen : screens)
        if (screen->devicePixelRatio() > 1.0)
            return {1.0, 2.0};
    return {1.0};
}

// Does not scale: the image is drawn at its own size from the rectangle's top left corner, and
// what passes the edges is clipped.
void Image::drawInRect(QPainter& painter, const QRectF& rect, QPainter::CompositionMode mode,
                       double fraction) const
{
    if (isNull() || rect.isEmpty())
        return;
    const QImage bitmap = representationForScale(deviceScale(painter));
    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.setCompositionMode(mode);
    // Multiplies the opacity already set: a fraction of 0.5 under 0.5 draws at 0.25.
    painter.setOpacity(painter.opacity() * std::clamp(fraction, 0.0, 1.0));
    painter.drawImage(QRectF(rect.topLeft(), size_), bitmap);
    painter.restore();
}

void Image::drawScaled(QPainter& painter, const QRectF& rect) const
{
    if (isNull() || rect.isEmpty())
        return;
    // The larger stretch decides the density: a 20 by 20 image in a 40 by 20 rectangle on a 1x
    // device asks for 1 * max(2, 1) = 2.
    const double scale = deviceScale(painter) * std::max(rect.width() / size_.width(),
                                                         rect.height() / size_.height());
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect, representationForScale(scale));
    painter.restore();
}

Image Image::tinted(const QColor& color) const
{
    if (!color.isValid() || isNull())
        return *this;
    QList<QImage> bitmaps;
    for (const QImage& source : representations_)
        bitmaps.append(tintedBitmap(source, color));
    Image image(size_, bitmaps);
    // Deferred densities stay deferred and are tinted when asked for. The capture shares the
    // source's object, so tints in several colours render the untinted drawing once per density.
    if (deferred_)
        image.deferred_ = std::make_shared<Deferred>(
            deferred_->scales(), [source = deferred_, color](double scale) {
                return tintedBitmap(source->at(scale), color);
            });
    return image;
}

QBrush Image::patternBrush() const
{
    if (isNull())
        return QBrush();
    QBrush brush;
    // Asks for 1x whatever the device, since the brush is made without knowing the painter.
    brush.setTextureImage(representationForScale(1.0));
    return brush;
}

void Image::drawNinePart(QPainter& painter, const Image& image, const QRectF& centerRect,
                         const QRectF& frame)
{
    if (image.isNull() || frame.width() <= 0 || frame.height() <= 0)
        return;
    const double w = image.size().width();
    const double h = image.size().height();
    // centerRect counts from the image's bottom left corner, so its y is the height of the bottom
    // border. For a 20 by 20 image and a centre at (5, 4) of 9 by 10, left is 5, bottom 4, right
    // 20 - 5 - 9 = 6 and top 20 - 4 - 10 = 6.
    const double left = centerRect.x();
    const double bottom = centerRect.y();
    const double right = w - centerRect.x() - centerRect.width();
    const double top = h - centerRect.y() - centerRect.height();

    // Source columns and rows in the image's top-left coordinates: the border, the one-point
    // strip where the centre begins, the other border.
    const double srcX[3] = {0, left, left + centerRect.width()};
    const double srcW[3] = {left, 1, right};
    // In that example the rows start at 0, 15 and 16: the middle strip is the point just above the
    // bottom border.
    const double srcY[3] = {0, h - bottom - 1, h - bottom};
    const double srcH[3] = {top, 1, bottom};
    const double dstX[3] = {frame.left(), frame.left() + left, frame.right() - right};
    // The middle gets what the borders leave. In a frame narrower than both borders this is
    // negative, and the loop skips the column.
    const double dstW[3] = {left, frame.width() - left - right, right};
    const double dstY[3] = {frame.top(), frame.top() + top, frame.bottom() - bottom};
    const double dstH[3] = {top, frame.height() - top - bottom, bottom};

    const QImage bitmap = image.representationForScale(deviceScale(painter));
    const double scale = bitmap.devicePixelRatio();
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            if (srcW[column] <= 0 || srcH[row] <= 0 || dstW[column] <= 0 || dstH[row] <= 0)
                continue;
            // The source rectangle is in bitmap pixels and the target in points, so only the
            // source is multiplied by the density.
            const QRectF source(srcX[column] * scale, srcY[row] * scale, srcW[column] * scale,
                                srcH[row] * scale);
            painter.drawImage(QRectF(dstX[column], dstY[row], dstW[column], dstH[row]), bitmap,
                              source);
        }
    }
    painter.restore();
}

Image Image::renderNinePart(const Image& image, const QRectF& centerRect, const QSizeF& size)
{
    // A collapsed view asks for an empty size: render nothing rather than an empty bitmap.
    const QSizeF points(std::trunc(size.width()), std::trunc(size.height()));
    if (image.isNull() || points.width() < 1 || points.height() < 1)
        return Image();
    // Captured by value, because a deferred density is rendered after this call has returned.
    const auto render = [image, centerRect, size](double scale) {
        // Each density truncates the size at its own scale (101 pixels for 50.9 points at 2x).
        QImage bitmap = emptyBitmap(size, scale);
        QPainter painter(&bitmap);
        // The frame is the bitmap's size after cutting, so the right and bottom borders end
        // exactly at its edges.
        drawNinePart(painter, image, centerRect,
                     QRectF(QPointF(0, 0), bitmap.deviceIndependentSize()));
        painter.end();
        return bitmap;
    };
    const QList<double> now = scalesNeededNow();
    QList<QImage> bitmaps;
    QList<double> later;
    for (double scale : kScales) {
        if (now.contains(scale))
            bitmaps.append(render(scale));
        else
            later.append(scale);
    }
    // The image reports whole points, although a bitmap may be slightly larger: 50.9 points are
    // reported as 50, while the 2x bitmap covers 50.5.
    Image rendered(points, bitmaps);
    if (!later.isEmpty())
        rendered.deferred_ = std::make_shared<Deferred>(later, render);
    return rendered;
}

// Compares identity, not pixels: cache keys agree for bitmaps that share their data, so two
// separate renderings of one drawing count as different. Nothing is rendered for the comparison.
bool isSameImage(const Image& a, const Image& b)
{
    if (a.size() != b.size() || a.representations_.size() != b.representations_.size()
        || a.deferred_ != b.deferred_)
        return false;
    for (qsizetype i = 0; i < a.representations_.size(); ++i)
        if (a.representations_.at(i).cacheKey() != b.representations_.at(i).cacheKey())
            return false;
    return true;
}

} // namespace platform
