// EXRESTNode: one element of a parsed REST message: name, attributes, collected text and child
// elements, with typed readers of its text and of its children.
#pragma once

#include "storage/EXResultSet.h"
#include "rest/EXRESTAdaptor.h"
#include "rest/EXRESTSerializable.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

// A node owns its children; pointers to nodes stay valid while the tree's root lives. One thread
// at a time (the name index is built lazily, also by const readers).
class EXRESTNode {
public:
    EXRESTNode() = default;
    ~EXRESTNode();
    EXRESTNode(const EXRESTNode&) = delete;
    EXRESTNode& operator=(const EXRESTNode&) = delete;

    const QString& name() const { return name_; }
    void setName(const QString& name) { name_ = name; }
    // Empty when the element has none.
    const QMap<QString, QString>& attributes() const { return attributes_; }
    // Null while the element has had no text.
    const QString& content() const { return content_; }
    void setContent(const QString& content) { content_ = content; }
    // In document order.
    const std::vector<std::unique_ptr<EXRESTNode>>& subNodes() const { return subNodes_; }
    // Appends the child and answers it.
    EXRESTNode* addSubNode(std::unique_ptr<EXRESTNode> node);
    // Room for `count` children before they are added (a parser expecting as many as a sibling
    // of the same name had); changes nothing else.
    void reserveSubNodes(size_t count) { subNodes_.reserve(count); }
    // For each name the FIRST child of that name; rebuilt after a child is added.
    const QHash<QString, const EXRESTNode*>& mapNamesToSubNodes() const;

    // Parser events.
    void processStartElement(const QString& name, const QMap<QString, QString>& attributes);
    // Appends text (character data or a CDATA block) to the content.
    void processCharacters(QStringView text);
    void processCharacters(QLatin1String text);

    // Typed readers of the node's own text, trimmed at both ends (see EXRESTFormat): no text
    // reads 0, 0, false, invalid and -1; strings read null without text, else the trimmed text.
    QString stringValueFromContent() const;
    int32_t integerValueFromContent() const;
    int32_t bitPatternValueFromContent() const;
    double doubleValueFromContent() const;
    bool booleanValueFromContent() const;
    QDateTime dateValueFromContent() const;
    int64_t rgbColorValueFromContent() const;

    // Readers over all children in order, whatever their names.
    std::vector<int64_t> integerArrayFromSubNodes() const;
    // A child without text gives a null string in its place.
    QStringList stringArrayFromSubNodes() const;
    // One row per child with one column per grandchild, each its integer value (qint64).
    EXResultSet integerResultSetFromSubNodes() const;

    // Lookups that answer null or false for a null node.
    // Whether the node is named methodName + "Response".
    static bool responseNodeIsValid(const EXRESTNode* node, const QString& methodName);
    // The same, with at least one child.
    static bool responseNodeIsValidAndNotEmpty(const EXRESTNode* node, const QString& methodName);
    // The first child named `name`.
    static const EXRESTNode* validSubNode(const EXRESTNode* node, const QString& name);
    // The child at `index` when it is named `name`.
    static const EXRESTNode* validSubNode(
        const EXRESTNode* node, qsizetype index, const QString& name);
    // From *index on, the first child named `name`, leaving *index at it (the caller steps past
    // it); when there is none, *index ends at the number of children. Null index: null.
    static const EXRESTNode* nextValidSubNode(
        const EXRESTNode* node, qsizetype* index, const QString& name);

private:
    QString trimmedContent() const { return content_.trimmed(); }

    QString name_;
    QMap<QString, QString> attributes_;
    QString content_;
    std::vector<std::unique_ptr<EXRESTNode>> subNodes_;
    mutable std::unique_ptr<QHash<QString, const EXRESTNode*>> nameIndex_;
};
