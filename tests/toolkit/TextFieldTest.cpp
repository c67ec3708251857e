// The interface's editable text field: a change is reported once, when an edit ends with a text
// other than the last one reported; Return makes a line break when allowed; the owner hears of
// the focus the field takes, from a click at once and from the keyboard a moment later; the
// secure field reports alike and never logs its text; drags over the editor are logged.
#include "platform/FieldEditor.h"
#include "platform/Font.h"
#include "platform/KeyMap.h"
#include "platform/Window.h"
#include "toolkit/BVMacSecureTextField.h"
#include "toolkit/BVMacTextField.h"

#include "EventLoop.h"
#include "LogCapture.h"
#include "QtPrinting.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMimeData>

#include <gtest/gtest.h>

namespace {

class Owner : public QObject, public BVMacTextFieldDelegate {
public:
    void textFieldDidBecomeFirstResponder(platform::TextField*, uint64_t flags) override
    {
        log.append(QStringLiteral("focus %1").arg(flags));
    }
    bool doCommandBySelector(platform::TextField*, const QString& command) override
    {
        log.append(command);
        return false;
    }
    void controlTextDidEndEditing(platform::TextField*) override
    {
        log.append(QStringLiteral("end"));
    }
    void reported(QObject* sender)
    {
        log.append(QStringLiteral("report ")
                   + static_cast<platform::TextField*>(sender)->stringValue());
    }
    QStringList log;
};

// The field under test (a text field or the secure field) above a plain text field.
template <class Field>
struct FormOf {
    explicit FormOf(Owner* owner)
        : window(QSizeF(300, 80))
    {
        field = new Field(QRectF(10, 10, 200, 40));
        other = new BVMacTextField(QRectF(10, 50, 200, 22));
        window.contentView()->addSubview(field);
        window.contentView()->addSubview(other);
        field->setStringValue(QStringLiteral("Call Anna"));
        field->setDelegate(owner);
        field->setTarget(owner);
        field->setAction(platform::action(&Owner::reported));
    }
    void key(int key, const QString& text = QString())
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(window.fieldEditor(false), &press);
    }
    platform::Window window;
    Field* field;
    BVMacTextField* other;
};
using Form = FormOf<BVMacTextField>;

} // namespace

TEST(MacTextField, ReportsAChangeOnlyWhenAnEditEndsWithANewText)
{
    Owner owner;
    Form form(&owner);
    auto tabThrough = [&form] {
        form.window.makeFirstResponder(form.field);
        form.window.makeFirstResponder(form.other);
    };
    // The first end always reports; the next ones only after a change.
    tabThrough();
    tabThrough();
    EXPECT_EQ(owner.log.filter(QStringLiteral("report")),
              QStringList{QStringLiteral("report Call Anna")});
    // Text set by the program is not a report of its own and leaves the last report alone.
    form.field->setStringValue(QStringLiteral("Call Ben"));
    tabThrough();
    form.window.makeFirstResponder(form.field);
    form.key(Qt::Key_End);
    form.key(Qt::Key_Exclam, QStringLiteral("!"));
    form.window.makeFirstResponder(form.other);
    EXPECT_EQ(owner.log.filter(QStringLiteral("report")),
              (QStringList{QStringLiteral("report Call Anna"), QStringLiteral("report Call Ben"),
                           QStringLiteral("report Call Ben!")}));
    EXPECT_EQ(form.field->previousStringValue(), QStringLiteral("Call Ben!"));
    // Every end still reaches the owner's platform call.
    EXPECT_EQ(owner.log.count(QStringLiteral("end")), 4);
}

TEST(MacTextField, ReturnBreaksTheLineOnlyWhereAllowed)
{
    for (bool allowed : {true, false}) {
        Owner owner;
        Form form(&owner);
        form.field->setAllowEnterForNewLine(allowed);
        form.window.makeFirstResponder(form.field);
        form.key(Qt::Key_End);
        form.key(Qt::Key_Return, QStringLiteral("\r"));
        EXPECT_EQ(owner.log.contains(QStringLiteral("insertNewline:")), !allowed);
        if (allowed) {
            EXPECT_EQ(form.field->stringValue(), QStringLiteral("Call Anna\n"));
            EXPECT_EQ(form.window.firstResponder(), form.field);
        } else {
            // Unhandled by the owner, Return ends the edit.
            EXPECT_EQ(form.field->stringValue(), QStringLiteral("Call Anna"));
            EXPECT_EQ(form.window.firstResponder(), nullptr);
        }
    }
}

TEST(MacTextField, TheOwnerHearsOfFocusFromAClickAtOnceAndFromTheKeyboardAfterTheEvent)
{
    Owner owner;
    Form form(&owner);
    form.window.makeFirstResponder(form.field);
    EXPECT_TRUE(owner.log.isEmpty());
    ASSERT_TRUE(runEventLoopUntil([&owner] { return !owner.log.isEmpty(); }));
    EXPECT_EQ(owner.log, QStringList{QStringLiteral("focus 0")});

    // A click (here with Command) cancels the keyboard notice of the focus it gives.
    owner.log.clear();
    form.window.makeFirstResponder(form.other);
    owner.log.clear();
    platform::Event click(platform::Event::Type::LeftMouseDown,
                          form.field->convertPointToView(QPointF(5, 5), nullptr),
                          platform::CommandKeyMask);
    click.setClickCount(1);
    form.field->mouseDown(click);
    EXPECT_EQ(form.window.firstResponder(), form.field);
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(owner.log, QStringList{QStringLiteral("focus %1").arg(platform::CommandKeyMask)});
}

TEST(MacSecureTextField, ReportsLikeTheTextFieldAndNeverLogsItsText)
{
    LogCapture log;
    Owner owner;
    FormOf<BVMacSecureTextField> form(&owner);
    form.field->setStringValue(QStringLiteral("hunter2"));
    // The owner hears of the focus at once, whatever gave it.
    form.window.makeFirstResponder(form.field);
    EXPECT_EQ(owner.log, QStringList{QStringLiteral("focus 0")});
    form.window.makeFirstResponder(form.other);
    form.window.makeFirstResponder(form.field);
    form.window.makeFirstResponder(form.other);
    form.window.makeFirstResponder(form.field);
    form.key(Qt::Key_End);
    form.key(Qt::Key_Exclam, QStringLiteral("!"));
    // Return goes to the owner, never into the text.
    form.key(Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_EQ(form.field->stringValue(), QStringLiteral("hunter2!"));
    EXPECT_EQ(owner.log.filter(QStringLiteral("report")),
              (QStringList{QStringLiteral("report hunter2"), QStringLiteral("report hunter2!")}));
    EXPECT_EQ(owner.log.count(QStringLiteral("insertNewline:")), 1);
    EXPECT_EQ(owner.log.count(QStringLiteral("end")), 3);

    EXPECT_EQ(log.count(QStringLiteral("[BVMacTextField textDidEndEditing:]")), 3);
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains(QStringLiteral("hunter"))) << qPrintable(line);
}

TEST(MacTextField, DragsOverTheEditorAreLogged)
{
    LogCapture log;
    Owner owner;
    Form form(&owner);
    form.window.makeFirstResponder(form.field);
    QWidget* viewport = form.window.fieldEditor(false)->viewport();
    QMimeData text;
    text.setText(QStringLiteral("milk"));
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(QPoint(9, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    EXPECT_EQ(log.lines().filter(QStringLiteral("BVMacTextFieldEditor")),
              (QStringList{QStringLiteral("[BVMacTextFieldEditor draggingEntered:]"),
                           QStringLiteral("[BVMacTextFieldEditor draggingUpdated:]")}));
}
