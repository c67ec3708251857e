// Fuzz target of the REST reply parser: any bytes either fail to parse or give a tree whose every
// reader, lookup and object read answers without fault, and whose texts written back as CDATA
// parse to the same text. The plain form read straight from the bytes must answer exactly what
// the XML reader alone answers: the same acceptance and the same tree; and the body read into a
// flat table must answer what the tree answers, element by element and value by value.
#include "core/Log.h"
#include "rest/EXRESTAdaptor.h"
#include "rest/EXRESTBody.h"
#include "rest/EXRESTContent.h"
#include "rest/EXRESTElement.h"
#include "rest/EXRESTNode.h"
#include "rest/EXRESTResponse.h"
#include "rest/EXRESTResponseHandler.h"
#include "rest/EXRESTSerializable.h"

#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Reads every kind of field under the names sync replies use.
struct AnyRecord : EXRESTSerializable {
    // Only the name is written, while reading asks for eight fields and an id, so a record written
    // here and read back would not equal a fully read one.
    void writeWithAdaptor(EXRESTAdaptor& a) const override
    {
        a.beginObjectWithName(QStringLiteral("task"));
        a.appendString(name, QStringLiteral("name"));
        a.endObjectWithName(QStringLiteral("task"));
    }
    // Reads the fields in one fixed order and lets a missing one pass: only the last read, of the
    // name, decides the result. A record with a name but no date is accepted, and one with all the
    // other fields but no name is refused.
    bool readWithAdaptor(EXRESTAdaptor& a) override
    {
        // The answer is kept, not acted on, so the fields are read even from an element that is
        // not a task, and both sides of a comparison have to agree on that case too.
        named = a.objectValidForNameGetId(QStringLiteral("task"), &id);
        bool valid = false;
        // Counts the fields found; `valid` is set before the value comes here.
        const auto counted = [&](auto value) {
            // The bool adds 0 or 1. The name does not pass through here, so one read adds at most
            // 7.
            found += valid;
            return value;
        };
        created = counted(a.dateValid(valid, QStringLiteral("created")));
        masterId = counted(a.integerValid(valid, QStringLiteral("masterId")));
        mask = counted(a.bitmaskValid(valid, QStringLiteral("mask")));
        weight = counted(a.doubleValid(valid, QStringLiteral("weight")));
        color = counted(a.rgbColorValid(valid, QStringLiteral("color")));
        projectRef = counted(a.idRefValid(valid, QStringLiteral("projectRef")));
        flagged = counted(a.booleanValid(valid, QStringLiteral("flagged")));
        name = a.stringValid(valid, QStringLiteral("name"));
        return valid;
    }
    bool operator==(const AnyRecord& o) const
    {
        // Stricter than plain equality where that would hide a difference: the weight is compared
        // by its bytes, so a NaN equals the same NaN but 0.0 differs from -0.0, and a null name
        // differs from an empty one, which QString's own comparison treats as equal.
        return named == o.named && id == o.id && created == o.created
            && created.isValid() == o.created.isValid() && masterId == o.masterId
            && mask == o.mask && memcmp(&weight, &o.weight, sizeof weight) == 0
            && color == o.color && projectRef == o.projectRef && flagged == o.flagged
            && name == o.name && name.isNull() == o.name.isNull() && found == o.found;
    }
    bool named = false;
    int64_t id = 0;
    QDateTime created;
    int64_t masterId = 0;
    int64_t mask = 0;
    double weight = 0;
    int64_t color = 0;
    int64_t projectRef = 0;
    bool flagged = false;
    QString name;
    int found = 0;
};

// What a parser makes of line ends: CR LF and a lone CR become LF.
QString normalizedLineEnds(QString text)
{
    // The pair has to go first: with the lone CR replaced first, CR LF would end as two line
    // feeds. "a\r\nb\rc" becomes "a\nb\nc".
    return text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
}

// Writes the text as the content of one element, parses that and compares. The expected text is
// trimmed after its line ends are normalized, so blanks and line breaks at its ends do not count
// as a difference.
void checkWrittenBack(const QString& text)
{
    // An empty text is left out, so nothing is asserted about how an empty element reads back.
    if (text.isEmpty())
        return;
    EXRESTContent content;
    content.appendValueElementStringValue(QStringLiteral("s"), text);
    const auto again = EXRESTResponse(content.content().toUtf8()).parseData();
    if (!again || again->stringValueFromContent() != normalizedLineEnds(text).trimmed())
        std::abort();
}

// Compares two trees node by node, in the order of their children. Null and empty content count as
// different, because callers can tell them apart through isNull().
bool sameTree(const EXRESTNode* a, const EXRESTNode* b)
{
    // Two missing trees are the same; one missing tree is a difference.
    if (!a || !b)
        return a == b;
    if (a->name() != b->name() || a->attributes() != b->attributes()
        || a->content() != b->content() || a->content().isNull() != b->content().isNull()
        || a->subNodes().size() != b->subNodes().size())
        return false;
    for (size_t i = 0; i < a->subNodes().size(); ++i) {
        if (!sameTree(a->subNodes()[i].get(), b->subNodes()[i].get()))
            return false;
    }
    return true;
}

// Parses the bytes with two handlers under the same limits. The roots are compared even when both
// refuse the input, so what a handler leaves behind after a refusal has to match as well.
void compareWithTheReader(const QByteArray& bytes)
{
    // The values are matched to the fields of Limits by position, so a field added or moved there
    // needs the same change here.
    const EXRESTResponseHandler::Limits limits{
        EXRESTResponse::kMaximumDataSize, EXRESTResponse::kMaximumDepth,
        EXRESTResponse::kMaximumNodes, EXRESTResponse::kMaximumAttributes,
        EXRESTResponse::kMaximumTotalAttributes};
    EXRESTResponseHandler direct(limits);
    EXRESTResponseHandler reader(limits);
    if (direct.parse(bytes) != reader.parseWithXmlReaderOnly(bytes)
        || !sameTree(direct.rootNode(), reader.rootNode()))
        std::abort();
}

// NaN is unequal to itself, so plain == would report a difference where both sides read NaN.
// Unlike the weight in AnyRecord, 0.0 and -0.0 pass as equal here.
bool sameDouble(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

// A list that could not be read differs from an empty one. When both are absent, the test of a in
// the loop condition keeps the body from running.
bool sameObjects(const std::optional<std::vector<std::shared_ptr<AnyRecord>>>& a,
                 const std::optional<std::vector<std::shared_ptr<AnyRecord>>>& b)
{
    if (a.has_value() != b.has_value() || (a && a->size() != b->size()))
        return false;
    for (size_t i = 0; a && i < a->size(); ++i) {
        if (!(*(*a)[i] == *(*b)[i]))
            return false;
    }
    return true;
}

// Collects the children so that two elements can be walked side by side by index, which the
// callback form does not allow.
std::vector<EXRESTElement> children(const EXRESTElement& element)
{
    std::vector<EXRESTElement> list;
    element.forEachChild([&](const EXRESTElement& child) { list.push_back(child); });
    return list;
}

// What a lookup found, compared without going down (the walk below compares every element).
bool sameFound(const EXRESTElement& a, const EXRESTElement& b)
{
    // Two null elements still go through the name, content and count, so a null element has to
    // answer these calls too.
    return a.isNull() == b.isNull() && a.name() == b.name() && a.content() == b.content()
        && a.childCount() == b.childCount();
}

// Element by element: names, texts, every typed value, lookups, lists and object reads.
bool sameElements(const EXRESTElement& a, const EXRESTElement& b)
{
    // Past this point both elements exist, so the readers below are not called on a null one.
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    const auto sameText = [](const QString& x, const QString& y) {
        return x == y && x.isNull() == y.isNull();
    };
    if (a.name() != b.name() || !sameText(a.content(), b.content())
        || a.childCount() != b.childCount()
        || !sameText(a.stringValueFromContent(), b.stringValueFromContent())
        || a.integerValueFromContent() != b.integerValueFromContent()
        || a.bitPatternValueFromContent() != b.bitPatternValueFromContent()
        || !sameDouble(a.doubleValueFromContent(), b.doubleValueFromContent())
        || a.booleanValueFromContent() != b.booleanValueFromContent()
        || a.dateValueFromContent() != b.dateValueFromContent()
        || a.rgbColorValueFromContent() != b.rgbColorValueFromContent()
        || a.idAttribute() != b.idAttribute()
        || a.integerArrayFromSubNodes() != b.integerArrayFromSubNodes()
        || a.stringArrayFromSubNodes() != b.stringArrayFromSubNodes()
        || a.isResponseAndNotEmpty(a.name()) != b.isResponseAndNotEmpty(a.name()))
        return false;
    const EXResultSet rowsA = a.integerResultSetFromSubNodes();
    const EXResultSet rowsB = b.integerResultSetFromSubNodes();
    if (rowsA.rows().size() != rowsB.rows().size())
        return false;
    for (size_t r = 0; r < rowsA.rows().size(); ++r) {
        const EXResultRow& x = rowsA.rows()[r];
        const EXResultRow& y = rowsB.rows()[r];
        // The widths have to agree first, since the loop takes its column count from the first row
        // alone.
        if (x.columns() != y.columns())
            return false;
        for (int c = 0; c < x.columns(); ++c) {
            if (x.objectForColumn(c) != y.objectForColumn(c))
                return false;
        }
    }
    EXRESTAdaptor adaptor;
    if (!sameObjects(a.objectArrayOfClass<AnyRecord>(adaptor),
                     b.objectArrayOfClass<AnyRecord>(adaptor)))
        return false;
    // The element's own name is looked up as well, which finds something only where a child
    // repeats its parent's name.
    for (const QString& name : {QStringLiteral("id"), QStringLiteral("row"), a.name()}) {
        if (!sameFound(a.subNodeNamed(name), b.subNodeNamed(name)))
            return false;
        // Covers an index below the range, the first two and the one just past the end: -1, 0, 1
        // and 3 for an element with three children.
        for (qsizetype i : {qsizetype(-1), qsizetype(0), qsizetype(1), a.childCount()}) {
            if (!sameFound(a.subNodeAt(i, name), b.subNodeAt(i, name)))
                return false;
        }
    }
    const auto childrenA = children(a);
    const auto childrenB = children(b);
    if (childrenA.size() != childrenB.size())
        return false;
    for (size_t i = 0; i < childrenA.size(); ++i) {
        if (!sameElements(childrenA[i], childrenB[i]))
            return false;
    }
    return true;
}

// Reads one response both ways. The table has to be null exactly when there is no tree, and the
// tree stays in a local because the element made from it holds only a raw pointer.
void compareTheTableWithTheTree(const QByteArray& bytes)
{
    const EXRESTResponse response(bytes);
    const auto tree = response.parseData();
    const EXRESTBody body = response.readBody();
    if (!tree != body.isNull() || (tree && !sameElements(EXRESTElement(tree.get()), body.root())))
        std::abort();
}

// Calls the readers on each node of the tree. Apart from the write-back check the results are
// dropped: a crash or a sanitizer report is the finding here.
void exercise(const EXRESTNode& root)
{
    EXRESTAdaptor adaptor;
    // A list of nodes still to visit takes the place of recursion. It holds plain pointers into
    // the tree, so the root has to outlive the walk.
    std::vector<const EXRESTNode*> pending { &root };
    while (!pending.empty()) {
        const EXRESTNode* node = pending.back();
        pending.pop_back();
        node->integerValueFromContent();
        node->doubleValueFromContent();
        node->booleanValueFromContent();
        node->dateValueFromContent();
        node->rgbColorValueFromContent();
        checkWrittenBack(node->stringValueFromContent());
        node->integerArrayFromSubNodes();
        node->stringArrayFromSubNodes();
        node->integerResultSetFromSubNodes();
        EXRESTElement(node).objectArrayOfClass<AnyRecord>(adaptor);
        EXRESTNode::responseNodeIsValidAndNotEmpty(node, node->name());
        EXRESTNode::validSubNode(node, QStringLiteral("id"));
        EXRESTNode::validSubNode(node, 0, QStringLiteral("int"));
        qsizetype index = 0;
        // Stepping past each hit makes the next lookup start after the row just found.
        while (EXRESTNode::nextValidSubNode(node, &index, QStringLiteral("row")))
            ++index;
        for (const auto& child : node->subNodes())
            pending.push_back(child.get());
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    platform::setLogSink([](const QString&) {}); // every refused input logs a line
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    compareWithTheReader(bytes);
    compareTheTableWithTheTree(bytes);
    // Only accepted input gets this far; for refused bytes the two comparisons above are the whole
    // test.
    if (const auto root = EXRESTResponse(bytes).parseData())
        exercise(*root);
    return 0;
}
