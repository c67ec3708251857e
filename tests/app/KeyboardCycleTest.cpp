// Tab and Shift+Tab between the main window and the info panel: from the task list into the
// panel's first field, from its last field back round to the sidebar, and the other way; each
// window keeps its own cycle while the panel is hidden.
#include "app/BVKeyboardCycle.h"

#include "platform/Button.h"
#include "platform/TextField.h"
#include "platform/Window.h"

#include <QApplication>
#include <QKeyEvent>

#include <gtest/gtest.h>

namespace {

void chain(std::initializer_list<platform::View*> views)
{
    const std::vector<platform::View*> list(views);
    for (size_t i = 0; i < list.size(); ++i)
        list[i]->setNextKeyView(list[(i + 1) % list.size()]);
}

// A view that takes the keyboard, as a task list does.
class KeyView : public platform::View {
public:
    using platform::View::View;
    bool acceptsFirstResponder() const override { return true; }
};

} // namespace

TEST(KeyboardCycle, TabGoesFromTheListIntoThePanelAndFromItsLastFieldToTheSidebar)
{
    platform::Window main(QSizeF(400, 300));
    auto* sidebar = new platform::Button(QRectF(0, 0, 100, 30));
    auto* list = new KeyView(QRectF(120, 0, 200, 100));
    main.contentView()->addSubview(sidebar);
    main.contentView()->addSubview(list);
    chain({sidebar, list});
    // A row being edited in the list: Tab steps between its own fields.
    auto* title = new platform::TextField(QRectF(0, 0, 100, 24));
    auto* due = new platform::TextField(QRectF(100, 0, 100, 24));
    list->addSubview(title);
    list->addSubview(due);
    title->setEditable(true);
    due->setEditable(true);
    title->setNextKeyView(due);

    platform::Window panel(QSizeF(300, 200));
    auto* name = new platform::TextField(QRectF(10, 10, 200, 24));
    auto* flag = new platform::Button(QRectF(10, 40, 100, 30));
    auto* notes = new platform::TextField(QRectF(10, 80, 200, 24));
    for (platform::View* view : std::initializer_list<platform::View*> {name, flag, notes})
        panel.contentView()->addSubview(view);
    for (platform::TextField* field : {name, notes})
        field->setEditable(true);
    chain({name, flag, notes});
    main.show();
    panel.show();

    bool panelShown = true;
    BVKeyboardCycle cycle(
        &main, [&]() -> platform::View* { return sidebar; },
        [&]() -> platform::View* { return list; },
        [&]() -> platform::View* { return panelShown ? name : nullptr; });

    struct Case {
        const char* what;
        platform::View* from;
        bool forward;
        bool shown;
        platform::View* to;
    };
    const Case cases[] = {
        {"list into the panel", list, true, true, name},
        {"list round to the sidebar without the panel", list, true, false, sidebar},
        {"inside the panel", flag, true, true, notes},
        {"between the fields of a row being edited", title, true, true, due},
        {"out of the last field of a row being edited", due, true, true, name},
        {"last field back to the sidebar", notes, true, true, sidebar},
        {"sidebar back into the last field", sidebar, false, true, notes},
        {"first field back to the list", name, false, true, list},
        {"sidebar back round to the list without the panel", sidebar, false, false, list},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        panelShown = c.shown;
        platform::Window* start = c.from->window();
        ASSERT_TRUE(start->makeFirstResponder(c.from));
        QKeyEvent key(QEvent::KeyPress, c.forward ? Qt::Key_Tab : Qt::Key_Backtab,
                      c.forward ? Qt::NoModifier : Qt::ShiftModifier);
        QApplication::sendEvent(start, &key);
        EXPECT_EQ(c.to->window()->firstResponder(), c.to);
        // Leaving a window ends the edit of the field left behind.
        if (c.to->window() != start) {
            EXPECT_EQ(start->firstResponder(), nullptr);
        }
    }

    // A hidden first field is passed over, in both directions.
    panelShown = true;
    name->setHidden(true);
    ASSERT_TRUE(main.makeFirstResponder(list));
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(&main, &tab);
    EXPECT_EQ(panel.firstResponder(), flag);
    QKeyEvent backtab(QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier);
    QApplication::sendEvent(&panel, &backtab);
    EXPECT_EQ(main.firstResponder(), list);

    // Tab with Ctrl is not a step of the cycle.
    ASSERT_TRUE(panel.makeFirstResponder(nullptr));
    ASSERT_TRUE(main.makeFirstResponder(list));
    QKeyEvent ctrlTab(QEvent::KeyPress, Qt::Key_Tab, Qt::ControlModifier);
    QApplication::sendEvent(&main, &ctrlTab);
    EXPECT_EQ(panel.firstResponder(), nullptr);
}
