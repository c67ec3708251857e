// Platform images loaded from the drawings, pattern brushes, frame animations and cursor
// rectangles.
#include "EventLoop.h"

#include "platform/CursorRect.h"
#include "platform/FrameAnimation.h"
#include "platform/Image.h"
#include "platform/ImageIdentity.h"
#include "platform/View.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMouseEvent>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <thread>

TEST(Image, NamedDrawingsAreSharpAtBothDensities)
{
    const platform::Image image = platform::Image::named(QStringLiteral("star"));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSizeF(32, 32));
    ASSERT_EQ(image.representations().size(), 2);
    EXPECT_EQ(image.representationForScale(1).size(), QSize(32, 32));
    EXPECT_EQ(image.representationForScale(1.5).size(), QSize(64, 64));
    EXPECT_EQ(image.representationForScale(3).size(), QSize(64, 64));
    // The badge's middle is opaque, its corner transparent.
    EXPECT_EQ(image.representationForScale(2).pixelColor(32, 50).alpha(), 255);
    EXPECT_EQ(image.representationForScale(2).pixelColor(0, 0).alpha(), 0);
    // Loaded once: the same bitmaps come back.
    EXPECT_EQ(platform::Image::named(QStringLiteral("star")).representations().first().cacheKey(),
              image.representations().first().cacheKey());
    for (const char* name : {"", "nothing", "../images/star", "images.txt"})
        EXPECT_TRUE(platform::Image::named(QLatin1String(name)).isNull()) << name;
}

TEST(Image, HasNamedKnowsTheBuiltInDrawingsAndNothingElse)
{
    const struct {
        const char* name;
        bool has;
    } cases[] = {
        {"star", true},        {"agenda-s", true},  {"arrow-left", true},      {"nothing", false},
        {"", false},           {"star.svg", false}, {"../images/star", false}, {"images", false},
        {"../text/en", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::Image::hasNamed(QLatin1String(c.name)), c.has) << c.name;
    // Every drawing built into the program is known by its name, and can be drawn.
    int drawings = 0;
    for (QDirIterator it(QStringLiteral(":/brivanta/images"), QDir::Files); it.hasNext();) {
        const QFileInfo file(it.next());
        if (file.suffix() != QLatin1String("svg") && file.suffix() != QLatin1String("png"))
            continue;
        ++drawings;
        EXPECT_TRUE(platform::Image::hasNamed(file.completeBaseName()))
            << qPrintable(file.fileName());
        EXPECT_FALSE(platform::Image::named(file.completeBaseName()).isNull())
            << qPrintable(file.fileName());
    }
    EXPECT_GT(drawings, 100);
}

// Images rendered ahead on a pool thread while other threads ask for them: whoever asks first
// renders an image, once; every asker gets that same image, with the screens' densities rendered
// (here 1x) and a dense bitmap still to be had.
TEST(Image, PreloadedImagesAreRenderedOnceWhoeverAsksFirst)
{
    struct Case {
        const char* name;
        QStringList images;
        bool reverse; // the main thread asks from the list's end, where the pool thread begins
        bool secondThread; // another thread asks for every image at the same time
    };
    const Case cases[] = {
        {"asked in the list's order", {"car", "cloud", "bug", "brush", "cooking", "game"}, false,
         false},
        {"asked from the list's end", {"home", "ideas", "money", "music", "office", "photo"},
         true, false},
        {"asked by two threads", {"plane", "phone", "megaphone", "problems", "gear", "email"},
         false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::Image::preload(c.images);
        QList<platform::Image> other;
        std::thread second;
        if (c.secondThread)
            second = std::thread([&] {
                for (const QString& name : c.images)
                    other.append(platform::Image::named(name));
            });
        QList<platform::Image> mine;
        for (int i = 0; i < c.images.size(); ++i)
            mine.append(platform::Image::named(c.images.at(c.reverse ? c.images.size() - 1 - i : i)));
        if (second.joinable())
            second.join();
        QThreadPool::globalInstance()->waitForDone();
        for (int i = 0; i < c.images.size(); ++i) {
            const QString& name = c.images.at(c.reverse ? c.images.size() - 1 - i : i);
            SCOPED_TRACE(name.toStdString());
            const platform::Image image = platform::Image::named(name);
            ASSERT_FALSE(image.isNull());
            EXPECT_TRUE(platform::isSameImage(image, mine.at(i)));
            if (c.secondThread) {
                EXPECT_TRUE(platform::isSameImage(image, other.at(c.images.indexOf(name))));
            }
            EXPECT_EQ(image.representationForScale(1).devicePixelRatio(), 1.0);
            EXPECT_EQ(image.representationForScale(2).size(),
                      image.representationForScale(1).size() * 2);
        }
    }
}

// The offscreen screen is 1x, so 2x bitmaps are rendered when first asked for: they must come out
// as sharp and as tinted as bitmaps rendered ahead, once for every copy of the image.
TEST(Image, ADensityLeftForLaterIsRenderedOnceWhenFirstAskedFor)
{
    ASSERT_EQ(platform::Image::scalesNeededNow(), QList<double> {1.0});
    const platform::Image image = platform::Image::named(QStringLiteral("star"));
    const platform::Image copy = image; // made before the 2x bitmap exists
    ASSERT_TRUE(platform::isSameImage(image, copy));
    const QImage dense = image.representationForScale(2);
    EXPECT_EQ(dense.size(), QSize(64, 64));
    EXPECT_EQ(dense.devicePixelRatio(), 2.0);
    EXPECT_EQ(dense.pixelColor(32, 50).alpha(), 255);
    EXPECT_EQ(dense.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(copy.representationForScale(1.5).cacheKey(), dense.cacheKey());
    EXPECT_EQ(image.representations().last().cacheKey(), dense.cacheKey());
    EXPECT_TRUE(platform::isSameImage(image, copy));

    // Tinted before its source's 2x bitmap exists, a tinted image's 2x bitmap is tinted too.
    const platform::Image unrendered = platform::Image::named(QStringLiteral("star-s"));
    ASSERT_FALSE(unrendered.isNull());
    const platform::Image red = unrendered.tinted(QColor(255, 0, 0));
    ASSERT_EQ(red.representations().size(), 2);
    for (const QImage& bitmap : red.representations()) {
        bool opaqueSeen = false;
        for (int y = 0; y < bitmap.height(); ++y)
            for (int x = 0; x < bitmap.width(); ++x)
                if (bitmap.pixelColor(x, y).alpha() == 255) {
                    opaqueSeen = true;
                    ASSERT_EQ(bitmap.pixelColor(x, y), QColor(255, 0, 0))
                        << bitmap.devicePixelRatio() << " " << x << "," << y;
                }
        EXPECT_TRUE(opaqueSeen) << bitmap.devicePixelRatio();
    }
    EXPECT_FALSE(platform::isSameImage(red, unrendered));
}

TEST(Image, PatternBrushTilesTheImage)
{
    QImage tile(2, 2, QImage::Format_ARGB32_Premultiplied);
    tile.fill(Qt::white);
    tile.setPixelColor(0, 0, Qt::black);
    QImage out(6, 6, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&out);
    p.fillRect(out.rect(), platform::Image(tile).patternBrush());
    p.end();
    EXPECT_EQ(out.pixelColor(4, 4), QColor(Qt::black));
    EXPECT_EQ(out.pixelColor(5, 4), QColor(Qt::white));
    EXPECT_EQ(platform::Image().patternBrush().style(), Qt::NoBrush);
}

TEST(FrameAnimation, PacesFramesAndEndsAfterItsPasses)
{
    platform::FrameAnimation animation;
    animation.start(0, 1, 0);
    EXPECT_FALSE(animation.isRunning());
    animation.start(15, 0.5, 0);
    EXPECT_EQ(animation.interval(), 33);
    animation.start(10, 0, 0); // no duration: 30 frames a second
    EXPECT_EQ(animation.interval(), 33);

    QList<qint64> shown;
    int finished = 0;
    QObject::connect(&animation, &platform::FrameAnimation::frameChanged,
                     [&](qint64 frame) { shown.append(frame); });
    QObject::connect(&animation, &platform::FrameAnimation::finished, [&] { ++finished; });
    animation.start(3, 0.006, 2);
    EXPECT_TRUE(runEventLoopUntil([&] { return finished == 1; }));
    EXPECT_FALSE(animation.isRunning());
    EXPECT_EQ(shown, (QList<qint64>{0, 1, 2, 0, 1, 2}));
}

TEST(CursorRect, ShowsTheCursorOnlyOverItsRectangle)
{
    platform::View view(QRectF(0, 0, 100, 50));
    auto* cursor = new platform::CursorRect(&view);
    cursor->setRect(QRectF(10, 10, 20, 20), Qt::PointingHandCursor);
    const auto moveTo = [&](QPointF point) {
        QMouseEvent move(QEvent::MouseMove, point, point, Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&view, &move);
        return view.cursor().shape();
    };
    EXPECT_EQ(moveTo(QPointF(15, 15)), Qt::PointingHandCursor);
    EXPECT_EQ(moveTo(QPointF(50, 15)), Qt::ArrowCursor);
    // In bounds coordinates: a shifted origin moves the area with the contents.
    view.setBoundsOrigin(QPointF(0, 100));
    EXPECT_EQ(moveTo(QPointF(15, 15)), Qt::ArrowCursor);
    EXPECT_EQ(moveTo(QPointF(15, -85)), Qt::PointingHandCursor);
    cursor->clear();
    EXPECT_EQ(view.cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(moveTo(QPointF(15, -85)), Qt::ArrowCursor);
}
