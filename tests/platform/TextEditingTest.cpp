// The Edit menu's text commands on each kind of editor: what each may do (never copy a secret,
// never change read-only text) and that a command does what its key would.
#include "EventLoop.h"
#include "platform/FieldEditor.h"
#include "platform/Font.h"
#include "platform/TextEditing.h"
#include "platform/TextField.h"
#include "platform/Window.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <gtest/gtest.h>

using platform::TextEditCommand;

namespace {

// The order gives each digit in the expected strings its meaning; a command added or moved here
// changes every string in the table below.
constexpr TextEditCommand kCommands[]
    = {TextEditCommand::Undo, TextEditCommand::Redo,  TextEditCommand::Cut,
       TextEditCommand::Copy, TextEditCommand::Paste, TextEditCommand::SelectAll};

// Which commands may act, in kCommands' order, as a string of 0 and 1.
std::string allowed(QWidget* editor)
{
    // Only asks whether each command may act and performs none, so the editor's text, selection
    // and undo history stay as the test set them up.
    std::string flags;
    for (TextEditCommand command : kCommands)
        flags += platform::canPerformTextEditCommand(command, editor) ? '1' : '0';
    return flags;
}

} // namespace

TEST(TextEditing, EachEditorAllowsOnlyWhatItsStateAndSecrecyPermit)
{
    // Each editor holds "Buy milk" with all of it selected and one edit to undo.
    QLineEdit line;
    QLineEdit password;
    password.setEchoMode(QLineEdit::Password);
    QLineEdit readOnlyLine;
    QPlainTextEdit plain;
    QTextEdit readOnlyRich;
    for (QLineEdit* edit : {&line, &password, &readOnlyLine}) {
        // Inserted rather than set with setText(), which would clear the undo history and leave no
        // edit to undo.
        edit->insert(QStringLiteral("Buy milk"));
        edit->selectAll();
    }
    // Made read-only after the insertion, so an edit is in the history and the 0 for undo comes
    // from the read-only state.
    readOnlyLine.setReadOnly(true);
    plain.insertPlainText(QStringLiteral("Buy milk"));
    plain.selectAll();
    readOnlyRich.insertPlainText(QStringLiteral("Buy milk"));
    readOnlyRich.selectAll();
    readOnlyRich.setReadOnly(true);
    // Without text or an edit, paste and select-all remain allowed: "000011".
    QLineEdit emptyLine;
    QLabel label(QStringLiteral("not an editor"));

    const struct {
        const char* editor;
        QWidget* widget;
        // For example "101111" allows all but redo, as nothing has been undone yet. The password
        // line has the same selection and edit but gives "000011": only paste and select-all
        // remain.
        std::string allowed; // undo redo cut copy paste select-all
    } cases[] = {
        {"line", &line, "101111"},
        {"password line", &password, "000011"},
        {"read-only line", &readOnlyLine, "000101"},
        {"plain text", &plain, "101111"},
        {"read-only rich text", &readOnlyRich, "000101"},
        {"empty line, nothing selected", &emptyLine, "000011"},
        {"a label", &label, "000000"},
        {"none", nullptr, "000000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(allowed(c.widget), c.allowed) << c.editor;
}

TEST(TextEditing, CommandsDoWhatTheirKeysWouldAndMaskedTextNeverReachesTheClipboard)
{
    QLineEdit line;
    line.insert(QStringLiteral("Buy milk"));
    // The result tells whether the command acted, so a refusal can be told from a command that
    // ran.
    const auto perform = [&](TextEditCommand command) {
        return platform::performTextEditCommand(command, &line);
    };
    // The steps build on each other: Cut needs this selection, and the later Paste needs the text
    // that Cut leaves on the clipboard.
    EXPECT_TRUE(perform(TextEditCommand::SelectAll));
    EXPECT_TRUE(perform(TextEditCommand::Cut));
    EXPECT_EQ(line.text(), QString());
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Buy milk"));
    line.insert(QStringLiteral("Fresh "));
    EXPECT_TRUE(perform(TextEditCommand::Paste));
    EXPECT_EQ(line.text(), QStringLiteral("Fresh Buy milk"));
    // Undo takes back the paste alone and leaves the typed "Fresh ", so the two insertions must be
    // separate undo steps.
    EXPECT_TRUE(perform(TextEditCommand::Undo));
    EXPECT_EQ(line.text(), QStringLiteral("Fresh "));
    EXPECT_TRUE(perform(TextEditCommand::Redo));
    EXPECT_EQ(line.text(), QStringLiteral("Fresh Buy milk"));
    EXPECT_FALSE(perform(TextEditCommand::Copy)) << "nothing selected";

    // A secure field edited in place: Copy and Cut refuse, a paste goes in as a secret.
    platform::Window window(QSizeF(300, 80));
    auto* field = new platform::TextField(QRectF(10, 10, 200, 22));
    field->setFont(platform::Font::systemFont(13));
    field->setEchosBullets(true);
    field->setStringValue(QStringLiteral("s3cret"));
    window.contentView()->addSubview(field);
    // Making the field first responder starts its editing; the window's field editor then holds
    // the text that the commands act on.
    ASSERT_TRUE(window.makeFirstResponder(field));
    platform::FieldEditor* editor = window.fieldEditor(false);
    // Checks both that there is an editor and that it is masked, since the refusals below prove
    // nothing on an unmasked one.
    ASSERT_TRUE(editor && editor->isMasked());
    // A known text on the clipboard shows that Copy and Cut left it alone, and then serves as the
    // text to paste.
    QApplication::clipboard()->setText(QStringLiteral("PASTED"));
    // With everything selected, the two refusals below can only come from the masking, and the
    // paste replaces the whole old value.
    EXPECT_TRUE(platform::performTextEditCommand(TextEditCommand::SelectAll, editor));
    EXPECT_FALSE(platform::performTextEditCommand(TextEditCommand::Copy, editor));
    EXPECT_FALSE(platform::performTextEditCommand(TextEditCommand::Cut, editor));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("PASTED"));
    EXPECT_TRUE(platform::performTextEditCommand(TextEditCommand::Paste, editor));
    // The field receives the real characters while the editor shows only bullets for them.
    EXPECT_EQ(field->stringValue(), QStringLiteral("PASTED"));
    EXPECT_EQ(editor->toPlainText(), platform::FieldEditor::bullets(QStringLiteral("PASTED")));
}

TEST(TextEditing, TheFocusedEditorIsTheOneWithTheKeyboard)
{
    QWidget window;
    auto* edit = new QLineEdit(&window);
    auto* label = new QLabel(QStringLiteral("label"), &window);
    label->setFocusPolicy(Qt::StrongFocus);
    label->move(0, 40);
    window.show();
    window.activateWindow();
    edit->setFocus();
    // Activation and focus arrive through the event loop, so the test waits for them before asking
    // which editor has the keyboard.
    ASSERT_TRUE(runEventLoopUntil([&] { return QApplication::focusWidget() == edit; }));
    EXPECT_EQ(platform::focusedTextEditor(), edit);
    label->setFocus();
    ASSERT_TRUE(runEventLoopUntil([&] { return QApplication::focusWidget() == label; }));
    // The label has focus but is no editor, so the answer is null and not the editor that had
    // focus before.
    EXPECT_EQ(platform::focusedTextEditor(), nullptr);
}
