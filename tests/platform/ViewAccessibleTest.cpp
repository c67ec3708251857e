// What a screen reader reads of the platform's controls, which draw themselves: a table of view
// kinds and the role, name, description, value and state each gives, and their actions.
#include "platform/Button.h"
#include "platform/CheckBox.h"
#include "platform/ImageView.h"
#include "platform/Menu.h"
#include "platform/PopUpButton.h"
#include "platform/TextField.h"
#include "platform/Window.h"

#include <QAccessible>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Qt caches the interface and owns it, so callers must not delete it. It is null for an object
// that has no accessible interface.
QAccessibleInterface* of(QObject* view)
{
    return QAccessible::queryAccessibleInterface(view);
}

} // namespace

TEST(ViewAccessible, EachKindOfControlGivesItsRoleNameAndState)
{
    platform::Window window(QSizeF(400, 400));
    // The views all get the same frame and overlap, which does no harm as nothing here is found by
    // its position.
    auto add = [&](platform::View* view) {
        view->setFrame(QRectF(0, 0, 100, 24));
        window.contentView()->addSubview(view);
        return view;
    };
    auto* save = new platform::Button;
    save->setTitle(QStringLiteral("Save"));
    // A button with a title is named by it, so its tool tip becomes the description.
    save->setToolTip(QStringLiteral("Saves the task"));
    auto* named = new platform::Button;
    named->setAccessibleName(QStringLiteral("Delete"));
    auto* iconOnly = new platform::Button;
    // Without a title or an accessible name the tool tip serves as the name, and the description
    // stays empty so that it is not read twice.
    iconOnly->setToolTip(QStringLiteral("Flag"));
    auto* disabled = new platform::Button;
    disabled->setTitle(QStringLiteral("Sync"));
    disabled->setEnabled(false);
    auto* remind = new platform::CheckBox;
    remind->setTitle(QStringLiteral("Remind me"));
    remind->setState(1);
    auto* priority = new platform::PopUpButton;
    auto menu = std::make_shared<platform::Menu>();
    menu->addItem(std::make_shared<platform::MenuItem>(QStringLiteral("Low")));
    auto high = std::make_shared<platform::MenuItem>(QStringLiteral("High"));
    menu->addItem(high);
    priority->setMenu(menu);
    // The selected item's title is what the pop-up gives as its value, here "High", while its name
    // comes from the accessible name.
    priority->selectItem(high);
    priority->setAccessibleName(QStringLiteral("Priority"));
    auto* title = new platform::TextField;
    // The placeholder names the field and the typed text is its value, so a filled field still
    // tells what it is for.
    title->setPlaceholderString(QStringLiteral("Task name"));
    title->setStringValue(QStringLiteral("Buy milk"));
    auto* password = new platform::TextField;
    password->setEchosBullets(true);
    password->setAccessibleName(QStringLiteral("Password"));
    // Six characters, so the value expected below is six bullets: the length can be read but not
    // the text.
    password->setStringValue(QStringLiteral("s3cret"));
    auto* label = new platform::TextField;
    // A field that cannot be edited reads as static text, with its string as the name and an empty
    // value.
    label->setEditable(false);
    label->setStringValue(QStringLiteral("Due today"));
    auto* notes = new platform::ImageView;
    notes->setToolTip(QStringLiteral("Has notes"));

    struct Case {
        platform::View* view;
        QAccessible::Role role;
        const char* name;
        const char* description;
        const char* value;
        // Tests only the flags that matter for its row; rows that use any leave the state
        // unchecked.
        std::function<bool(const QAccessible::State&)> state;
    };
    const auto any = [](const QAccessible::State&) { return true; };
    const Case cases[] = {
        {save, QAccessible::Button, "Save", "Saves the task", "",
         [](auto s) { return s.focusable && !s.disabled; }},
        {named, QAccessible::Button, "Delete", "", "", any},
        {iconOnly, QAccessible::Button, "Flag", "", "", any},
        {disabled, QAccessible::Button, "Sync", "", "", [](auto s) { return s.disabled; }},
        {remind, QAccessible::CheckBox, "Remind me", "", "",
         [](auto s) { return s.checkable && s.checked; }},
        {priority, QAccessible::ComboBox, "Priority", "", "High", [](auto s) { return s.hasPopup; }},
        {title, QAccessible::EditableText, "Task name", "", "Buy milk",
         [](auto s) { return s.editable && !s.passwordEdit; }},
        {password, QAccessible::EditableText, "Password", "", "••••••",
         [](auto s) { return s.passwordEdit; }},
        {label, QAccessible::StaticText, "Due today", "", "", [](auto s) { return s.readOnly; }},
        {notes, QAccessible::Graphic, "Has notes", "", "", any},
    };
    for (const Case& c : cases) {
        add(c.view);
        QAccessibleInterface* a = of(c.view);
        // Stops the test here, because the checks that follow dereference the interface.
        ASSERT_NE(a, nullptr) << c.name;
        EXPECT_EQ(a->role(), c.role) << c.name;
        // The expected texts are UTF-8, which the bullets of the password row need.
        EXPECT_EQ(a->text(QAccessible::Name), QString::fromUtf8(c.name));
        EXPECT_EQ(a->text(QAccessible::Description), QString::fromUtf8(c.description)) << c.name;
        EXPECT_EQ(a->text(QAccessible::Value), QString::fromUtf8(c.value)) << c.name;
        EXPECT_TRUE(c.state(a->state())) << c.name;
    }
    // Fields read their text; a secure one only as bullets.
    EXPECT_EQ(of(title)->textInterface()->text(0, -1), QStringLiteral("Buy milk"));
    // The end offset is exclusive: 4 to 8 covers the letters at 4, 5, 6 and 7, "milk". An end of
    // -1 reads to the end of the text.
    EXPECT_EQ(of(title)->textInterface()->text(4, 8), QStringLiteral("milk"));
    EXPECT_EQ(of(password)->textInterface()->text(0, -1), QStringLiteral("••••••"));
    // A button has no text to move through, so it must offer no text interface at all.
    EXPECT_EQ(of(save)->textInterface(), nullptr);

    // The keyboard: the first responder reads as focused.
    window.show();
    ASSERT_TRUE(window.makeFirstResponder(save));
    EXPECT_TRUE(of(save)->state().focused);
    // Focus belongs to the first responder alone, so another button in the same window must not
    // report it.
    EXPECT_FALSE(of(named)->state().focused);
}

TEST(ViewAccessible, ActionsPressAndToggleAsAClickDoes)
{
    platform::Window window(QSizeF(200, 100));
    // Counts the actions of both controls, so it stands at 1 after the button and at 2 after the
    // check box.
    int pressed = 0;
    auto* button = new platform::Button(QRectF(0, 0, 80, 24));
    button->setTitle(QStringLiteral("Add"));
    button->setTarget(&window);
    button->setAction([&](QObject*, QObject*) { ++pressed; });
    auto* box = new platform::CheckBox(QRectF(0, 30, 80, 24));
    box->setTitle(QStringLiteral("Done"));
    box->setTarget(&window);
    box->setAction([&](QObject*, QObject*) { ++pressed; });
    window.contentView()->addSubview(button);
    window.contentView()->addSubview(box);

    // This pointer is kept and used again after the button is disabled.
    QAccessibleActionInterface* press = of(button)->actionInterface();
    ASSERT_NE(press, nullptr);
    EXPECT_EQ(press->actionNames(), QStringList {QAccessibleActionInterface::pressAction()});
    press->doAction(QAccessibleActionInterface::pressAction());
    // The count is read right after doAction(), so the action has to run before that call returns.
    EXPECT_EQ(pressed, 1);

    QAccessibleActionInterface* toggle = of(box)->actionInterface();
    // The check box offers toggle in place of press, and the exact list comparison would catch an
    // extra action.
    EXPECT_EQ(toggle->actionNames(), QStringList {QAccessibleActionInterface::toggleAction()});
    toggle->doAction(QAccessibleActionInterface::toggleAction());
    // Toggling moves the state from 0 to 1 and also sends the action, as the count of 2 below
    // confirms.
    EXPECT_EQ(box->state(), 1);
    EXPECT_TRUE(of(box)->state().checked);
    EXPECT_EQ(pressed, 2);

    // A disabled control offers nothing and does nothing.
    button->setEnabled(false);
    // The interface itself remains and only its list of names is empty; returning null here would
    // crash this line.
    EXPECT_TRUE(of(button)->actionInterface()->actionNames().isEmpty());
    // A client may hold an interface from before the control was disabled, so doAction() must
    // check the state itself and not rely on the empty list.
    press->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(pressed, 2);
}
