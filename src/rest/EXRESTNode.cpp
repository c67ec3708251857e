/*
 * Grows a tree of message elements from parser events and answers lookups and typed values from
 * it. A start event sets a node's name and attributes, character events gather its text, and
 * addSubNode hangs children under it. Typed readers trim that text on each call and leave its
 * reading to EXRESTFormat, while list readers and response checks go through an EXRESTElement made
 * for the call. Lookups by name in large nodes share a lazily built index, which adding a child
 * discards.
 */
#include "rest/EXRESTNode.h"

#include "rest/EXRESTElement.h"
#include "rest/EXRESTFormat.h"

EXRESTNode::~EXRESTNode() = default;

EXRESTNode* EXRESTNode::addSubNode(std::unique_ptr<EXRESTNode> node)
{
    // A reference got earlier from mapNamesToSubNodes dangles after this; the next call there
    // builds an index that includes the new child.
    nameIndex_.reset();
    subNodes_.push_back(std::move(node));
    return subNodes_.back().get();
}

const QHash<QString, const EXRESTNode*>& EXRESTNode::mapNamesToSubNodes() const
{
    if (!nameIndex_) {
        nameIndex_ = std::make_unique<QHash<QString, const EXRESTNode*>>();
        nameIndex_->reserve(qsizetype(subNodes_.size()));
        for (const auto& child : subNodes_) {
            // Inserting without this test would replace the entry, so the last duplicate would win
            // and disagree with the scan in validSubNode.
            if (!nameIndex_->contains(child->name())) // the first of each name
                nameIndex_->insert(child->name(), child.get());
        }
    }
    return *nameIndex_;
}

void EXRESTNode::processStartElement(const QString& name, const QMap<QString, QString>& attributes)
{
    name_ = name;
    attributes_ = attributes;
}

void EXRESTNode::processCharacters(QStringView text)
{
    // Pieces join without a separator, "12" then "3" reading as 123, so trimming has to wait until
    // the value is read.
    if (content_.isNull())
        content_ = text.toString();
    else
        content_ += text;
}

void EXRESTNode::processCharacters(QLatin1String text)
{
    if (content_.isNull())
        content_ = QString(text);
    else
        content_ += text;
}

QString EXRESTNode::stringValueFromContent() const
{
    if (content_.isNull())
        return QString();
    QString text = trimmedContent();
    if (text.isNull())
        text = QLatin1String(""); // white space alone is an empty text, not no text
    return text;
}

int32_t EXRESTNode::integerValueFromContent() const
{
    return EXRESTFormat::integerFromElementText(trimmedContent());
}

int32_t EXRESTNode::bitPatternValueFromContent() const
{
    return EXRESTFormat::bitPatternFromElementText(trimmedContent());
}

double EXRESTNode::doubleValueFromContent() const
{
    return EXRESTFormat::doubleFromElementText(trimmedContent());
}

bool EXRESTNode::booleanValueFromContent() const
{
    return EXRESTFormat::booleanFromText(trimmedContent());
}

QDateTime EXRESTNode::dateValueFromContent() const
{
    return EXRESTFormat::dateFromElementText(trimmedContent());
}

int64_t EXRESTNode::rgbColorValueFromContent() const
{
    return EXRESTFormat::rgbColorFromElementText(trimmedContent());
}

std::vector<int64_t> EXRESTNode::integerArrayFromSubNodes() const
{
    return EXRESTElement(this).integerArrayFromSubNodes();
}

QStringList EXRESTNode::stringArrayFromSubNodes() const
{
    return EXRESTElement(this).stringArrayFromSubNodes();
}

EXResultSet EXRESTNode::integerResultSetFromSubNodes() const
{
    return EXRESTElement(this).integerResultSetFromSubNodes();
}

bool EXRESTNode::responseNodeIsValid(const EXRESTNode* node, const QString& methodName)
{
    return EXRESTElement(node).isResponse(methodName);
}

bool EXRESTNode::responseNodeIsValidAndNotEmpty(const EXRESTNode* node, const QString& methodName)
{
    return EXRESTElement(node).isResponseAndNotEmpty(methodName);
}

const EXRESTNode* EXRESTNode::validSubNode(const EXRESTNode* node, const QString& name)
{
    if (!node)
        return nullptr;
    // An object's few fields are found faster by looking than through a name index built for
    // each object; long lists get the index.
    constexpr size_t kLinearLookUpLimit = 32;
    // Both ways find the first of equal names, so the limit affects only the cost: 32 children are
    // scanned, 33 go through the index.
    if (node->subNodes_.size() <= kLinearLookUpLimit) {
        for (const auto& child : node->subNodes_)
            if (child->name() == name)
                return child.get();
        return nullptr;
    }
    return node->mapNamesToSubNodes().value(name, nullptr);
}

const EXRESTNode* EXRESTNode::validSubNode(
    const EXRESTNode* node, qsizetype index, const QString& name)
{
    if (!node || index < 0 || size_t(index) >= node->subNodes().size())
        return nullptr;
    const EXRESTNode* child = node->subNodes()[size_t(index)].get();
    return child->name() == name ? child : nullptr;
}

const EXRESTNode* EXRESTNode::nextValidSubNode(
    const EXRESTNode* node, qsizetype* index, const QString& name)
{
    // *index stays untouched here, so a loop has to stop on the null result, not on the index.
    if (!node || !index)
        return nullptr;
    const qsizetype count = qsizetype(node->subNodes().size());
    qsizetype i = std::max<qsizetype>(*index, 0);
    // With children a, b, a and *index 1, a search for a leaves *index at 2; called again with 3,
    // it answers null.
    for (; i < count; ++i) {
        const EXRESTNode* child = node->subNodes()[size_t(i)].get();
        if (child->name() == name) {
            *index = i;
            return child;
        }
    }
    *index = count;
    return nullptr;
}
