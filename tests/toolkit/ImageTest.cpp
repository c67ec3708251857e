// Images of the interface: nine-slice drawing and its cache, tinting, unscaled drawing, and the
// drawn icon set behind every identifier the vocabularies register.
#include "NineSlice.h"

#include "model/BVIndicatorManager.h"
#include "model/BVPriorityManager.h"
#include "model/BVProject.h"
#include "model/BVTaskVocabulary.h"
#include "toolkit/BVMacBrivantaColorManager.h"
#include "toolkit/BVMacImage.h"
#include "toolkit/BVMacImageManager.h"
#include "toolkit/BVMacScalableImage.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace nineslice;

namespace {

// Draws the fixture in nine slices into `frame` of a white canvas and answers the canvas.
QImage drawn(const QSize& canvasSize, const QRectF& frame, double scale = 1)
{
    QImage out = canvas(canvasSize, scale);
    QPainter p(&out);
    // The frame is given in points; the density is a property of the canvas, so callers use the
    // same numbers at 1x and 2x.
    BVMacImage::drawScale9Image(p, image(), centerRect(), frame);
    return out;
}

// The colour at a point given in points.
QColor at(const QImage& image, double x, double y)
{
    // Truncation picks the pixel that contains the point. The end of the left border at x 18, less
    // half a point, becomes pixel 17 at 1x and 35 at 2x, the last one of the corner at either
    // density.
    const double scale = image.devicePixelRatio();
    return image.pixelColor(int(x * scale), int(y * scale));
}

} // namespace

TEST(NineSlice, CornersKeepTheirSizeAndEdgesStretch)
{
    // The smallest size, 24 × 20, still leaves a centre of 10 × 11 between the borders of 8 + 6
    // and 5 + 4; the other two stretch it mainly in width and in height.
    for (double scale : {1.0, 2.0}) {
        for (QSize size : {QSize(24, 20), QSize(100, 60), QSize(37, 91)}) {
            SCOPED_TRACE(QStringLiteral("%1x%2 @%3x").arg(size.width()).arg(size.height())
                             .arg(scale).toStdString());
            const QRectF frame(10, 10, size.width(), size.height());
            // The canvas is 20 points larger than the frame, which starts at 10, so a white margin
            // of 10 points on each side shows paint that spills over.
            const QImage out = drawn(size + QSize(20, 20), frame, scale);
            const double l = frame.left(), t = frame.top(), r = frame.right(), b = frame.bottom();
            // The innermost pixel of each corner has the corner's colour; one step further in
            // shows the edge or centre.
            EXPECT_EQ(at(out, l, t), regionColor(0, 0));
            // regionColor takes the row first and the column second, so (0, 2) is the top-right
            // corner and (2, 0) the bottom-left one.
            EXPECT_EQ(at(out, l + Left - 0.5, t + Top - 0.5), regionColor(0, 0));
            EXPECT_EQ(at(out, l + Left + 0.5, t + Top + 0.5), regionColor(1, 1));
            EXPECT_EQ(at(out, r - Right + 0.5, t + Top - 0.5), regionColor(0, 2));
            EXPECT_EQ(at(out, r - Right - 0.5, t + Top - 0.5), regionColor(0, 1));
            EXPECT_EQ(at(out, l + Left - 0.5, b - Bottom + 0.5), regionColor(2, 0));
            EXPECT_EQ(at(out, l + Left - 0.5, b - Bottom - 0.5), regionColor(1, 0));
            EXPECT_EQ(at(out, r - 0.5, b - 0.5), regionColor(2, 2));
            EXPECT_EQ(at(out, r - Right + 0.5, b - Bottom + 0.5), regionColor(2, 2));
            EXPECT_EQ(at(out, (l + r) / 2, (t + b) / 2), regionColor(1, 1));
            // Nothing outside the frame.
            EXPECT_EQ(at(out, l - 0.5, t), QColor(Qt::white));
            EXPECT_EQ(at(out, r + 0.5, b - 1), QColor(Qt::white));
        }
    }
}

TEST(NineSlice, FrameSmallerThanTheBordersKeepsCornersAndNoCentre)
{
    // 10 × 6 points: the left and right borders (8 + 6) and the top and bottom ones (5 + 4)
    // overlap; every corner is drawn at its own size from its own corner of the frame.
    const QImage out = drawn(QSize(30, 30), QRectF(10, 10, 10, 6));
    // Columns 14 to 17 belong to both a left and a right corner, and rows 12 to 14 to both a top
    // and a bottom one. The expected colours put right over left and bottom over top, so the order
    // in which the corners are drawn matters.
    EXPECT_EQ(at(out, 10, 10), regionColor(0, 0));
    EXPECT_EQ(at(out, 14, 10), regionColor(0, 2)); // top-right is 6 wide: from x 14
    EXPECT_EQ(at(out, 19, 15), regionColor(2, 2));
    EXPECT_EQ(at(out, 10, 15), regionColor(2, 0));
    EXPECT_EQ(at(out, 10, 12), regionColor(2, 0)); // bottom-left is 4 high: from y 12
    // The centre would be 10 - 14 = -4 wide and 6 - 9 = -3 high. It has to be left out, not drawn
    // mirrored or clamped, so no pixel of the frame may show its colour.
    for (int y = 10; y < 16; ++y)
        for (int x = 10; x < 20; ++x)
            EXPECT_NE(at(out, x, y), regionColor(1, 1)) << x << "," << y;
    EXPECT_EQ(at(out, 20, 10), QColor(Qt::white));
}

TEST(NineSlice, RenderingAtASizeHasBothDensities)
{
    const platform::Image rendered = BVMacImage::createScaledImageFromScale9Image(
        image(), centerRect(), QSizeF(50.9, 30.2));
    ASSERT_FALSE(rendered.isNull());
    // The size in points is cut down to whole numbers, 50.9 × 30.2 to 50 × 30. In the same way a
    // width of 0.9 becomes 0, which is why it counts as collapsed below.
    EXPECT_EQ(rendered.size(), QSizeF(50, 30));
    ASSERT_EQ(rendered.representations().size(), 2);
    EXPECT_EQ(rendered.representations()[0].size(), QSize(50, 30));
    // The second bitmap is computed from the uncut size, 101.8 × 60.4, and only then cut down, so
    // it is 101 wide and not twice 50.
    EXPECT_EQ(rendered.representations()[1].size(), QSize(101, 60));
    EXPECT_EQ(rendered.representations()[1].devicePixelRatio(), 2.0);
    // A collapsed size renders nothing at all.
    for (QSizeF empty : {QSizeF(0, 20), QSizeF(20, 0), QSizeF(-5, 10), QSizeF(0.9, 10)})
        EXPECT_TRUE(BVMacImage::createScaledImageFromScale9Image(image(), centerRect(), empty)
                        .isNull());
}

TEST(ScalableImage, CacheKeysAndSharedEntries)
{
    // Width and height are rounded to the nearest point and packed into one number, width times
    // 32768 plus height: 120.4 × 44.5 becomes 120 and 45, hence 3932205. Sizes that round alike
    // share a key.
    EXPECT_EQ(BVMacScalableImage::cacheKeyForSize(QSizeF(120.4, 44.5)), 120 * 32768 + 45);
    EXPECT_EQ(BVMacScalableImage::cacheKeyForSize(QSizeF(119.5, 44.6)),
              BVMacScalableImage::cacheKeyForSize(QSizeF(120.4, 45.4)));

    BVMacImage plain(QString(), image());
    auto scalable = plain.scalableImageWithCenterRect(centerRect());
    EXPECT_TRUE(scalable->identifier().isNull());
    QImage out = canvas(QSize(200, 100));
    QPainter p(&out);
    // Both sizes round to 120 × 45, and the position is not part of the key, so the second call
    // has to reuse the first rendering although it draws 50 points further down.
    scalable->drawInRect(p, QRectF(0, 0, 120.4, 44.5), QPainter::CompositionMode_SourceOver, 1);
    scalable->drawInRect(p, QRectF(0, 50, 120.2, 44.6), QPainter::CompositionMode_SourceOver, 1);
    EXPECT_EQ(scalable->renderCount(), 1);
    EXPECT_TRUE(scalable->hasCachedRenderingForSize(QSizeF(120, 45)));
    // This pixel lies in the bottom-right corner of the first drawing; the second one starts at
    // row 50 and cannot have painted it.
    EXPECT_EQ(out.pixelColor(119, 43), regionColor(2, 2));
}

TEST(ScalableImage, KeepsTenSizesAndDrawsNothingCollapsed)
{
    auto scalable = std::make_shared<BVMacScalableImage>(QString(), image(), centerRect());
    QImage out = canvas(QSize(100, 100));
    QPainter p(&out);
    const auto draw = [&](double width) {
        scalable->drawInRect(p, QRectF(0, 0, width, 40), QPainter::CompositionMode_SourceOver, 1);
    };
    // Widths 30 to 40 are eleven different keys for a cache of ten, so the last one pushes out the
    // first, width 30.
    for (int i = 0; i < 11; ++i)
        draw(30 + i);
    EXPECT_EQ(scalable->renderCount(), 11);
    EXPECT_FALSE(scalable->hasCachedRenderingForSize(QSizeF(30, 40)));
    EXPECT_TRUE(scalable->hasCachedRenderingForSize(QSizeF(40, 40)));
    // Width 30 was dropped and must be rendered again, which makes 12. Width 40 was the newest
    // entry before that, so it is still cached and adds nothing.
    draw(30);
    EXPECT_EQ(scalable->renderCount(), 12);
    draw(40);
    EXPECT_EQ(scalable->renderCount(), 12);

    QImage blank = canvas(QSize(10, 10));
    QPainter q(&blank);
    // A width of 0.4 rounds to 0 and is treated like the zero and negative widths: no rendering,
    // no cache entry and no paint.
    for (double width : {0.0, -3.0, 0.4})
        scalable->drawInRect(q, QRectF(0, 0, width, 40), QPainter::CompositionMode_SourceOver, 1);
    EXPECT_EQ(scalable->renderCount(), 12);
    EXPECT_FALSE(scalable->hasCachedRenderingForSize(QSizeF(0, 40)));
    EXPECT_EQ(blank.pixelColor(0, 0), QColor(Qt::white));
}

TEST(MacImage, TintColoursOnlyOpaquePixels)
{
    // One row covers the three cases of alpha: fully transparent, opaque, and half transparent at
    // 128.
    QImage source(4, 1, QImage::Format_ARGB32_Premultiplied);
    source.setPixelColor(0, 0, QColor(0, 0, 0, 0));
    source.setPixelColor(1, 0, QColor(10, 20, 30, 255));
    source.setPixelColor(2, 0, QColor(200, 200, 200, 128));
    source.setPixelColor(3, 0, QColor(0, 0, 0, 0));
    BVMacImage plain(QStringLiteral("Source"), platform::Image(source));
    auto tinted = plain.tintedImageWithColor(QColor(255, 0, 0));
    EXPECT_TRUE(tinted->identifier().isNull());
    const QImage out = tinted->macImage().representations().first();
    // Tinting replaces the colour and keeps the alpha. The half-transparent grey therefore becomes
    // pure red at alpha 128, and its red reads 255 because pixelColor undoes the
    // premultiplication.
    EXPECT_EQ(out.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(out.pixelColor(1, 0), QColor(255, 0, 0));
    EXPECT_EQ(out.pixelColor(2, 0).alpha(), 128);
    EXPECT_EQ(out.pixelColor(2, 0).red(), 255);
    EXPECT_EQ(out.pixelColor(2, 0).green(), 0);
    EXPECT_EQ(out.pixelColor(3, 0).alpha(), 0);

    // An invalid colour leaves the pixels as they were, but the result is still a separate image
    // without an identifier.
    auto untinted = plain.tintedImageWithColor(QColor());
    EXPECT_TRUE(untinted->identifier().isNull());
    EXPECT_EQ(untinted->macImage().representations().first(), source);
}

TEST(MacImage, TheRegistryTintsANamedImageWithANamedColour)
{
    // The tint is looked up by name in the shared colour manager, so one has to be installed
    // first. It is taken out again at the end so that later tests do not inherit it.
    BVColorManager::setInstance(std::make_shared<BVMacBrivantaColorManager>());
    BVMacImageManager images;
    auto tinted = std::dynamic_pointer_cast<BVMacImage>(
        images.tintedImageWithName(QStringLiteral("status-completed"),
                                   QStringLiteral("TintDefault")));
    ASSERT_NE(tinted, nullptr);
    EXPECT_TRUE(tinted->identifier().isNull()) << "a copy, not a registered image";
    const QImage out = tinted->macImage().representations().first();
    int opaque = 0;
    // Only fully opaque pixels are compared, since premultiplied pixels on soft edges can be off
    // by rounding. The counter makes sure that the loop did compare something.
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x)
            if (out.pixelColor(x, y).alpha() == 255) {
                ++opaque;
                EXPECT_EQ(out.pixelColor(x, y), QColor(0, 102, 204));
            }
    EXPECT_GT(opaque, 0);
    // The two lookups fail differently: an unknown image gives null, while an unknown colour gives
    // the picture with its own pixels unchanged.
    EXPECT_EQ(images.tintedImageWithName(QStringLiteral("no-such-image"),
                                         QStringLiteral("TintDefault")),
              nullptr);
    auto untinted = std::dynamic_pointer_cast<BVMacImage>(images.tintedImageWithName(
        QStringLiteral("status-completed"), QStringLiteral("NoSuchColour")));
    ASSERT_NE(untinted, nullptr);
    EXPECT_EQ(untinted->macImage().representations().first(),
              BVMacImage::imageNamed(QStringLiteral("status-completed"))
                  ->macImage()
                  .representations()
                  .first());
    BVColorManager::setInstance(nullptr);
}

TEST(MacImage, PlainImageIsNotScaledIntoALargerRectangle)
{
    BVMacImage plain(QString(), image());
    QImage out = canvas(QSize(100, 100));
    QPainter p(&out);
    plain.drawInRect(p, QRectF(10, 10, 80, 80), QPainter::CompositionMode_SourceOver, 1.0);
    EXPECT_EQ(out.pixelColor(10, 10), regionColor(0, 0));
    // The image keeps its W × H size at the top-left of the 80 × 80 rectangle: its last pixel is
    // the bottom-right corner colour, and the next one diagonally is canvas again.
    EXPECT_EQ(out.pixelColor(10 + W - 1, 10 + H - 1), regionColor(2, 2));
    EXPECT_EQ(out.pixelColor(10 + W, 10 + H), QColor(Qt::white));
    EXPECT_EQ(out.pixelColor(80, 80), QColor(Qt::white));
    // Half opacity over white.
    QImage faded = canvas(QSize(30, 30));
    QPainter f(&faded);
    plain.drawInRect(f, QRectF(0, 0, 30, 30), QPainter::CompositionMode_SourceOver, 0.5);
    // At opacity 0.5 the white canvas contributes half of its 255 to green and the corner colour
    // next to nothing, so about 128 remains; the tolerance covers rounding.
    EXPECT_NEAR(faded.pixelColor(0, 0).green(), 128, 2);
}

namespace {

// The real registry, recording what the vocabularies ask it to load.
class RecordingMacImageManager : public BVMacImageManager {
public:
    void loadImageWithName(const QString& name, const QString& identifier) override
    {
        // The request is noted before it is passed on, so a name is on record even when the base
        // class finds no drawing for it.
        loads.append({name, identifier});
        BVMacImageManager::loadImageWithName(name, identifier);
    }
    QList<std::pair<QString, QString>> loads;
};

} // namespace

TEST(IconSet, EveryVocabularyIdentifierHasADrawing)
{
    auto images = std::make_shared<RecordingMacImageManager>();
    // The recorder must be the shared instance before the vocabulary maps are asked for, because
    // building them is what triggers the loads. Their return values are not needed here.
    BVImageManager::setInstance(images);
    BVIndicatorManager::iconMap();
    BVPriorityManager::iconMap();
    BVProject::statusIconMap();
    BVTaskVocabulary::statusIconMap();
    // Without a lower bound the loop below would also pass when nothing had been loaded.
    ASSERT_GT(images->loads.size(), 150);

    // Missing names are collected and reported together, so one run lists all the gaps instead of
    // stopping at the first.
    QStringList missing;
    for (const auto& [name, identifier] : images->loads) {
        auto image = std::dynamic_pointer_cast<BVMacImage>(images->imageWithIdentifier(identifier));
        if (!image || image->macImage().isNull())
            missing.append(name);
        else
            EXPECT_EQ(image->identifier(), identifier);
    }
    // These two are looked up by file name and not through an identifier, so the recorded loads
    // are not relied on to cover them.
    for (const char* name : {"table-dragging-row", "table-dragging-cell"})
        if (!BVMacImage::imageNamed(QLatin1String(name)))
            missing.append(QLatin1String(name));
    EXPECT_TRUE(missing.isEmpty()) << "no drawing for: " << missing.join(", ").toStdString();

    // Sizes of the grid: 32 points large, 16 small.
    EXPECT_EQ(BVMacImageNamed(QStringLiteral("IndicatorWaitingFor")).size(), QSizeF(32, 32));
    EXPECT_EQ(BVMacImageNamed(QStringLiteral("IndicatorWaitingForSmall")).size(), QSizeF(16, 16));
    EXPECT_EQ(BVMacImageNamed(QStringLiteral("IndicatoHammer")).size(), QSizeF(32, 32));
    // A name without a drawing registers nothing.
    images->loadImageWithName(QStringLiteral("no-such-image"), QStringLiteral("Nothing"));
    EXPECT_FALSE(images->imageWithIdentifier(QStringLiteral("Nothing")));
    EXPECT_FALSE(BVMacImage::imageNamed(QStringLiteral("no-such-image")));
    // A name that climbs out of the image folder has to find nothing, just like an unknown one.
    EXPECT_FALSE(BVMacImage::imageNamed(QStringLiteral("../text/en")));
    BVImageManager::setInstance(nullptr);
}

TEST(IconSet, ContactSheetOnWhiteAndOnSelectionBlue)
{
    // Every drawn image at both sizes, on white and on the selection blue, for a person to judge.
    QStringList names;
    // The names come from the compiled-in resources, not from the vocabularies, so drawings no
    // identifier refers to are on the sheet too. Cutting 4 characters removes ".svg".
    for (const QString& file : QDir(QStringLiteral(":/brivanta/images")).entryList({"*.svg"}))
        names.append(file.chopped(4));
    ASSERT_GT(names.size(), 150);
    const int columns = 12;
    const double cell = 40;
    // Rounds up so that a partly filled last row gets its space: 151 names give (151 + 11) / 12 =
    // 13 rows.
    const int rows = int((names.size() + columns - 1) / columns);
    const QSizeF half(columns * cell, rows * cell);
    // Two halves side by side at double density make four times the width of one half but only
    // twice its height: 480 points become 1920 pixels.
    QImage sheet(int(half.width() * 4), int(half.height() * 2), QImage::Format_ARGB32_Premultiplied);
    // The ratio is set before the painter starts, so everything below is measured in points.
    sheet.setDevicePixelRatio(2);
    QPainter p(&sheet);
    p.fillRect(QRectF(QPointF(0, 0), half), Qt::white);
    p.fillRect(QRectF(QPointF(half.width(), 0), half), QColor(0, 100, 189));
    for (int i = 0; i < names.size(); ++i) {
        const platform::Image image = platform::Image::named(names[i]);
        ASSERT_FALSE(image.isNull()) << names[i].toStdString();
        for (double left : {0.0, half.width()}) {
            // Index 14 falls in column 2 of row 1, so its cell starts at (80, 40). The row relies
            // on integer division.
            const QPointF corner(left + (i % columns) * cell, (i / columns) * cell);
            const QSizeF size = image.size();
            // Each image is drawn at its own size in the middle of its cell: 32 points leave a
            // margin of 4, 16 points one of 12.
            image.drawInRect(p, QRectF(corner + QPointF((cell - size.width()) / 2,
                                                        (cell - size.height()) / 2), size));
        }
    }
    // The painter has to let go of the image before it is saved.
    p.end();
    const QString path = QStringLiteral(BRIVANTA_TEST_OUTPUT_DIR "/icon-contact-sheet.png");
    EXPECT_TRUE(sheet.save(path));
}
