// EXChoiceListSection: an optionally titled, ordered group of choice items with a look-up of an
// item's index by its value.
#pragma once

#include "values/EXChoiceListItem.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <memory>

// Values are compared as numbers or as texts, never across the two: the number 5 and the text
// "5" are different values, while 5, 5L and 5.0 are one. A missing value (an invalid or null
// QVariant) is a value of its own, found by looking up a missing value.
class EXChoiceListSection {
public:
    explicit EXChoiceListSection(const QString& title = QString()) : title_(title) {}

    const QString& title() const { return title_; }
    const QList<std::shared_ptr<EXChoiceListItem>>& items() const { return items_; }
    int64_t itemCount() const { return items_.size(); }

    // Appends the item (a null item is ignored); of items with equal values the later one is the
    // one found by value.
    void addItem(const std::shared_ptr<EXChoiceListItem>& item);
    void addItemWithTitle(const QString& title, const QVariant& value);
    void addItemWithTitle(const QString& title, int64_t iconIndex, const QVariant& value);

    // Null (or a null title, an invalid value) for an index outside the items.
    std::shared_ptr<EXChoiceListItem> itemAtIndex(int64_t index) const;
    QString titleForItemAtIndex(int64_t index) const;
    QVariant valueForItemAtIndex(int64_t index) const;

    // -1 when no item has the value (or the title; the first item with exactly that title).
    int64_t indexForItemWithValue(const QVariant& value) const;
    int64_t indexForItemWithTitle(const QString& title) const;

private:
    QString title_;
    QList<std::shared_ptr<EXChoiceListItem>> items_;
    QHash<QString, int64_t> itemIndexesByValue_; // by a text that identifies the value
};
