// EXChoiceList: the model behind pickers, pop-up and filter menus: titled sections of choice
// items, with look-ups of an item by its (section, item) index path, value or title.
#pragma once

#include "values/BVIndexPath.h"
#include "values/EXChoiceListSection.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <optional>

// Index paths are (section, item): BVIndexPath's row is the item's index in its section.
class EXChoiceList {
public:
    EXChoiceList() = default; // no title, no sections

    const QString& title() const { return title_; }
    void setTitle(const QString& title) { title_ = title; }
    const QList<std::shared_ptr<EXChoiceListSection>>& sections() const { return sections_; }
    int64_t sectionCount() const { return sections_.size(); }

    // Makes a section, appends it and answers it.
    std::shared_ptr<EXChoiceListSection> addSectionWithTitle(const QString& title);
    void addSection(const std::shared_ptr<EXChoiceListSection>& section); // null is ignored
    // Null for an index outside the sections.
    std::shared_ptr<EXChoiceListSection> sectionAtIndex(int64_t index) const;
    // Section 0, made (untitled) when the list has none yet.
    std::shared_ptr<EXChoiceListSection> firstSection();

    // Shortcuts for single-section lists; each works on firstSection(), so each of them, the
    // reads too, makes the first section when there is none.
    void addItemWithTitle(const QString& title, const QVariant& value);
    void addItemWithTitle(const QString& title, int64_t iconIndex, const QVariant& value);
    void addItem(const std::shared_ptr<EXChoiceListItem>& item);
    std::shared_ptr<EXChoiceListItem> itemAtIndex(int64_t index);
    QString titleForItemAtIndex(int64_t index);
    QVariant valueForItemAtIndex(int64_t index);
    int64_t indexForItemWithValue(const QVariant& value);
    int64_t indexForItemWithTitle(const QString& title);
    int64_t itemCount();

    // Null (a null title, an invalid value) for no path, a missing section or a missing item.
    std::shared_ptr<EXChoiceListItem> itemAtIndexPath(const std::optional<BVIndexPath>& path) const;
    QString titleForItemAtIndexPath(const std::optional<BVIndexPath>& path) const;
    QVariant valueForItemAtIndexPath(const std::optional<BVIndexPath>& path) const;

    // The first match, sections searched in order; nothing when no section has it.
    std::optional<BVIndexPath> indexPathForItemWithValue(const QVariant& value) const;
    std::optional<BVIndexPath> indexPathForItemWithTitle(const QString& title) const;

private:
    QString title_;
    QList<std::shared_ptr<EXChoiceListSection>> sections_;
};
