// Editing a text field in place: the window's one editor lies over the field without moving its
// text, reports the edit to the owner once each, offers Return, Tab, Backtab and Escape to the
// owner first, survives the field going away, and edits a secure field as bullets.
#include "EventLoop.h"
#include "platform/FieldEditor.h"
#include "platform/Font.h"
#include "platform/TextField.h"
#include "platform/Window.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QImage>
#include <QKeyEvent>

#include <functional>

#include <gtest/gtest.h>

using platform::FieldEditor;
using platform::TextField;
using platform::Window;

namespace {

// Records every call of the field's owner; handles the commands it is told to.
class Owner : public platform::TextFieldDelegate {
public:
    void controlTextDidBeginEditing(TextField*) override { log.append(QStringLiteral("begin")); }
    void controlTextDidChange(TextField* field) override
    {
        // Logging the field's value at the moment of the call shows that the field already holds
        // the new text when its owner hears of the change.
        log.append(QStringLiteral("change ") + field->stringValue());
    }
    void controlTextDidEndEditing(TextField* field) override
    {
        log.append(QStringLiteral("end ") + field->stringValue());
    }
    // True claims the command, so that the editor leaves out its default action. The command is
    // logged either way, which lets a test see that the owner was asked.
    bool doCommandBySelector(TextField*, const QString& command) override
    {
        log.append(command);
        return handles.contains(command);
    }
    QStringList log;
    // Commands to claim; empty unless a test fills it, so that each command falls through to its
    // default.
    QStringList handles;
};

// A window with two editable fields chained for Tab, the first owned by `owner`.
struct Form {
    // The fields keep a pointer to the owner, so the tests declare the Owner before the Form:
    // locals are destroyed in reverse order, and the owner outlives the fields.
    explicit Form(Owner* owner)
        : window(QSizeF(300, 120))
    {
        first = new TextField(QRectF(10, 10, 200, 22));
        second = new TextField(QRectF(10, 50, 200, 22));
        for (TextField* field : {first, second}) {
            field->setFont(platform::Font::systemFont(13));
            window.contentView()->addSubview(field);
        }
        first->setStringValue(QStringLiteral("Buy milk"));
        first->setDelegate(owner);
        // The chain is a loop of two, so Tab and Backtab from the first field both arrive at the
        // second.
        first->setNextKeyView(second);
        second->setNextKeyView(first);
    }
    FieldEditor* editor() { return window.fieldEditor(false); }
    Window window;
    TextField* first;
    TextField* second;
};

// Sends a press without a release straight to the widget. sendEvent() returns after the event has
// been handled, so results can be checked on the next line and the event can live on the stack. A
// key given no text, such as Home, inserts nothing.
void sendKey(QWidget* to, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
             const QString& text = QString())
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(to, &press);
}

// Sends one press per UTF-16 unit. A character beyond the basic plane would be split into two
// presses, so such a character needs a single sendKey() with the whole string.
void type(QWidget* to, const QString& text)
{
    for (QChar c : text)
        sendKey(to, c.unicode(), Qt::NoModifier, QString(c));
}

} // namespace

TEST(FieldEditor, TextStaysWhereItWasWhenEditingBegins)
{
    // Wrapping and single-line fields, plain and bordered: the editor lays the text out as the
    // field drew it.
    struct Case {
        bool wraps;
        bool bordered;
    } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const Case& c : cases) {
        Window window(QSizeF(260, 80));
        auto* field = new TextField(QRectF(12, 8, 200, 52));
        field->setFont(platform::Font::systemFont(13));
        field->setWraps(c.wraps);
        field->setBordered(c.bordered);
        field->setStringValue(QStringLiteral("Call the plumber about the kitchen tap tomorrow"));
        window.contentView()->addSubview(field);
        window.show();
        const QImage before = field->grab().toImage();

        // Pictures are taken on both sides of this call, so that the field's own drawing is
        // compared with the editor's.
        ASSERT_TRUE(window.makeFirstResponder(field));
        FieldEditor* editor = window.fieldEditor(false);
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(field->currentEditor(), editor);
        // No selection and no caret, so that only the text is compared.
        editor->moveCursor(QTextCursor::Start);
        editor->setCursorWidth(0);
        const QImage during = field->grab().toImage();

        // The loop reads both images with the bounds of the first, so their sizes must agree
        // before it runs.
        ASSERT_EQ(before.size(), during.size());
        int differing = 0;
        for (int y = 0; y < before.height(); ++y)
            for (int x = 0; x < before.width(); ++x)
                differing += before.pixel(x, y) != during.pixel(x, y);
        // No tolerance: text moved by a single pixel, or wrapped at another word, counts as a
        // difference.
        EXPECT_EQ(differing, 0) << "wraps " << c.wraps << " bordered " << c.bordered;
    }
}

TEST(FieldEditor, EachEditReportsBeginAndEndOnceAndEveryChange)
{
    Owner owner;
    Form form(&owner);
    // Tabbing in and out without typing: an end, no begin.
    ASSERT_TRUE(form.window.makeFirstResponder(form.first));
    ASSERT_TRUE(form.window.makeFirstResponder(form.second));
    EXPECT_EQ(owner.log, QStringList{QStringLiteral("end Buy milk")});
    // The second edit is compared with a complete log, so the first one's entry has to go.
    owner.log.clear();

    ASSERT_TRUE(form.window.makeFirstResponder(form.first));
    FieldEditor* editor = form.editor();
    ASSERT_EQ(editor->field(), form.first);
    // Beginning an edit selects the text; moving to the end drops the selection, or the "!" would
    // replace "Buy milk" instead of following it.
    editor->moveCursor(QTextCursor::End);
    type(editor, QStringLiteral("!?"));
    // Text set by the program while editing shows in the editor without a report.
    form.first->setStringValue(QStringLiteral("Buy oat milk"));
    EXPECT_EQ(editor->text(), QStringLiteral("Buy oat milk"));
    ASSERT_TRUE(form.window.makeFirstResponder(nullptr));

    // Two typed characters give one begin and two changes. "Buy oat milk" appears only in the end
    // entry, because the program's own change is not reported.
    EXPECT_EQ(owner.log, (QStringList{QStringLiteral("begin"), QStringLiteral("change Buy milk!"),
                                      QStringLiteral("change Buy milk!?"),
                                      QStringLiteral("end Buy oat milk")}));
    EXPECT_EQ(form.first->stringValue(), QStringLiteral("Buy oat milk"));
    EXPECT_EQ(form.first->currentEditor(), nullptr);
    // The editor is hidden rather than destroyed, since the window uses it again for the next
    // edit.
    EXPECT_TRUE(editor->isHidden());
}

TEST(FieldEditor, CommandKeysGoToTheOwnerBeforeTheirDefault)
{
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        QString command;
        // Where focus is afterwards when the owner leaves the key alone: 0 the first field, 1 the
        // second, -1 none.
        int focusWhenUnhandled;
    } cases[] = {
        {Qt::Key_Return, Qt::NoModifier, QStringLiteral("insertNewline:"), -1},
        {Qt::Key_Enter, Qt::KeypadModifier, QStringLiteral("insertNewline:"), -1},
        {Qt::Key_Tab, Qt::NoModifier, QStringLiteral("insertTab:"), 1},
        {Qt::Key_Backtab, Qt::ShiftModifier, QStringLiteral("insertBacktab:"), 1},
        {Qt::Key_Escape, Qt::NoModifier, QStringLiteral("cancelOperation:"), 0},
    };
    for (const Case& c : cases) {
        // Each key is tried with an owner that claims it and one that does not, on a new form each
        // time, so that no focus or log entry carries over.
        for (bool handled : {true, false}) {
            Owner owner;
            if (handled)
                owner.handles.append(c.command);
            Form form(&owner);
            ASSERT_TRUE(form.window.makeFirstResponder(form.first));
            sendKey(form.editor(), c.key, c.modifiers);
            // Only the first entry is compared: an unclaimed Return or Tab also ends the edit,
            // which adds an "end" entry after the command. value(0) gives an empty string if
            // nothing was logged, so the check fails without a crash.
            EXPECT_EQ(owner.log.value(0), c.command);
            // A claimed key leaves focus on the first field whatever the table says. Unclaimed,
            // Tab's 1 gives the second field, Escape's 0 the first, and Return's -1 no responder.
            TextField* expected = handled || c.focusWhenUnhandled == 0 ? form.first
                                  : c.focusWhenUnhandled == 1        ? form.second
                                                                     : nullptr;
            EXPECT_EQ(form.window.firstResponder(), expected) << c.command.toStdString();
            // The key never reached the text.
            EXPECT_EQ(form.first->stringValue(), QStringLiteral("Buy milk"));
        }
    }
}

TEST(FieldEditor, CommandKeysThatAreNotEditingGoToTheWindowsKeyEquivalents)
{
    Owner owner;
    Form form(&owner);
    QStringList shortcuts;
    // Returning true claims the key. The handler records the character without modifiers, so
    // Ctrl+N is logged as "n" although the event's text is the control character 0x0e.
    form.window.setKeyEquivalentHandler([&shortcuts](const platform::Event& event) {
        shortcuts.append(event.charactersIgnoringModifiers());
        return true;
    });
    ASSERT_TRUE(form.window.makeFirstResponder(form.first));
    sendKey(form.editor(), Qt::Key_N, Qt::ControlModifier, QStringLiteral("\x0e"));
    // Select all stays the editor's own.
    sendKey(form.editor(), Qt::Key_A, Qt::ControlModifier, QStringLiteral("\x01"));
    // The single entry also shows that Ctrl+A was not offered to the window.
    EXPECT_EQ(shortcuts, QStringList{QStringLiteral("n")});
    EXPECT_EQ(form.editor()->textCursor().selectedText(), QStringLiteral("Buy milk"));
}

TEST(FieldEditor, AFieldDeletedWhileEditedLeavesTheWindowItsEditorAndTheKeys)
{
    Owner owner;
    Form form(&owner);
    ASSERT_TRUE(form.window.makeFirstResponder(form.first));
    // The QPointer turns null if the editor is destroyed along with the field it lies over, which
    // a plain pointer could not show.
    QPointer<FieldEditor> editor = form.editor();
    delete form.first;
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->field(), nullptr);
    EXPECT_EQ(form.window.firstResponder(), nullptr);
    // The owner gets no "end" for a field that is being destroyed; a report would hand it a
    // pointer to a dying object.
    EXPECT_TRUE(owner.log.isEmpty());
    // The next edit uses the same editor.
    ASSERT_TRUE(form.window.makeFirstResponder(form.second));
    EXPECT_EQ(form.editor(), editor.data());
    EXPECT_EQ(editor->field(), form.second);
}

TEST(FieldEditor, MakingTheFieldNotEditableEndsTheEditAndAClickStartsOne)
{
    Owner owner;
    Form form(&owner);
    form.window.show();
    ASSERT_TRUE(form.window.makeFirstResponder(form.first));
    // Ends the edit as leaving the field would, report included, and from then on the field
    // refuses to become first responder.
    form.first->setEditable(false);
    EXPECT_EQ(form.window.firstResponder(), nullptr);
    EXPECT_EQ(owner.log, QStringList{QStringLiteral("end Buy milk")});
    EXPECT_FALSE(form.window.makeFirstResponder(form.first));

    // A click on an editable field puts the caret at the click, without selecting.
    form.first->setEditable(true);
    // The event takes window coordinates, hence the conversion to the null view. The point is 3
    // from the left edge and halfway down the 22 high field, before the first letter, so the caret
    // belongs at position 0.
    platform::Event click(platform::Event::Type::LeftMouseDown,
                          form.first->convertPointToView(QPointF(3, 11), nullptr), 0);
    click.setClickCount(1);
    form.first->mouseDown(click);
    ASSERT_EQ(form.window.firstResponder(), form.first);
    EXPECT_EQ(form.editor()->textCursor().position(), 0);
    EXPECT_FALSE(form.editor()->textCursor().hasSelection());
}

TEST(FieldEditor, ASecureFieldIsEditedAsBulletsWhileOnlyTheEditorKeepsItsText)
{
    Owner owner;
    Form form(&owner);
    form.first->setEchosBullets(true);
    form.first->setStringValue(QStringLiteral("old pass"));
    ASSERT_TRUE(form.window.makeFirstResponder(form.first));
    FieldEditor* editor = form.editor();
    ASSERT_TRUE(editor->isMasked());
    // Serves the pasting step, and later shows that copy and cut left the clipboard alone.
    QApplication::clipboard()->setText(QStringLiteral("PASTED"));

    // Each step as a person would do it, and the text the field then holds.
    struct Step {
        const char* what;
        std::function<void()> act;
        QString text;
    } steps[] = {
        {"typing over the selection", [&] { type(editor, QStringLiteral("s3cr")); }, "s3cr"},
        {"backspace", [&] { sendKey(editor, Qt::Key_Backspace, Qt::NoModifier, "\b"); }, "s3c"},
        {"typing at the start",
         [&] {
             sendKey(editor, Qt::Key_Home);
             type(editor, QStringLiteral("x"));
         },
         "xs3c"},
        {"pasting", [&] { sendKey(editor, Qt::Key_V, Qt::ControlModifier, "\x16"); },
         "xPASTEDs3c"},
        {"an input method's commit",
         [&] {
             QInputMethodEvent commit;
             commit.setCommitString(QStringLiteral("é"));
             QApplication::sendEvent(editor, &commit);
         },
         "xPASTEDés3c"},
        {"copy and cut do nothing",
         [&] {
             // Selecting everything first gives copy and cut something they could take.
             sendKey(editor, Qt::Key_A, Qt::ControlModifier, "\x01");
             sendKey(editor, Qt::Key_C, Qt::ControlModifier, "\x03");
             sendKey(editor, Qt::Key_X, Qt::ControlModifier, "\x18");
         },
         "xPASTEDés3c"},
        {"a character beyond the basic plane is one bullet",
         [&] {
             // Drops the selection left by the step before, so that the character is appended
             // instead of replacing the text.
             sendKey(editor, Qt::Key_End);
             // The character is two UTF-16 units, sent in one press so that the editor receives
             // the pair whole.
             sendKey(editor, Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8("\U0001F511"));
         },
         QString::fromUtf8("xPASTEDés3c\U0001F511")},
        {"backspace removes it whole",
         [&] { sendKey(editor, Qt::Key_Backspace, Qt::NoModifier, "\b"); }, "xPASTEDés3c"},
        {"typing over everything",
         [&] {
             sendKey(editor, Qt::Key_A, Qt::ControlModifier, "\x01");
             type(editor, QStringLiteral("z!"));
         },
         "z!"},
    };
    // Three places must agree after each step: the editor's real text, the field's value, and the
    // document on show, which holds only bullets.
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(editor->text(), step.text) << step.what;
        EXPECT_EQ(form.first->stringValue(), step.text) << step.what;
        EXPECT_EQ(editor->toPlainText(), FieldEditor::bullets(step.text)) << step.what;
    }
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("PASTED"));
    // The document holds bullets, so its undo history could not bring back the real characters.
    EXPECT_FALSE(editor->isUndoRedoEnabled());
    // Text put in past the typing paths is kept too, and shown as bullets right after.
    editor->insertPlainText(QStringLiteral("yz"));
    EXPECT_EQ(editor->text(), QStringLiteral("z!yz"));
    // The real text is known at once, but the bullets replace the inserted letters only when the
    // event loop runs, so the test has to wait for them.
    EXPECT_TRUE(runEventLoopUntil(
        [&] { return editor->toPlainText() == FieldEditor::bullets("z!yz"); }));
    // Swapping letters for bullets must keep the caret: after the four characters of "z!yz" it
    // stands at 4, not back at the start.
    EXPECT_EQ(editor->textCursor().position(), 4);

    // Leaving keeps the text in the field only; the next field is edited in the clear.
    ASSERT_TRUE(form.window.makeFirstResponder(form.second));
    EXPECT_EQ(form.first->stringValue(), QStringLiteral("z!yz"));
    EXPECT_EQ(owner.log.last(), QStringLiteral("end z!yz"));
    EXPECT_FALSE(editor->isMasked());
    EXPECT_TRUE(editor->isUndoRedoEnabled());
    type(editor, QStringLiteral("ab"));
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("ab"));
}

TEST(FieldEditor, ASecureFieldDrawsABulletForEachCharacter)
{
    Window window(QSizeF(260, 40));
    auto* secure = new TextField(QRectF(0, 0, 120, 22));
    auto* plain = new TextField(QRectF(130, 0, 120, 22));
    secure->setEchosBullets(true);
    secure->setStringValue(QStringLiteral("hunter2"));
    // The plain field holds the seven bullets as its actual text, in the same size and default
    // font, so it serves as the expected picture without depending on any particular font.
    plain->setStringValue(FieldEditor::bullets("hunter2"));
    window.contentView()->addSubview(secure);
    window.contentView()->addSubview(plain);
    window.show();
    // grab() paints each field from its own corner, so their different places in the window do not
    // matter.
    EXPECT_EQ(secure->grab().toImage(), plain->grab().toImage());
}
