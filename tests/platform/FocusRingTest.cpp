// Where the keyboard is, shown and told: the window's focus ring lies over the first responder
// (never over a field, whose caret shows it) and follows it, and a screen reader hears each move.
#include "platform/Accessibility.h"
#include "platform/Button.h"
#include "platform/StandardColors.h"
#include "platform/TextField.h"
#include "platform/Window.h"

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

struct FocusEvents {
    FocusEvents()
    {
        platform::Accessibility::setEventObserverForTesting([this](QAccessibleEvent* event) {
            if (event->type() == QAccessible::Focus)
                objects.append(event->object());
        });
    }
    ~FocusEvents() { platform::Accessibility::setEventObserverForTesting({}); }
    QList<QObject*> objects;
};

} // namespace

TEST(FocusRing, FollowsTheFirstResponderAndIsAnnounced)
{
    platform::Window window(QSizeF(300, 200));
    auto* first = new platform::Button(QRectF(10, 10, 100, 30));
    auto* second = new platform::Button(QRectF(10, 60, 120, 40));
    auto* field = new platform::TextField(QRectF(10, 120, 200, 24));
    for (platform::View* view : std::initializer_list<platform::View*> {first, second, field})
        window.contentView()->addSubview(view);
    window.show();
    FocusEvents events;
    QWidget* ring = window.focusRing();

    struct Case {
        platform::View* view;
        bool ringShown;
    };
    for (const Case& c : {Case {first, true}, Case {second, true}, Case {field, false},
                          Case {first, true}, Case {nullptr, false}}) {
        events.objects.clear();
        ASSERT_TRUE(window.makeFirstResponder(c.view));
        EXPECT_EQ(ring->isVisible(), c.ringShown);
        if (c.ringShown) {
            EXPECT_EQ(ring->parentWidget(), c.view);
            EXPECT_EQ(ring->geometry(), c.view->rect());
            // Over the view's own drawing: the ring's colour at the middle of its left edge.
            const QImage shown = c.view->grab().toImage();
            EXPECT_EQ(QColor(shown.pixel(1, shown.height() / 2)),
                      platform::StandardColors::keyboardFocusIndicator());
        }
        // A field being edited is announced by Qt through its editor; every other move here.
        if (c.view != field) {
            EXPECT_EQ(events.objects,
                      QList<QObject*> {c.view ? static_cast<QObject*>(c.view) : &window});
        }
    }
    // The ring goes with a resized view, and survives the view it lay over.
    window.makeFirstResponder(second);
    second->setFrameSize(QSizeF(180, 50));
    EXPECT_EQ(ring->geometry(), QRect(0, 0, 180, 50));
    delete second;
    EXPECT_NE(window.focusRing(), nullptr);
    EXPECT_TRUE(window.makeFirstResponder(first));
    EXPECT_EQ(window.focusRing()->parentWidget(), first);
}

// The ring looks the same however tall the view under it and whatever part of it is painted:
// two rounded outlines along the view's edges, the outer one in the focus colour, the inner one
// white, the pixels of their corners blended as the outlines cross them.
TEST(FocusRing, DrawsTheSameOutlinesOverAnySizeAndAnyExposedPart)
{
    const auto outlines = [](QPainter& painter, const QSize& size) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::NoBrush);
        const QRectF all(QPointF(0, 0), QSizeF(size));
        painter.setPen(QPen(platform::StandardColors::keyboardFocusIndicator(), 2));
        painter.drawRoundedRect(all.adjusted(1, 1, -1, -1), 3, 3);
        painter.setPen(QPen(Qt::white, 1));
        painter.drawRoundedRect(all.adjusted(2.5, 2.5, -2.5, -2.5), 2, 2);
    };
    struct Case {
        QSize view;
        QRect exposed; // in the view; empty: all of it
    };
    const Case cases[] = {
        {QSize(300, 200), QRect()},
        {QSize(745, 3000), QRect()},
        {QSize(745, 3000), QRect(0, 0, 745, 494)}, // a long list's first screen
        {QSize(745, 3000), QRect(0, 2600, 745, 400)}, // its last
        {QSize(745, 3000), QRect(0, 1000, 745, 300)}, // the middle: no corner
        {QSize(745, 3000), QRect(0, 5, 745, 20)}, // through the top corners' rows
        {QSize(745, 3000), QRect(0, 2990, 200, 7)}, // through a bottom corner's rows
        {QSize(745, 3000), QRect(0, 3, 3, 10)}, // a sliver of the left side
        {QSize(120, 17), QRect()}, // just taller than both corners' rows
        {QSize(120, 16), QRect()}, // not: one outline stroked whole
        {QSize(120, 40), QRect()},
        {QSize(15, 300), QRect()}, // narrower than both corners
        {QSize(16, 300), QRect()},
        {QSize(61, 77), QRect(0, 30, 61, 47)},
    };
    platform::Window window(QSizeF(300, 200));
    window.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1x%2 %3,%4 %5x%6")
                         .arg(c.view.width())
                         .arg(c.view.height())
                         .arg(c.exposed.x())
                         .arg(c.exposed.y())
                         .arg(c.exposed.width())
                         .arg(c.exposed.height())
                         .toStdString());
        auto* view = new platform::Button(QRectF(QPointF(0, 0), QSizeF(c.view)));
        window.contentView()->addSubview(view);
        ASSERT_TRUE(window.makeFirstResponder(view));
        QWidget* ring = window.focusRing();
        ASSERT_EQ(ring->geometry(), QRect(QPoint(0, 0), c.view));
        const QRect exposed = c.exposed.isEmpty() ? QRect(QPoint(0, 0), c.view) : c.exposed;
        const QColor ground(90, 140, 60);
        QImage shown(exposed.size(), QImage::Format_ARGB32_Premultiplied);
        shown.fill(ground);
        ring->render(&shown, QPoint(), QRegion(exposed), QWidget::RenderFlags());
        QImage expected(exposed.size(), QImage::Format_ARGB32_Premultiplied);
        expected.fill(ground);
        {
            QPainter painter(&expected);
            painter.translate(-exposed.topLeft());
            outlines(painter, c.view);
        }
        int differing = 0;
        for (int y = 0; y < expected.height(); ++y)
            for (int x = 0; x < expected.width(); ++x)
                if (shown.pixel(x, y) != expected.pixel(x, y) && differing++ < 3)
                    ADD_FAILURE() << "at " << x + exposed.x() << "," << y + exposed.y() << ": "
                                  << std::hex << shown.pixel(x, y) << " for "
                                  << expected.pixel(x, y);
        EXPECT_EQ(differing, 0);
        window.makeFirstResponder(nullptr);
        delete view;
    }
}
