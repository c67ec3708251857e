// EXRESTElement: one element of a read REST message, wherever it is held: a node of the tree or
// an entry of the flat table. The readers answer what EXRESTNode's readers answer.
#pragma once

#include "rest/EXRESTAdaptor.h"
#include "rest/EXRESTNode.h"
#include "rest/EXRESTSerializable.h"
#include "rest/EXRESTTable.h"
#include "storage/EXResultSet.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

// A handle, copied freely: valid while the tree or table it points into lives. The null element
// (none found) answers the neutral value of each reader.
class EXRESTElement {
public:
    EXRESTElement() = default;
    explicit EXRESTElement(const EXRESTNode* node) : node_(node) { }
    EXRESTElement(const EXRESTTable* table, uint32_t index) : table_(table), index_(index) { }

    bool isNull() const { return !node_ && !table_; }
    // Empty for the null element.
    const QString& name() const;
    qsizetype childCount() const;
    // The text as held, null when the element had none (see EXRESTNode::content).
    QString content() const;

    // Calls `visit` with each child in document order.
    template<typename Visit>
    void forEachChild(Visit&& visit) const
    {
        if (node_) {
            for (const auto& child : node_->subNodes())
                visit(EXRESTElement(child.get()));
        } else if (table_) {
            for (uint32_t c = index_ + 1; c < table_->end(index_); c = table_->end(c))
                visit(EXRESTElement(table_, c));
        }
    }
    // The FIRST child named `name`, or null (see EXRESTNode::validSubNode).
    EXRESTElement subNodeNamed(const QString& name) const;
    // The same FIRST child, found at once when it is the child at `cursor` (a table's; a tree
    // node ignores it), which then moves past it: fields read in the order they were written
    // cost one comparison each. One cursor per element, fresh at the first read.
    EXRESTElement subNodeNamed(const QString& name, EXRESTChildCursor& cursor) const;
    // The child at `index` when it is named `name`, or null.
    EXRESTElement subNodeAt(qsizetype index, const QString& name) const;

    // The typed readers of EXRESTNode, of this element's text.
    QString stringValueFromContent() const;
    int32_t integerValueFromContent() const;
    int32_t bitPatternValueFromContent() const;
    double doubleValueFromContent() const;
    bool booleanValueFromContent() const;
    QDateTime dateValueFromContent() const;
    int64_t rgbColorValueFromContent() const;
    // The number in the "id" attribute as an argument reads it (0 when absent).
    int64_t idAttribute() const;

    std::vector<int64_t> integerArrayFromSubNodes() const;
    QStringList stringArrayFromSubNodes() const;
    EXResultSet integerResultSetFromSubNodes() const;
    // One object per child, each made by `make` and read by the adaptor; nullopt when an object
    // cannot be made (null) or a read fails, never a shorter list. No children: an empty list.
    template<typename T>
    std::optional<std::vector<std::shared_ptr<T>>> objectArrayOfClass(
        const std::function<std::shared_ptr<T>()>& make, EXRESTAdaptor& adaptor) const
    {
        static_assert(std::is_base_of_v<EXRESTSerializable, T>);
        std::vector<std::shared_ptr<T>> objects;
        objects.reserve(size_t(childCount()));
        bool read = true;
        forEachChild([&](const EXRESTElement& child) {
            if (!read)
                return;
            std::shared_ptr<T> object = make();
            read = object && adaptor.readObject(*object, child);
            if (read)
                objects.push_back(std::move(object));
        });
        if (!read)
            return std::nullopt;
        return objects;
    }
    template<typename T>
    std::optional<std::vector<std::shared_ptr<T>>> objectArrayOfClass(EXRESTAdaptor& adaptor) const
    {
        return objectArrayOfClass<T>([] { return std::make_shared<T>(); }, adaptor);
    }

    // Whether the element is named methodName + "Response" (and has a child).
    bool isResponse(const QString& methodName) const;
    bool isResponseAndNotEmpty(const QString& methodName) const;

private:
    // Calls `read` with the trimmed text as a view.
    template<typename Read>
    auto withTrimmedText(Read&& read) const;

    const EXRESTNode* node_ = nullptr;
    const EXRESTTable* table_ = nullptr;
    uint32_t index_ = 0;
};
