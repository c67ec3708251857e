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
