// Keyboard focus: first responder with refusal, the key-view chain, and how the window routes
// keys (key equivalents, first responder, superviews, Tab) and turns them into commands.
#include "platform/KeyBindings.h"
#include "platform/KeyMap.h"
#include "platform/Window.h"

#include <QApplication>
#include <QKeyEvent>

#include <gtest/gtest.h>

using platform::Event;
using platform::View;

namespace {

// A view that can take focus (or refuse it) and records what reaches it.
class Focusable : public View {
public:
    // The log is borrowed, not owned: views write to the same list through this pointer, so the
    // list has to exist whenever one of the methods below may run.
    explicit Focusable(QStringList* log, const QString& name) : log_(log), name_(name)
    {
        setFrame(QRectF(0, 0, 10, 10));
    }
    bool acceptsFirstResponder() const override { return accepts; }
    bool becomeFirstResponder() override
    {
        // The entry is written before the answer is given, so a refusal leaves a trace too. That
        // lets a test tell a view that was asked and said no from one that was not asked.
        log_->append(name_ + QStringLiteral(" become"));
        return agreesToBecome;
    }
    bool resignFirstResponder() override
    {
        log_->append(name_ + QStringLiteral(" resign"));
        return agreesToResign;
    }
    void keyDown(const Event& event) override
    {
        log_->append(name_ + QStringLiteral(" key ") + event.characters());
        // Passing on hands the key to the base class, which is how it climbs to the superview.
        // Otherwise interpretKeyEvents turns it into a call of doCommandBySelector or insertText
        // on this same view, so a handled key leaves two entries, such as "c key x" and then "c
        // text x".
        if (passesKeysOn)
            View::keyDown(event);
        else
            interpretKeyEvents(event);
    }
    bool doCommandBySelector(const QString& command) override
    {
        log_->append(name_ + QStringLiteral(" command ") + command);
        // True reports the command as handled, so a view that interprets its keys also uses up
        // Tab.
        return true;
    }
    void insertText(const QString& text) override
    {
        log_->append(name_ + QStringLiteral(" text ") + text);
    }
    bool performKeyEquivalent(const Event& event) override
    {
        // Compares the characters without modifiers because Ctrl+A arrives with the text "\x01",
        // which would not equal "a".
        if (takesKeyEquivalents && event.charactersIgnoringModifiers() == QLatin1String("a")) {
            log_->append(name_ + QStringLiteral(" equivalent"));
            return true;
        }
        return View::performKeyEquivalent(event);
    }

    // The defaults describe a cooperative view that takes and gives up focus, interprets its own
    // keys and claims no equivalents. Tests flip single flags to provoke the other paths.
    bool accepts = true;
    bool agreesToBecome = true;
    bool agreesToResign = true;
    bool passesKeysOn = false;
    bool takesKeyEquivalents = false;

private:
    QStringList* log_;
    QString name_;
};

// A window whose content view holds four sibling views, added in the order a, b, c, d. The list
// keeps plain pointers, so an entry must not be used once a test has deleted its view.
struct Fixture {
    Fixture()
    {
        for (const char* name : {"a", "b", "c", "d"}) {
            auto* view = new Focusable(&log, QLatin1String(name));
            window.contentView()->addSubview(view);
            views.append(view);
        }
    }
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
               const QString& text = QString())
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
        // sendEvent delivers before it returns, so the log and the first responder can be checked
        // right after a press, without running an event loop.
        QApplication::sendEvent(&window, &event);
    }
    platform::Window window{QSizeF(100, 100)};
    // One list for the four views, so that the order of calls across views shows, not just the
    // calls to one of them.
    QStringList log;
    QList<Focusable*> views;
};

} // namespace

TEST(Responder, FocusChangesCanBeRefusedByEitherSide)
{
    Fixture f;
    auto [a, b, c, d] = std::tuple(f.views[0], f.views[1], f.views[2], f.views[3]);
    EXPECT_TRUE(f.window.makeFirstResponder(a));
    EXPECT_EQ(f.window.firstResponder(), a);

    a->agreesToResign = false;
    EXPECT_FALSE(f.window.makeFirstResponder(b));
    EXPECT_EQ(f.window.firstResponder(), a);
    // Lets a go again, so that the next refusal can only come from b.
    a->agreesToResign = true;

    b->agreesToBecome = false;
    EXPECT_FALSE(f.window.makeFirstResponder(b));
    EXPECT_EQ(f.window.firstResponder(), nullptr); // a resigned; the window holds focus

    c->accepts = false;
    // Nobody holds focus at this point, so no resign entry can appear either, and an empty log
    // means that acceptsFirstResponder alone decided.
    f.log.clear();
    EXPECT_FALSE(f.window.makeFirstResponder(c));
    EXPECT_TRUE(f.log.isEmpty()); // not even asked to become

    EXPECT_TRUE(f.window.makeFirstResponder(d));
    EXPECT_TRUE(f.window.makeFirstResponder(nullptr));
    EXPECT_EQ(f.window.firstResponder(), nullptr);
    // A view of no window or another window never becomes first responder here.
    Focusable stray(&f.log, QStringLiteral("stray"));
    EXPECT_FALSE(f.window.makeFirstResponder(&stray));
    // A first responder that is deleted leaves no dangling focus.
    EXPECT_TRUE(f.window.makeFirstResponder(d));
    delete d;
    EXPECT_EQ(f.window.firstResponder(), nullptr);
}

TEST(Responder, KeyViewWalkPassesHiddenAndRefusingViewsAndStopsOnACycle)
{
    Fixture f;
    auto [a, b, c, d] = std::tuple(f.views[0], f.views[1], f.views[2], f.views[3]);
    a->setNextKeyView(b);
    b->setNextKeyView(c);
    c->setNextKeyView(d);
    d->setNextKeyView(a);
    EXPECT_EQ(c->previousKeyView(), b);
    b->setHidden(true);
    c->accepts = false;
    // Forward from a, the walk skips hidden b and refusing c and lands on d. Backward from d it
    // skips the same two and lands on a.
    EXPECT_EQ(a->nextValidKeyView(), d);
    EXPECT_EQ(d->previousValidKeyView(), a);
    // A cycle without any view that can take focus ends the walk.
    a->accepts = false;
    d->accepts = false;
    EXPECT_EQ(a->nextValidKeyView(), nullptr);
    EXPECT_EQ(b->previousValidKeyView(), nullptr);
    // A chain into a view that is deleted ends there.
    a->accepts = true;
    delete c;
    EXPECT_EQ(b->nextKeyView(), nullptr);
    // The walk from a meets hidden b and then the end of the chain, so it finds nothing, even
    // though a itself accepts focus again.
    EXPECT_EQ(a->nextValidKeyView(), nullptr);
}

TEST(Responder, TabAndBacktabStepThroughTheKeyViews)
{
    Fixture f;
    auto [a, b, c, d] = std::tuple(f.views[0], f.views[1], f.views[2], f.views[3]);
    // A view that interpreted Tab would swallow it as a command. Passed on, it gets past the views
    // and the window can move the focus.
    for (Focusable* view : f.views)
        view->passesKeysOn = true;
    // The chain leaves b out, so Tab going from a to c shows that the key-view links decide and
    // not the order of the subviews.
    a->setNextKeyView(c);
    c->setNextKeyView(d);
    d->setNextKeyView(a);
    f.window.makeFirstResponder(a);
    f.press(Qt::Key_Tab);
    EXPECT_EQ(f.window.firstResponder(), c);
    f.press(Qt::Key_Tab);
    EXPECT_EQ(f.window.firstResponder(), d);
    // Qt reports Shift+Tab as a key of its own, Key_Backtab, still with the shift modifier set.
    f.press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(f.window.firstResponder(), c);
    // Without a first responder Tab starts at the first view that can take focus.
    f.window.makeFirstResponder(nullptr);
    f.press(Qt::Key_Tab);
    EXPECT_EQ(f.window.firstResponder(), a);
    (void)b;
}

TEST(Responder, KeysGoToEquivalentsThenTheFirstResponderThenUp)
{
    Fixture f;
    auto [a, b, c, d] = std::tuple(f.views[0], f.views[1], f.views[2], f.views[3]);
    // d sits inside c, which handles keys that d passes on.
    d->removeFromSuperview();
    c->addSubview(d);
    d->passesKeysOn = true;
    f.window.makeFirstResponder(d);
    // Pressed without any text: the 0xF701 in the expected log is supplied on the way from the
    // key, not by this event.
    f.press(Qt::Key_Down);
    f.press(Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    EXPECT_EQ(f.log,
              (QStringList{QStringLiteral("d become"),
                           QStringLiteral("d key ") + QChar(0xF701),
                           QStringLiteral("c key ") + QChar(0xF701),
                           QStringLiteral("c command moveDown:"), QStringLiteral("d key x"),
                           QStringLiteral("c key x"), QStringLiteral("c text x")}));
    f.log.clear();
    // b is neither the first responder nor a superview of it, so its entry standing alone in the
    // log shows that equivalents are offered before the key goes to d.
    b->takesKeyEquivalents = true;
    f.press(Qt::Key_A, Qt::ControlModifier, QStringLiteral("\x01"));
    EXPECT_EQ(f.log, QStringList{QStringLiteral("b equivalent")});
    // An equivalent no view takes goes to the handler, then to the first responder.
    b->takesKeyEquivalents = false;
    int handled = 0;
    // Returns true for the first call only. The first press therefore ends at the handler and logs
    // nothing, while the second is declined and travels from d up to c.
    f.window.setKeyEquivalentHandler([&](const Event&) { return ++handled == 1; });
    f.log.clear();
    f.press(Qt::Key_A, Qt::ControlModifier, QStringLiteral("\x01"));
    EXPECT_TRUE(f.log.isEmpty());
    f.press(Qt::Key_A, Qt::ControlModifier, QStringLiteral("\x01"));
    EXPECT_EQ(f.log.first(), QStringLiteral("d key \x01"));
    EXPECT_EQ(f.log.last(), QStringLiteral("c command selectAll:"));
    (void)a;
}

TEST(KeyBindings, KeysBecomeCommands)
{
    struct Case {
        // Arrow rows have empty characters, so the key code must decide. The letter "a" rows have
        // code 0, so there the characters and modifiers must decide.
        uint16_t keyCode;
        uint64_t modifiers;
        const char* characters;
        const char* command; // null: none
    };
    using namespace platform::KeyCode;
    const uint64_t shift = platform::ShiftKeyMask, command = platform::CommandKeyMask,
                   option = platform::OptionKeyMask;
    // Modifiers can change the outcome for the same key: Tab gives insertTab:, with shift
    // insertBacktab:. A letter with command but no binding, such as "n", gives no command rather
    // than insertText:.
    const Case cases[] = {
        {UpArrow, 0, "", "moveUp:"},
        {DownArrow, 0, "", "moveDown:"},
        {LeftArrow, 0, "", "moveLeft:"},
        {RightArrow, 0, "", "moveRight:"},
        {UpArrow, shift, "", "moveUpAndModifySelection:"},
        {DownArrow, shift, "", "moveDownAndModifySelection:"},
        {UpArrow, option | command, "", "moveSelectedRowsUp:"},
        {DownArrow, option | command, "", "moveSelectedRowsDown:"},
        {Return, 0, "\r", "insertNewline:"},
        {KeypadEnter, 0, "\x03", "insertNewline:"},
        {Tab, 0, "\t", "insertTab:"},
        {Tab, shift, "\t", "insertBacktab:"},
        {Escape, 0, "\x1b", "cancelOperation:"},
        {Delete, 0, "\x7f", "deleteBackward:"},
        {ForwardDelete, 0, "", "deleteForward:"},
        {0, command, "a", "selectAll:"},
        {0, 0, "a", "insertText:"},
        {0, shift, "A", "insertText:"},
        {0, platform::ControlKeyMask, "\x01", nullptr},
        {45, command, "n", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command ? c.command : "none");
        // Built directly rather than from a Qt key press, so only the binding lookup is tested
        // here and not the translation of Qt's events.
        Event event(Event::Type::KeyDown, QPointF(), c.modifiers);
        event.setKeyCode(c.keyCode);
        event.setCharacters(QLatin1String(c.characters));
        const QString bound = platform::KeyBindings::commandForEvent(event);
        if (c.command) {
            EXPECT_EQ(bound, QLatin1String(c.command));
        } else {
            // Checks for null, not merely empty: an unbound key must yield a null string.
            EXPECT_TRUE(bound.isNull());
        }
    }
    EXPECT_EQ(platform::KeyBindings::charactersForKeyCode(UpArrow), QString(QChar(0xF700)));
    EXPECT_EQ(platform::KeyBindings::charactersForKeyCode(RightArrow), QString(QChar(0xF703)));
    EXPECT_TRUE(platform::KeyBindings::charactersForKeyCode(0).isNull());
}

// The plain character has to come from the key, since the text can mislead: Ctrl+3 carries "\x1b",
// the same character as the Escape row above, yet must give "3". For Ctrl+1 key and text agree.
TEST(KeyBindings, CommandKeysNameTheirLetterOrDigitWhateverTextXGives)
{
    struct Case {
        int key;
        const char* text;
        const char* plain;
    };
    // X gives Ctrl+3 the escape character and Ctrl+4 a field separator.
    for (const Case& c : {Case {Qt::Key_A, "\x01", "a"}, Case {Qt::Key_1, "1", "1"},
                          Case {Qt::Key_3, "\x1b", "3"}, Case {Qt::Key_4, "\x1c", "4"}}) {
        const QKeyEvent press(QEvent::KeyPress, c.key, Qt::ControlModifier,
                              QString::fromLatin1(c.text));
        EXPECT_EQ(platform::Window::keyEvent(press).charactersIgnoringModifiers(),
                  QLatin1String(c.plain))
            << c.plain;
    }
}
