// EXChoiceListItem: one entry of a choice list: a title, a value, an optional icon index and an
// optional detail text.
#pragma once

#include <QString>
#include <QVariant>

#include <cstdint>
#include <memory>

class EXChoiceListItem {
public:
    EXChoiceListItem() = default; // no title, no value, no icon
    // `iconIndex` indexes an icon set the list's user chooses; -1 means no icon (-2 asks a menu
    // for its default icon, any other negative value means none). `value` may be
    // an invalid QVariant (no value); lists of this system hold integer codes or decimal id texts.
    EXChoiceListItem(const QString& title, int64_t iconIndex, const QVariant& value)
        : title_(title), iconIndex_(iconIndex), value_(value) {}
    EXChoiceListItem(const QString& title, const QVariant& value)
        : EXChoiceListItem(title, -1, value) {}

    static std::shared_ptr<EXChoiceListItem> itemWithTitle(const QString& title,
                                                           const QVariant& value)
    {
        return std::make_shared<EXChoiceListItem>(title, value);
    }
    static std::shared_ptr<EXChoiceListItem> itemWithTitle(const QString& title, int64_t iconIndex,
                                                           const QVariant& value)
    {
        return std::make_shared<EXChoiceListItem>(title, iconIndex, value);
    }

    const QString& title() const { return title_; }
    int64_t iconIndex() const { return iconIndex_; }
    const QVariant& value() const { return value_; }
    // Secondary text; null until set.
    const QString& detailText() const { return detailText_; }
    void setDetailText(const QString& text) { detailText_ = text; }

private:
    QString title_;
    int64_t iconIndex_ = -1;
    QVariant value_;
    QString detailText_;
};
