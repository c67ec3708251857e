/*
 * Drives the search bar with key events, clicks and menu actions and compares the lines its
 * delegate records with the expected sequence. The SearchBar fixture supplies a fresh bar with
 * four categories and an empty record. Other checks cover frames, drawn pixels, and whether a bar
 * told its texts before its parts exist ends up like one whose parts came first.
 */
#include "Recorders.h"

#include <QApplication>
#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Keys as the user types them into the field.
void keyClick(QWidget* widget, int key, const QString& text = QString())
{
    // sendEvent() delivers at once and does not take the event over, so the event can live on the
    // stack and the delegate's lines are there when the call returns.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &release);
}

void keyClicks(QWidget* widget, const QString& text)
{
    // The key code is counted from A: 'm' becomes 'M', 12 past 'A', which is Qt::Key_M. This holds
    // for the letters A to Z only, so pass no digits or spaces.
    for (QChar c : text)
        keyClick(widget, Qt::Key_A + (c.toUpper().unicode() - 'A'), QString(c));
}

struct SearchBar {
    SearchBar()
    {
        bar.setFrame(QRectF(0, 0, 700, 40));
        bar.setDelegate(&delegate);
        bar.setCategories({"All Fields", "Subject", "Notes", "Assigned To"});
    }
    QLineEdit* edit() const { return bar.searchField()->lineEdit(); }
    // Declared before the bar and so destroyed after it, which keeps the bar's pointer to it valid
    // for the bar's whole life.
    RecordingDelegate delegate;
    BVMacSearchBar bar;
};

} // namespace

TEST(SearchBar, TypingReportsEachTextAndClearingNeverSearchesForEmpty)
{
    SearchBar s;
    keyClicks(s.edit(), "mi");
    keyClick(s.edit(), Qt::Key_Backspace);
    // The first Backspace leaves "m" and is reported as a search; this one empties the field and
    // is reported as "clear".
    keyClick(s.edit(), Qt::Key_Backspace);
    // The clear button shows only while there is text, and empties the field as the user's edit.
    EXPECT_FALSE(s.bar.searchField()->clearButton()->isVisible());
    keyClicks(s.edit(), "x");
    EXPECT_TRUE(s.bar.searchField()->clearButton()->isVisible());
    int clicked = 0;
    // The clear button is an action of the line edit, which Qt shows as a tool button inside it.
    // Clicking the button that has this action as its default takes the user's path, and the count
    // proves that exactly one was found.
    for (QToolButton* button : s.edit()->findChildren<QToolButton*>())
        if (button->defaultAction() == s.bar.searchField()->clearButton()) {
            button->click();
            ++clicked;
        }
    EXPECT_EQ(clicked, 1);
    EXPECT_FALSE(s.bar.searchField()->clearButton()->isVisible());
    EXPECT_EQ(s.delegate.calls,
              (QStringList{"search \"m\"", "search \"mi\"", "search \"m\"", "clear",
                           "search \"x\"", "clear"}));
    // Text set by code sends nothing.
    s.bar.searchField()->setStringValue("quiet");
    EXPECT_EQ(s.delegate.calls.size(), 6);
}

TEST(SearchBar, CategoryChoiceReportsTheCategoryThenTheText)
{
    SearchBar s;
    ASSERT_EQ(s.bar.categoryMenu()->actions().size(), 4);
    EXPECT_EQ(s.bar.categoryMenu()->title(), "Search Menu");
    EXPECT_EQ(s.bar.categoryMenu()->actions().at(2)->data().toLongLong(), 2);
    // The field is still empty here, so the category is followed by "clear". Once "milk" is set,
    // which adds no line itself, the next choice is followed by a search for it.
    s.bar.categoryMenu()->actions().at(2)->trigger();
    s.bar.searchField()->setStringValue("milk");
    s.bar.categoryMenu()->actions().at(1)->trigger();
    EXPECT_EQ(s.delegate.calls,
              (QStringList{"category 2", "clear", "category 1", "search \"milk\""}));
    s.bar.setCategories({});
    EXPECT_TRUE(s.bar.categoryMenu()->actions().isEmpty());
}

TEST(SearchBar, EscapeActsAsDoneAndOtherKeysStayWithTheField)
{
    SearchBar s;
    keyClicks(s.edit(), "ab");
    keyClick(s.edit(), Qt::Key_Escape);
    // Return adds no line, but it puts "ab" among the recent searches. The two "done" lines come
    // from Escape and from the button.
    keyClick(s.edit(), Qt::Key_Return, "\r");
    s.bar.doneButton()->performClick();
    EXPECT_EQ(s.delegate.calls,
              (QStringList{"search \"a\"", "search \"ab\"", "done", "done"}));
    EXPECT_EQ(s.edit()->text(), "ab"); // Escape did not clear it
    EXPECT_EQ(s.bar.searchField()->recentSearches(), QStringList{"ab"});
}

TEST(SearchBar, RemembersAtMostTenRecentSearches)
{
    SearchBar s;
    for (int i = 0; i < 12; ++i) {
        // The remainder gives s0 to s10 and then s0 again, so twelve entries hold eleven different
        // texts, one more than may be kept.
        s.bar.searchField()->setStringValue(QStringLiteral("s%1").arg(i % 11));
        keyClick(s.edit(), Qt::Key_Return, "\r");
    }
    const QStringList recents = s.bar.searchField()->recentSearches();
    ASSERT_EQ(recents.size(), 10);
    EXPECT_EQ(recents.first(), "s0"); // searched again, so first and not twice
    EXPECT_EQ(recents.count("s0"), 1);
}

TEST(SearchBar, HidingKeepsTheTextAndShowingFiltersAgain)
{
    SearchBar s;
    keyClicks(s.edit(), "tea");
    // Drops the lines from typing, so that only those from hiding and showing are compared.
    s.delegate.calls.clear();
    s.bar.didDisappear();
    EXPECT_EQ(s.edit()->text(), "tea");
    s.bar.didAppear();
    EXPECT_EQ(s.delegate.calls, (QStringList{"clear", "search \"tea\""}));
    s.bar.setDelegate(nullptr);
    s.bar.didAppear(); // dropped without a delegate
    EXPECT_EQ(s.delegate.calls.size(), 2);
}

TEST(SearchBar, LaysOutFromTheRightAndMakesRoomForAnIcon)
{
    SearchBar s;
    EXPECT_EQ(s.bar.preferredSize(), QSizeF(0, 40));
    // Counted from the right edge: 700 - 10 - 80 = 610 for the button, and 610 - 10 - 160 = 440
    // for the field. Heights of 25 and 23 centred in 40 give the halves that are rounded up.
    EXPECT_EQ(s.bar.doneButton()->frame(), QRectF(610, 8, 80, 25)); // 7.5 rounds to 8
    EXPECT_EQ(s.bar.searchField()->frame(), QRectF(440, 9, 160, 23)); // 8.5 rounds to 9
    const QRectF plain = s.bar.titleLabel()->frame();
    EXPECT_EQ(plain.x(), 10);
    // The caption takes what is left, from the margin at 10 to the field at 440.
    EXPECT_EQ(plain.width(), 430);
    EXPECT_TRUE(s.bar.iconView()->isHidden());
    s.bar.iconView()->setImage(platform::Image(solidImage(16, 16, Qt::darkBlue)));
    s.bar.layoutSubviews();
    const QRectF withIcon = s.bar.titleLabel()->frame();
    // The caption starts 20 further right and is 20 narrower, so its right end stays at 440. The
    // icon ends at 26, which leaves a gap of 4.
    EXPECT_EQ(withIcon.x(), 30);
    EXPECT_EQ(withIcon.width(), plain.width() - 20);
    EXPECT_EQ(s.bar.iconView()->frame(), QRectF(10, 12, 16, 16));
    EXPECT_EQ(s.bar.titleLabel()->stringValue(), "Find in active task list");
    EXPECT_EQ(s.bar.searchField()->placeholderString(), "Search Text");
    EXPECT_EQ(s.bar.doneButton()->title(), "Done");
}

TEST(SearchBar, DrawsItsGradientAndBottomBorder)
{
    SearchBar s;
    s.bar.setBackgroundColor(Qt::black);
    s.bar.setBackgroundAlternativeColor(Qt::white);
    s.bar.setBorderColor(Qt::red);
    const QImage image = s.bar.grab().toImage();
    // The gradient runs from black at the top to white at the bottom. Row 37 is still gradient,
    // while row 39, the last of 40, belongs to the border.
    EXPECT_LT(image.pixelColor(5, 1).lightness(), 20);
    EXPECT_GT(image.pixelColor(5, 37).lightness(), 220);
    EXPECT_EQ(image.pixelColor(5, 39), QColor(Qt::red));
}

// The parts are made late; what the bar was told before must be what they show, laid out as in
// a bar made with its parts at once and told afterwards.
TEST(SearchBar, TextsGivenBeforeThePartsAreMadeAreTheOnesTheyShow)
{
    // An empty optional means the setter is not called at all, while an empty string is passed on.
    // The two cases must stay apart, because a bar told nothing shows its default texts.
    struct Case {
        const char* name;
        std::optional<QString> caption;
        std::optional<QString> placeholder;
        std::optional<QString> done;
        std::optional<QStringList> categories;
    };
    const Case cases[] = {
        {"nothing told", {}, {}, {}, {}},
        {"all told", "Find in this list", "Search Term", "Finish", QStringList{"All", "Notes"}},
        {"empty texts and no categories", "", "", "", QStringList{}},
        {"a caption that wraps",
         "A caption long enough to need a second line in the space left of the field", {}, {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto tell = [&c](BVMacSearchBar& bar) {
            if (c.caption)
                bar.setCaption(*c.caption);
            if (c.placeholder)
                bar.setPlaceholder(*c.placeholder);
            if (c.done)
                bar.setDoneTitle(*c.done);
            if (c.categories)
                bar.setCategories(*c.categories);
        };
        BVMacSearchBar late;
        late.setFrame(QRectF(0, 0, 500, 40));
        tell(late);
        // Setting the frame and the texts must not create the parts, or this bar would no longer
        // test the late path.
        EXPECT_FALSE(late.isContentBuilt());
        late.buildContent();

        BVMacSearchBar early;
        early.buildContent();
        early.setFrame(QRectF(0, 0, 500, 40));
        tell(early);
        // Only the early bar is laid out by hand, since its texts came after its parts. The late
        // one must have the same frames from buildContent() alone.
        early.layoutSubviews();

        EXPECT_EQ(late.titleLabel()->stringValue(), early.titleLabel()->stringValue());
        EXPECT_EQ(late.searchField()->placeholderString(),
                  early.searchField()->placeholderString());
        EXPECT_EQ(late.doneButton()->title(), early.doneButton()->title());
        EXPECT_EQ(late.categoryMenu()->title(), early.categoryMenu()->title());
        QStringList lateItems, earlyItems;
        // Joining text and data into one string, such as "Notes=1", compares titles, indexes and
        // order together.
        for (QAction* action : late.categoryMenu()->actions())
            lateItems << action->text() + "=" + action->data().toString();
        for (QAction* action : early.categoryMenu()->actions())
            earlyItems << action->text() + "=" + action->data().toString();
        EXPECT_EQ(lateItems, earlyItems);
        EXPECT_EQ(late.titleLabel()->frame(), early.titleLabel()->frame());
        EXPECT_EQ(late.searchField()->frame(), early.searchField()->frame());
        EXPECT_EQ(late.doneButton()->frame(), early.doneButton()->frame());
        // Each part once, in the order of a bar made at once.
        EXPECT_EQ(late.subviews(), (QList<platform::View*>{late.iconView(), late.titleLabel(),
                                                           late.searchField(),
                                                           late.doneButton()}));
    }
}
