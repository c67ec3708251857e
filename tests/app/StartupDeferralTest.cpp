// Start-up work kept off the first picture: it runs once the window was painted (never before,
// once, in order, also when scheduled late or when the window never shows), and the overflow
// buttons of the menu bar and toolbar get a drawn icon while every other icon stays the style's;
// the images rendered ahead at start are drawings of the application.
#include "app/BVAfterFirstPaint.h"
#include "app/BVApplicationStyle.h"
#include "app/BVStartupImages.h"
#include "platform/Image.h"

#include "EventLoop.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Counts the paint events that reached `window` or one of its children.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* window) : window_(window) { qApp->installEventFilter(this); }
    ~PaintCounter() override { qApp->removeEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()
            && static_cast<QWidget*>(watched)->window() == window_)
            ++paints;
        return false;
    }

private:
    QWidget* window_;
};

int opaquePixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 0;
    return count;
}

} // namespace

TEST(AfterFirstPaint, WorkWaitsForTheWindowsFirstPaintAndRunsOnceInOrder)
{
    struct Case {
        const char* name;
        bool shown; // else the fallback runs the work
    };
    for (const Case c : {Case {"shown", true}, Case {"never shown", false}}) {
        SCOPED_TRACE(c.name);
        auto window = std::make_unique<QWidget>();
        window->resize(200, 100);
        PaintCounter counter(window.get());
        QStringList ran;
        int paintsBeforeWork = -1;
        BVAfterFirstPaint::schedule(window.get(), [&] {
            paintsBeforeWork = counter.paints;
            ran << QStringLiteral("first");
        }, c.shown ? 60000 : 200);
        BVAfterFirstPaint::schedule(window.get(), [&] { ran << QStringLiteral("second"); });
        runEventLoopFor(20);
        EXPECT_TRUE(ran.isEmpty()) << "ran before anything was painted";
        if (c.shown)
            window->show();
        ASSERT_TRUE(runEventLoopUntil([&] { return ran.size() == 2; }, 10000));
        EXPECT_EQ(ran, QStringList({QStringLiteral("first"), QStringLiteral("second")}));
        if (c.shown)
            EXPECT_GT(paintsBeforeWork, 0);
        else
            EXPECT_EQ(paintsBeforeWork, 0);

        // Later paints run nothing again; work scheduled after the first paint runs at once.
        window->show();
        ASSERT_TRUE(runEventLoopUntil([&] { return counter.paints > 0; }, 5000));
        const int painted = counter.paints;
        window->update();
        ASSERT_TRUE(runEventLoopUntil([&] { return counter.paints > painted; }, 5000));
        BVAfterFirstPaint::schedule(window.get(), [&] { ran << QStringLiteral("late"); });
        ASSERT_TRUE(runEventLoopUntil([&] { return ran.size() == 3; }, 5000));
        runEventLoopFor(20);
        EXPECT_EQ(ran.size(), 3);
    }
}

TEST(AfterFirstPaint, WhatTheFirstPaintQueuedRunsBeforeTheWork)
{
    // A watcher of the paint (the test probe's first-paint report, installed before the work was
    // scheduled, so it sees the paint after the deferral does) queues its answer for the next
    // turn: that answer comes before the deferred work, which would otherwise hold it back.
    auto window = std::make_unique<QWidget>();
    window->resize(200, 100);
    QStringList ran;
    class Reporter : public QObject {
    public:
        Reporter(QWidget* window, QStringList& ran) : window_(window), ran_(ran)
        {
            qApp->installEventFilter(this);
        }
        ~Reporter() override { qApp->removeEventFilter(this); }

    protected:
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (!reported_ && event->type() == QEvent::Paint && watched->isWidgetType()
                && static_cast<QWidget*>(watched)->window() == window_) {
                reported_ = true;
                QTimer::singleShot(0, this, [this] { ran_ << QStringLiteral("report"); });
            }
            return false;
        }

    private:
        QWidget* window_;
        QStringList& ran_;
        bool reported_ = false;
    } reporter(window.get(), ran);
    BVAfterFirstPaint::schedule(window.get(), [&] { ran << QStringLiteral("work"); }, 60000);
    window->show();
    ASSERT_TRUE(runEventLoopUntil([&] { return ran.size() == 2; }, 10000))
        << qPrintable(ran.join(QLatin1Char(' ')));
    EXPECT_EQ(ran, QStringList({QStringLiteral("report"), QStringLiteral("work")}));
}

TEST(AfterFirstPaint, AWindowClosedFirstTakesItsWorkWithIt)
{
    bool ran = false;
    QPointer<QWidget> window = new QWidget();
    BVAfterFirstPaint::schedule(window, [&] { ran = true; }, 50);
    delete window;
    runEventLoopFor(150);
    EXPECT_FALSE(ran);
}

TEST(ApplicationStyle, OverflowButtonsGetADrawnMarkAndOtherIconsComeFromTheStyle)
{
    BVApplicationStyle style;
    const QIcon horizontal = style.standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton);
    const QIcon vertical = style.standardIcon(QStyle::SP_ToolBarVerticalExtensionButton);
    for (int side : {8, 16, 32}) {
        SCOPED_TRACE(side);
        const QImage right = horizontal.pixmap(side, side).toImage();
        const QImage down = vertical.pixmap(side, side).toImage();
        EXPECT_EQ(right.width(), side);
        EXPECT_GT(opaquePixels(right), side) << "nothing drawn";
        // The mark for a vertical toolbar is the horizontal one turned a quarter.
        EXPECT_NE(right, down);
        EXPECT_EQ(opaquePixels(right), opaquePixels(down));
    }
    EXPECT_FALSE(style.standardIcon(QStyle::SP_MessageBoxWarning).isNull());
    EXPECT_FALSE(style.standardIcon(QStyle::SP_DialogOkButton).isNull());
}

// The images rendered ahead at start are the application's own, each once: a renamed or removed
// drawing left in the list would be looked for at every start and never be used.
TEST(StartupImages, EveryImageOfTheFirstPictureIsADrawingNamedOnce)
{
    const QStringList& names = BVStartupImages::firstPicture();
    EXPECT_FALSE(names.isEmpty());
    for (const QString& name : names) {
        EXPECT_TRUE(platform::Image::hasNamed(name)) << name.toStdString();
        EXPECT_EQ(names.count(name), 1) << name.toStdString();
    }
}
