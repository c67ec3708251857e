/*
 * Answers the same questions about an element whether it is a tree node or a table entry. Each
 * method takes the node first, then the table, then a neutral value for the null element. Typed
 * readers pass their trimmed text to EXRESTFormat, and the collecting methods at the end build on
 * those readers and forEachChild. The handle owns nothing, so the tree or table must outlive it.
 */
#include "rest/EXRESTElement.h"

#include "rest/EXRESTFormat.h"

const QString& EXRESTElement::name() const
{
    // Static because the method returns a reference, which must outlive the call.
    static const QString none;
    return node_ ? node_->name() : table_ ? table_->name(index_) : none;
}

qsizetype EXRESTElement::childCount() const
{
    return node_ ? qsizetype(node_->subNodes().size()) : table_ ? table_->childCount(index_) : 0;
}

QString EXRESTElement::content() const
{
    return node_ ? node_->content() : table_ ? table_->content(index_) : QString();
}

EXRESTElement EXRESTElement::subNodeNamed(const QString& name) const
{
    if (node_)
        return EXRESTElement(EXRESTNode::validSubNode(node_, name));
    if (!table_)
        return {};
    // The name is resolved once so that the loop compares numbers; a negative id means no entry
    // can match, and the walk is skipped.
    const int64_t id = table_->nameId(name);
    if (id < 0)
        return {};
    // The first child directly follows its parent, and end(c) is the index past everything inside
    // c. If child 1 holds entries 2 and 3, end(1) is 4, so the walk goes from 1 to 4 and skips the
    // grandchildren.
    for (uint32_t c = index_ + 1; c < table_->end(index_); c = table_->end(c)) {
        if (table_->hasNameId(c, id))
            return EXRESTElement(table_, c);
    }
    return {};
}

EXRESTElement EXRESTElement::subNodeNamed(const QString& name, EXRESTChildCursor& cursor) const
{
    if (!table_)
        return subNodeNamed(name);
    // Zero marks a fresh cursor; it cannot be a child's index, since children start at index_ + 1.
    if (cursor.next == 0)
        cursor.next = index_ + 1;
    // Every child before the cursor was found through it, so its name is marked: the child at
    // the cursor is the first of its name unless the mark is there.
    if (cursor.next < table_->end(index_) && table_->name(cursor.next) == name) {
        const uint32_t id = table_->nameIdOf(cursor.next);
        // The mask has room for ids 0 to 63. A higher id gets no bit and takes the full search, as
        // its earlier use could not be recorded.
        const uint64_t bit = id < 64 ? uint64_t(1) << id : 0;
        // With children a, b, a, reading a then b leaves the cursor at the second a. The bit for a
        // is already set, so the full search answers the first a again.
        if (bit != 0 && (cursor.namesPassed & bit) == 0) {
            const uint32_t found = cursor.next;
            cursor.namesPassed |= bit;
            cursor.next = table_->end(found);
            return EXRESTElement(table_, found);
        }
    }
    // The cursor stays put here, so a field missing from the message does not disturb the next
    // one. A child that is not asked for holds the cursor, and later fields are then found by full
    // search.
    return subNodeNamed(name);
}

EXRESTElement EXRESTElement::subNodeAt(qsizetype index, const QString& name) const
{
    if (node_)
        return EXRESTElement(EXRESTNode::validSubNode(node_, index, name));
    if (!table_ || index < 0)
        return {};
    for (uint32_t c = index_ + 1; c < table_->end(index_); c = table_->end(c), --index) {
        // The position decides and the name only confirms: another name at that index gives null,
        // even if a later child would match.
        if (index == 0)
            return table_->name(c) == name ? EXRESTElement(table_, c) : EXRESTElement();
    }
    return {};
}

// The deduced return type requires this definition to stand before the readers that use it. The
// view is meant for the duration of `read`, which must return a value of its own.
template<typename Read>
auto EXRESTElement::withTrimmedText(Read&& read) const
{
    if (table_)
        return table_->withTrimmedText(index_, read);
    return read(node_ ? QStringView(node_->content()).trimmed() : QStringView());
}

QString EXRESTElement::stringValueFromContent() const
{
    return node_ ? node_->stringValueFromContent()
                 : table_ ? table_->stringValue(index_) : QString();
}

int32_t EXRESTElement::integerValueFromContent() const
{
    // Drops the fraction and clamps to 32 bits: "1,234.9" gives 1234.
    return withTrimmedText(EXRESTFormat::integerFromElementText);
}

int32_t EXRESTElement::bitPatternValueFromContent() const
{
    return withTrimmedText(EXRESTFormat::bitPatternFromElementText);
}

double EXRESTElement::doubleValueFromContent() const
{
    return withTrimmedText(EXRESTFormat::doubleFromElementText);
}

bool EXRESTElement::booleanValueFromContent() const
{
    return withTrimmedText(EXRESTFormat::booleanFromText);
}

QDateTime EXRESTElement::dateValueFromContent() const
{
    return withTrimmedText(EXRESTFormat::dateFromElementText);
}

int64_t EXRESTElement::rgbColorValueFromContent() const
{
    return withTrimmedText(EXRESTFormat::rgbColorFromElementText);
}

int64_t EXRESTElement::idAttribute() const
{
    // The plain form has no attributes.
    return EXRESTFormat::integerFromArgumentText(
        node_ ? node_->attributes().value(QStringLiteral("id")) : QString());
}

std::vector<int64_t> EXRESTElement::integerArrayFromSubNodes() const
{
    std::vector<int64_t> values;
    values.reserve(size_t(childCount()));
    forEachChild([&](const EXRESTElement& child) {
        values.push_back(child.integerValueFromContent());
    });
    return values;
}

QStringList EXRESTElement::stringArrayFromSubNodes() const
{
    QStringList values;
    values.reserve(childCount());
    forEachChild([&](const EXRESTElement& child) {
        values.append(child.stringValueFromContent());
    });
    return values;
}

EXResultSet EXRESTElement::integerResultSetFromSubNodes() const
{
    EXResultSet rows;
    forEachChild([&](const EXRESTElement& child) {
        // Each child becomes a row as wide as its own number of children, so rows of one set can
        // differ in width.
        EXResultRow row(int(child.childCount()));
        int c = 0;
        child.forEachChild([&](const EXRESTElement& cell) {
            row.setObject(QVariant::fromValue<qint64>(cell.integerValueFromContent()), c++);
        });
        rows.addRow(row);
    });
    return rows;
}

bool EXRESTElement::isResponse(const QString& methodName) const
{
    return !isNull() && name() == methodName + QLatin1String("Response");
}

bool EXRESTElement::isResponseAndNotEmpty(const QString& methodName) const
{
    return isResponse(methodName) && childCount() > 0;
}
