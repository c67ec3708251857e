// Drawing the nine-slice backgrounds of a screen of rows: 30 rows of one size in one frame, from
// the scalable image's cache and when every size is rendered for the first time.
#include "toolkit/BVMacScalableImage.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

const int kRows = 30;
const QSizeF kRow(600, 44);

// The frame is 600 by 1320 pixels, exactly 30 rows of 44. A new QImage holds uninitialized pixels,
// so it is filled before anything is blended onto it.
QImage frameImage()
{
    QImage frame(int(kRow.width()), int(kRow.height() * kRows),
                 QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::white);
    return frame;
}

// Returns a new object on each call, so renderings kept by an earlier one are not reused.
std::shared_ptr<BVMacScalableImage> background()
{
    const platform::Image cell = platform::Image::named(QStringLiteral("table-dragging-cell"));
    return std::make_shared<BVMacScalableImage>(QString(), cell, QRectF(8, 8, 16, 16));
}

void drawRows(QImage& frame, const BVMacScalableImage& image)
{
    QPainter painter(&frame);
    for (int row = 0; row < kRows; ++row)
        image.drawInRect(painter, QRectF(QPointF(0, row * kRow.height()), kRow),
                         QPainter::CompositionMode_SourceOver, 1.0);
}

void BM_FrameFromCache(benchmark::State& state)
{
    QImage frame = frameImage();
    auto image = background();
    // Draws once before the timing, so the loop finds the size already rendered. This draw is
    // included in the renderings counter.
    drawRows(frame, *image);
    for (auto _ : state)
        drawRows(frame, *image);
    state.counters["renderings"] = double(image->renderCount());
}
BENCHMARK(BM_FrameFromCache)->Unit(benchmark::kMillisecond);

void BM_FrameFirstTime(benchmark::State& state)
{
    QImage frame = frameImage();
    for (auto _ : state) {
        // A new image in each iteration starts without renderings. Creating it is part of the
        // measured time.
        auto image = background();
        drawRows(frame, *image);
    }
}
BENCHMARK(BM_FrameFirstTime)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin while the application object is constructed, so the variable
    // has to be set first. Offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
