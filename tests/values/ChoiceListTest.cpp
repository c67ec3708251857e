/*
 * Builds lists of titled choices and looks the items up again by position, value, title and index
 * path. A list holds sections and a section holds items. The list's own item calls work on its
 * first section, while the index path calls search or address all of them. Lookups that find
 * nothing answer with -1, an empty optional, a null pointer or a null or invalid value, depending
 * on what they return.
 */
#include "values/EXChoiceList.h"

#include <gtest/gtest.h>

TEST(ChoiceList, ReadsMakeTheFirstSection)
{
    EXChoiceList list;
    // Has to be checked first: after the value lookup and the item count below, the list has one
    // untitled, empty section.
    EXPECT_EQ(list.sectionCount(), 0);
    EXPECT_TRUE(list.title().isNull());
    EXPECT_EQ(list.indexPathForItemWithValue(1), std::nullopt);
    EXPECT_EQ(list.itemCount(), 0);
    ASSERT_EQ(list.sectionCount(), 1);
    EXPECT_TRUE(list.sectionAtIndex(0)->title().isNull());
    EXPECT_EQ(list.firstSection(), list.sectionAtIndex(0));
    EXPECT_EQ(list.sectionAtIndex(1), nullptr);
    EXPECT_EQ(list.sectionAtIndex(-1), nullptr);

    // With three arguments the middle one is the icon index and the last one the value. With two,
    // the second is the value and the icon index is -1, as "High" shows.
    list.addItemWithTitle("Critical", 0, qint64(0));
    list.addItemWithTitle("High", 1);
    EXPECT_EQ(list.itemCount(), 2);
    EXPECT_EQ(list.itemAtIndex(0)->iconIndex(), 0);
    EXPECT_EQ(list.itemAtIndex(1)->iconIndex(), -1);
    EXPECT_EQ(list.titleForItemAtIndex(1), "High");
    EXPECT_EQ(list.valueForItemAtIndex(0), QVariant(qint64(0)));
    EXPECT_TRUE(list.titleForItemAtIndex(2).isNull());
    EXPECT_FALSE(list.valueForItemAtIndex(-1).isValid());
    EXPECT_EQ(list.sectionCount(), 1);
}

TEST(ChoiceList, FindsItemsByValueAndTitle)
{
    EXChoiceListSection section("Projects");
    section.addItemWithTitle("Home", QStringLiteral("5"));
    section.addItemWithTitle("Work", 5);
    section.addItemWithTitle("Home again", QStringLiteral("5"));
    section.addItemWithTitle("None", QVariant());
    section.addItem(nullptr); // ignored
    auto detailed = EXChoiceListItem::itemWithTitle("Big", 2, 7.5);
    detailed->setDetailText("3 tasks");
    section.addItem(detailed);

    // Four items with titles and "Big" make five; the null one takes no place, so "Big" has index
    // 4.
    EXPECT_EQ(section.itemCount(), 5);
    // The later of two equal values wins; titles find the first.
    EXPECT_EQ(section.indexForItemWithValue(QStringLiteral("5")), 2);
    EXPECT_EQ(section.indexForItemWithTitle("Home"), 0);
    // Numbers and texts never match each other; numbers match across their kinds.
    EXPECT_EQ(section.indexForItemWithValue(5), 1);
    // The stored value is an int, yet a 64-bit, an unsigned and a floating-point 5 must all find
    // it.
    EXPECT_EQ(section.indexForItemWithValue(qint64(5)), 1);
    EXPECT_EQ(section.indexForItemWithValue(5u), 1);
    EXPECT_EQ(section.indexForItemWithValue(5.0), 1);
    EXPECT_EQ(section.indexForItemWithValue(7.5), 4);
    EXPECT_EQ(section.indexForItemWithValue(QStringLiteral("7.5")), -1);
    EXPECT_EQ(section.indexForItemWithValue(6), -1);
    // A missing value is found by looking up a missing value.
    EXPECT_EQ(section.indexForItemWithValue(QVariant()), 3);
    // Titles are compared with regard to upper and lower case.
    EXPECT_EQ(section.indexForItemWithTitle("home"), -1);
    EXPECT_EQ(section.itemAtIndex(4)->detailText(), "3 tasks");
    EXPECT_TRUE(section.itemAtIndex(0)->detailText().isNull());
    EXPECT_EQ(section.title(), "Projects");
}

TEST(ChoiceList, IndexPathsAcrossSections)
{
    EXChoiceList list;
    list.setTitle("Move to");
    auto inbox = list.addSectionWithTitle(QString());
    inbox->addItemWithTitle("Inbox", 0);
    auto projects = list.addSectionWithTitle("Projects");
    projects->addItemWithTitle("Garden", QStringLiteral("11"));
    projects->addItemWithTitle("Taxes", QStringLiteral("12"));
    auto categories = std::make_shared<EXChoiceListSection>("Categories");
    categories->addItemWithTitle("Taxes", QStringLiteral("c3"));
    list.addSection(categories);
    list.addSection(nullptr);

    // The null section is not counted. The sections stand in the order they were added: the
    // untitled one, Projects, Categories.
    EXPECT_EQ(list.sectionCount(), 3);
    // An index path names the section first and then the item, both from 0: "12" belongs to the
    // second item of the second section.
    EXPECT_EQ(list.indexPathForItemWithValue(QStringLiteral("12")), BVIndexPath(1, 1));
    EXPECT_EQ(list.indexPathForItemWithValue(0), BVIndexPath(0, 0));
    // The Inbox value is the number 0, so the text "0" must not find it in any section.
    EXPECT_EQ(list.indexPathForItemWithValue(QStringLiteral("0")), std::nullopt);
    EXPECT_EQ(list.indexPathForItemWithTitle("Taxes"), BVIndexPath(1, 1)); // first in order
    EXPECT_EQ(list.indexPathForItemWithTitle("Nothing"), std::nullopt);

    EXPECT_EQ(list.titleForItemAtIndexPath(BVIndexPath(2, 0)), "Taxes");
    EXPECT_EQ(list.valueForItemAtIndexPath(BVIndexPath(1, 0)), QVariant(QStringLiteral("11")));
    EXPECT_EQ(list.itemAtIndexPath(BVIndexPath(3, 0)), nullptr);  // no such section
    EXPECT_EQ(list.itemAtIndexPath(BVIndexPath(1, 2)), nullptr);  // past the section's end
    EXPECT_EQ(list.itemAtIndexPath(std::nullopt), nullptr);
    // A null title or an invalid value stands for a missing item, so callers need not check the
    // path before asking.
    EXPECT_TRUE(list.titleForItemAtIndexPath(BVIndexPath(1, 2)).isNull());
    EXPECT_FALSE(list.valueForItemAtIndexPath(std::nullopt).isValid());
    // Single-section shortcuts work on section 0.
    EXPECT_EQ(list.itemCount(), 1);
    EXPECT_EQ(list.title(), "Move to");
}
