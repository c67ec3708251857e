// The activation mode of the interface's text fields: in a list row a single click selects the
// row (the field hands the keyboard back to it) and only a double click starts editing; until
// then the field shows no caret.
#include "gui/MouseEvents.h"

#include "platform/ClickCounter.h"
#include "platform/FieldEditor.h"
#include "platform/Window.h"
#include "toolkit/BVMacTextField.h"

#include "EventLoop.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace {

// Stands for the list row that owns the field and takes the keyboard back.
class Row : public platform::View, public BVMacTextFieldDelegate {
public:
    Row() : platform::View(QRectF(0, 0, 300, 40)) { }
    bool acceptsFirstResponder() const override { return true; }
    void textFieldDidBecomeFirstResponder(platform::TextField*, uint64_t flags) override
    {
        log << QStringLiteral("focus %1").arg(flags);
    }
    void reported(QObject*) { log << QStringLiteral("report"); }
    QStringList log;
};

struct ListRow {
    ListRow()
    {
        platform::ClickCounter::reset();
        row = new Row();
        window.contentView()->addSubview(row);
        field = new BVMacTextField(QRectF(10, 10, 200, 20));
        row->addSubview(field);
        field->setStringValue("Call Anna");
        field->setNeedsUserActivation(true);
        field->setDelegate(row);
        field->setTarget(row);
        field->setAction(platform::action(&Row::reported));
        window.show();
    }
    int caretWidth() const
    {
        return field->currentEditor() ? field->currentEditor()->cursorWidth() : -1;
    }

    platform::Window window {QSizeF(300, 40)};
    Row* row;
    BVMacTextField* field;
};

} // namespace

TEST(TextFieldActivation, ASingleClickHandsTheKeyboardBackWithoutAnEdit)
{
    ListRow list;
    sendClick(list.field, QPointF(20, 10), 1000);
    EXPECT_EQ(list.window.firstResponder(), list.field);
    EXPECT_FALSE(list.field->userActivated());
    EXPECT_EQ(list.caretWidth(), 0);
    EXPECT_TRUE(list.field->isHandBackPending());
    ASSERT_TRUE(runEventLoopUntil([&] { return list.window.firstResponder() == list.row; }));
    EXPECT_EQ(list.row->log, QStringList {"focus 0"}); // the click's (no modifiers)
}

TEST(TextFieldActivation, ADoubleClickActivatesAndKeepsTheEdit)
{
    ListRow list;
    sendClick(list.field, QPointF(20, 10), 1000);
    sendClick(list.field, QPointF(20, 10), 1100);
    EXPECT_TRUE(list.field->userActivated());
    EXPECT_FALSE(list.field->isHandBackPending());
    EXPECT_EQ(list.caretWidth(), 1);
    EXPECT_EQ(list.window.firstResponder(), list.field);

    // Ending the edit deactivates the field and reports the text once.
    list.window.makeFirstResponder(list.row);
    EXPECT_FALSE(list.field->userActivated());
    EXPECT_EQ(list.row->log.count("report"), 1);
}

TEST(TextFieldActivation, KeyboardFocusAndFieldsOutsideTheModeEditAtOnce)
{
    {
        ListRow list;
        list.window.makeFirstResponder(list.field); // as Tab does
        EXPECT_TRUE(list.field->userActivated());
        EXPECT_EQ(list.caretWidth(), 1);
        EXPECT_FALSE(list.field->isHandBackPending());
    }
    {
        ListRow list;
        list.field->setNeedsUserActivation(false);
        sendClick(list.field, QPointF(20, 10), 1000);
        EXPECT_EQ(list.caretWidth(), 1);
        EXPECT_FALSE(list.field->isHandBackPending());
        EXPECT_EQ(list.window.firstResponder(), list.field);
    }
}
