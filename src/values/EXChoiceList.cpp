/*
 * Keeps an ordered list of shared sections and hands item work to them. The index-based calls go
 * through the first section, creating it on demand, while the index-path calls check the section
 * first and then let it check the item. Value and title searches ask the sections in turn and pair
 * the first hit with its section number.
 */
#include "values/EXChoiceList.h"

std::shared_ptr<EXChoiceListSection> EXChoiceList::addSectionWithTitle(const QString& title)
{
    // The caller and the list share this section, so items the caller adds to it later show up in
    // the list.
    auto section = std::make_shared<EXChoiceListSection>(title);
    sections_.append(section);
    return section;
}

void EXChoiceList::addSection(const std::shared_ptr<EXChoiceListSection>& section)
{
    // Keeping null out here lets the searches below dereference each stored section without a
    // check.
    if (section)
        sections_.append(section);
}

std::shared_ptr<EXChoiceListSection> EXChoiceList::sectionAtIndex(int64_t index) const
{
    return index >= 0 && index < sections_.size() ? sections_.at(index) : nullptr;
}

std::shared_ptr<EXChoiceListSection> EXChoiceList::firstSection()
{
    // QList::first() needs a non-empty list, so the untitled section must be appended before the
    // return.
    if (sections_.isEmpty())
        addSectionWithTitle(QString());
    return sections_.first();
}

void EXChoiceList::addItemWithTitle(const QString& title, const QVariant& value)
{
    firstSection()->addItemWithTitle(title, value);
}

void EXChoiceList::addItemWithTitle(const QString& title, int64_t iconIndex, const QVariant& value)
{
    firstSection()->addItemWithTitle(title, iconIndex, value);
}

void EXChoiceList::addItem(const std::shared_ptr<EXChoiceListItem>& item)
{
    firstSection()->addItem(item);
}

std::shared_ptr<EXChoiceListItem> EXChoiceList::itemAtIndex(int64_t index)
{
    return firstSection()->itemAtIndex(index);
}

QString EXChoiceList::titleForItemAtIndex(int64_t index)
{
    return firstSection()->titleForItemAtIndex(index);
}

QVariant EXChoiceList::valueForItemAtIndex(int64_t index)
{
    return firstSection()->valueForItemAtIndex(index);
}

// Gives an index within section 0 only, or -1; a value held by a later section needs
// indexPathForItemWithValue().
int64_t EXChoiceList::indexForItemWithValue(const QVariant& value)
{
    return firstSection()->indexForItemWithValue(value);
}

int64_t EXChoiceList::indexForItemWithTitle(const QString& title)
{
    return firstSection()->indexForItemWithTitle(title);
}

int64_t EXChoiceList::itemCount()
{
    return firstSection()->itemCount();
}

std::shared_ptr<EXChoiceListItem>
EXChoiceList::itemAtIndexPath(const std::optional<BVIndexPath>& path) const
{
    if (!path)
        return nullptr;
    // Both levels are bounds-checked: with two sections, section 2 gives null here, and a bad item
    // index gives null in the section's itemAtIndex().
    const auto section = sectionAtIndex(path->section());
    return section ? section->itemAtIndex(path->item()) : nullptr;
}

QString EXChoiceList::titleForItemAtIndexPath(const std::optional<BVIndexPath>& path) const
{
    const auto item = itemAtIndexPath(path);
    return item ? item->title() : QString();
}

QVariant EXChoiceList::valueForItemAtIndexPath(const std::optional<BVIndexPath>& path) const
{
    const auto item = itemAtIndexPath(path);
    // An item without a value also gives an invalid QVariant; use itemAtIndexPath() to tell it
    // from a missing item.
    return item ? item->value() : QVariant();
}

std::optional<BVIndexPath> EXChoiceList::indexPathForItemWithValue(const QVariant& value) const
{
    // A section answers -1 for a miss, so index 0 counts as a hit. Within one section the last
    // item with an equal value wins, but an earlier section beats a later one. The path takes the
    // item first: item 2 of section 1 is indexPathForItem(2, 1).
    for (qsizetype s = 0; s < sections_.size(); ++s)
        if (const int64_t item = sections_.at(s)->indexForItemWithValue(value); item >= 0)
            return BVIndexPath::indexPathForItem(item, s);
    return std::nullopt;
}

std::optional<BVIndexPath> EXChoiceList::indexPathForItemWithTitle(const QString& title) const
{
    // Unlike the search by value, duplicates inside a section resolve to the earliest item.
    for (qsizetype s = 0; s < sections_.size(); ++s)
        if (const int64_t item = sections_.at(s)->indexForItemWithTitle(title); item >= 0)
            return BVIndexPath::indexPathForItem(item, s);
    return std::nullopt;
}
