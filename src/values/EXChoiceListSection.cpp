/*
 * Stores items in order and keeps a hash from a text key of each value to the item's index, so
 * most value look-ups need no scan. valueKey() builds that key both when an item is added and when
 * a value is looked up, so the two sides must agree on it. Values without a key stay out of the
 * hash and are found by comparing items one by one. Titles are not hashed and are scanned from the
 * front.
 */
#include "values/EXChoiceListSection.h"

#include <QMetaType>

#include <cmath>
#include <limits>
#include <optional>

namespace {

// A text that two values share exactly when they are equal: integers (and booleans, and integral
// floating-point numbers) by their decimal value, other numbers by their shortest exact form,
// texts by themselves. Nothing for kinds that have no such form.
std::optional<QString> valueKey(const QVariant& value)
{
    // The bare "n" cannot clash with other keys, which start with a different letter.
    if (!value.isValid() || value.isNull())
        return QStringLiteral("n");
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
        // The shared "i" tag makes the integer width irrelevant: int 5 and long long 5 both give
        // "i5", and true gives "i1", the same as the number 1.
        return QStringLiteral("i") + QString::number(value.toLongLong());
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong v = value.toULongLong();
        // Unsigned values that fit a qint64 join the signed keys, so 5u is "i5" too; only larger
        // ones take "u".
        if (v <= qulonglong(std::numeric_limits<qint64>::max()))
            return QStringLiteral("i") + QString::number(qint64(v));
        return QStringLiteral("u") + QString::number(v);
    }
    case QMetaType::Float:
    case QMetaType::Double: {
        const double v = value.toDouble();
        // The bound keeps the cast to qint64 in range, since converting a larger double would be
        // undefined. 5.0 becomes "i5", while 0.5 and 1e19 go on to the "d" form.
        if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 9.2e18)
            return QStringLiteral("i") + QString::number(qint64(v));
        // 17 significant digits are enough to keep two different finite doubles apart.
        return QStringLiteral("d") + QString::number(v, 'g', 17);
    }
    case QMetaType::QString:
        return QStringLiteral("s") + value.toString();
    case QMetaType::QByteArray:
        // Hex keeps every byte distinct, and the tag separates bytes from text: the byte array "5"
        // is "b35", the string "5" is "s5".
        return QStringLiteral("b") + QString::fromLatin1(value.toByteArray().toHex());
    default:
        return std::nullopt;
    }
}

} // namespace

void EXChoiceListSection::addItem(const std::shared_ptr<EXChoiceListItem>& item)
{
    if (!item)
        return;
    // Append first, because the index stored below is size() - 1. Items are only ever appended, so
    // stored indexes stay valid.
    items_.append(item);
    // insert() replaces an existing entry, which is how the later of two equal values wins.
    if (const auto key = valueKey(item->value()))
        itemIndexesByValue_.insert(*key, items_.size() - 1);
}

void EXChoiceListSection::addItemWithTitle(const QString& title, const QVariant& value)
{
    addItem(EXChoiceListItem::itemWithTitle(title, value));
}

void EXChoiceListSection::addItemWithTitle(const QString& title, int64_t iconIndex,
                                           const QVariant& value)
{
    addItem(EXChoiceListItem::itemWithTitle(title, iconIndex, value));
}

std::shared_ptr<EXChoiceListItem> EXChoiceListSection::itemAtIndex(int64_t index) const
{
    // QList::at() requires a valid index, so both ends are tested first.
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QString EXChoiceListSection::titleForItemAtIndex(int64_t index) const
{
    const auto item = itemAtIndex(index);
    return item ? item->title() : QString();
}

QVariant EXChoiceListSection::valueForItemAtIndex(int64_t index) const
{
    const auto item = itemAtIndex(index);
    return item ? item->value() : QVariant();
}

int64_t EXChoiceListSection::indexForItemWithValue(const QVariant& value) const
{
    // A keyed value is settled by the hash alone, with -1 for a miss. The scan for other kinds
    // runs backwards so that the latest equal item wins there as well.
    if (const auto key = valueKey(value))
        return itemIndexesByValue_.value(*key, -1);
    // Kinds without a key are rare (no list of this system holds one): compare one by one.
    for (qsizetype i = items_.size() - 1; i >= 0; --i)
        if (items_.at(i)->value() == value)
            return i;
    return -1;
}

int64_t EXChoiceListSection::indexForItemWithTitle(const QString& title) const
{
    for (qsizetype i = 0; i < items_.size(); ++i)
        if (items_.at(i)->title() == title)
            return i;
    return -1;
}
