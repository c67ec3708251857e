#include "platform/ScrollView.h"

#include <QApplication>
#include <QBackingStore>
#include <QDir>
#include <QImage>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWindow>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

using platform::View;

TEST(ScrollView, ScrollsItsDocumentWithinBounds)
{
    platform::ScrollView scroll(QRectF(0, 0, 200, 100));
    scroll.setHasVerticalScroller(true);
    scroll.setAutohidesScrollers(true);
    auto* document = new View(QRectF(0, 0, 200, 80));
    scroll.setDocumentView(document);
    const auto bars = scroll.findChildren<QScrollBar*>();
    ASSERT_EQ(bars.size(), 2);
    QScrollBar* vertical = bars.at(0)->orientation() == Qt::Vertical ? bars.at(0) : bars.at(1);
    // A short document: no bar, the clip view fills the scroll view.
    EXPECT_TRUE(vertical->isHidden());
    EXPECT_EQ(scroll.contentView()->frame(), QRectF(0, 0, 200, 100));

    // A long one: the bar takes its width from the clip view.
    document->setFrameSize(QSizeF(200, 500));
    EXPECT_FALSE(vertical->isHidden());
    const double bar = scroll.scrollerWidth();
    EXPECT_EQ(scroll.contentView()->frame(), QRectF(0, 0, 200 - bar, 100));
    EXPECT_EQ(vertical->maximum(), 400);

    scroll.scrollToPoint(QPointF(0, 1000));
    EXPECT_EQ(scroll.documentVisibleRect(), QRectF(0, 400, 200 - bar, 100));
    EXPECT_EQ(vertical->value(), 400);
    vertical->setValue(150);
    EXPECT_EQ(scroll.contentView()->boundsOrigin(), QPointF(0, 150));
    EXPECT_EQ(document->convertPointToView(QPointF(0, 150), &scroll), QPointF(0, 0));

    // The wheel scrolls up (positive delta) and stops at the top.
    QWheelEvent wheel(QPointF(10, 10), scroll.mapToGlobal(QPointF(10, 10)), QPoint(),
                      QPoint(0, 120 * 10), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(document, &wheel);
    EXPECT_EQ(scroll.contentView()->boundsOrigin(), QPointF(0, 0));

    // Shrinking the document pulls the scroll position back inside it.
    scroll.scrollToPoint(QPointF(0, 400));
    document->setFrameSize(QSizeF(200, 150));
    EXPECT_EQ(scroll.contentView()->boundsOrigin(), QPointF(0, 50));
}

namespace {

int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task"))
                   .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                   .size());
}

// The widget as painted on its screen: shown as a window of its own, painted through the
// window's backing store, read back from it (the offscreen platform's store is an image).
QImage painted(QWidget& widget)
{
    widget.show();
    for (int i = 0; i < 100 && !(widget.windowHandle() && widget.windowHandle()->isExposed()); ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    widget.repaint();
    const auto* image = dynamic_cast<const QImage*>(widget.backingStore()->paintDevice());
    return image ? image->copy(QRect(QPoint(0, 0), widget.size())) : QImage();
}

} // namespace

// The style fills a vertical bar with one gradient, which Qt's raster engine would share out to
// threads it starts once the fill is 96 lines tall; the bar paints in bands instead, pixel for
// pixel as a plain bar does.
TEST(ScrollView, AVerticalBarPaintsAsAPlainOneWithoutStartingThreads)
{
    struct Case {
        int height;
        int scrolledTo;
    };
    const Case cases[] = {{60, 0}, {96, 0}, {97, 40}, {300, 0}, {300, 500}, {700, 1000}};
    std::vector<QImage> ours;
    std::vector<std::unique_ptr<QWidget>> plain;
    const int threads = threadCount();
    for (const Case& c : cases) {
        platform::ScrollView scroll(QRectF(0, 0, 200, c.height));
        scroll.setHasVerticalScroller(true);
        scroll.setDocumentView(new View(QRectF(0, 0, 200, 1000 + c.height)));
        scroll.scrollToPoint(QPointF(0, c.scrolledTo));
        QScrollBar* bar = nullptr;
        for (QScrollBar* candidate : scroll.findChildren<QScrollBar*>())
            if (candidate->orientation() == Qt::Vertical)
                bar = candidate;
        ASSERT_NE(bar, nullptr);
        ours.push_back(painted(scroll).copy(bar->geometry()));
        // The same bar, plain, in the same place of a window of the same size.
        auto window = std::make_unique<QWidget>();
        window->resize(scroll.size());
        auto* same = new QScrollBar(Qt::Vertical, window.get());
        same->setRange(bar->minimum(), bar->maximum());
        same->setPageStep(bar->pageStep());
        same->setValue(bar->value());
        same->setGeometry(bar->geometry());
        plain.push_back(std::move(window));
    }
    EXPECT_EQ(threadCount(), threads);
    for (size_t i = 0; i < plain.size(); ++i) {
        SCOPED_TRACE(testing::Message() << cases[i].height << " tall at " << cases[i].scrolledTo);
        EXPECT_FALSE(ours[i].isNull());
        QScrollBar* bar = plain[i]->findChild<QScrollBar*>();
        const QImage theirs = painted(*plain[i]).copy(bar->geometry());
        EXPECT_EQ(ours[i], theirs);
    }
}

TEST(ScrollView, ScrollsARectIntoViewByAsLittleAsNeeded)
{
    platform::ScrollView scroll(QRectF(0, 0, 200, 100));
    auto* document = new View(QRectF(0, 0, 200, 1000));
    scroll.setDocumentView(document);
    auto* row = new View(QRectF(0, 300, 200, 40));
    document->addSubview(row);
    EXPECT_EQ(row->enclosingScrollView(), &scroll);
    EXPECT_EQ(row->visibleRect(), QRectF());

    struct Case {
        QRectF rect; // in the row
        double scrollBefore;
        double scrollAfter;
    } cases[] = {
        {QRectF(0, 0, 200, 40), 0, 240}, // below: its bottom at the bottom
        {QRectF(0, 0, 200, 40), 500, 300}, // above: its top at the top
        {QRectF(0, 0, 200, 40), 280, 280}, // shown already
        {QRectF(0, -50, 200, 200), 0, 250}, // taller than the view: its top wins
    };
    for (const Case& c : cases) {
        scroll.scrollToPoint(QPointF(0, c.scrollBefore));
        EXPECT_EQ(row->scrollRectToVisible(c.rect), c.scrollAfter != c.scrollBefore);
        EXPECT_EQ(scroll.contentView()->boundsOrigin().y(), c.scrollAfter);
    }
    scroll.scrollToPoint(QPointF(0, 310));
    EXPECT_EQ(row->visibleRect(), QRectF(0, 10, 200, 30));

    // Scroll bars take room beside the clip view.
    const double bar = scroll.scrollerWidth();
    EXPECT_EQ(scroll.contentSizeForFrameSize(QSizeF(200, 100), true, true),
              QSizeF(200 - bar, 100 - bar));
    EXPECT_EQ(scroll.contentSizeForFrameSize(QSizeF(200, 100), false, false), QSizeF(200, 100));
}

TEST(View, HearsOfMovesBetweenSuperviews)
{
    struct Recorder : View {
        void viewWillMoveToSuperview(View* next) override
        {
            log.append(next ? QStringLiteral("will move") : QStringLiteral("will leave"));
        }
        void viewDidMoveToSuperview() override
        {
            log.append(superview() ? QStringLiteral("moved") : QStringLiteral("left"));
        }
        QStringList log;
    };
    View a, b;
    auto* view = new Recorder();
    a.addSubview(view);
    a.addSubview(view); // reordering among the same superview's subviews is no move
    b.addSubview(view);
    view->removeFromSuperview();
    EXPECT_EQ(view->log,
              (QStringList {"will move", "moved", "will move", "moved", "will leave", "left"}));
    delete view;
}
