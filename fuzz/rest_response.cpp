// Fuzz target of the REST reply parser: any bytes either fail to parse or give a tree whose every
// reader, lookup and object read answers without fault, and whose texts written back as CDATA
// parse to the same text. The plain form read straight from the bytes must answer exactly what
// the XML reader alone answers: the same acceptance and the same tree.
#include "core/Log.h"
#include "rest/EXRESTAdaptor.h"
#include "rest/EXRESTContent.h"
#include "rest/EXRESTNode.h"
#include "rest/EXRESTResponse.h"
#include "rest/EXRESTResponseHandler.h"
#include "rest/EXRESTSerializable.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Reads every kind of field under the names sync replies use.
struct AnyRecord : EXRESTSerializable {
    void writeWithAdaptor(EXRESTAdaptor& a) const override
    {
        a.beginObjectWithName(QStringLiteral("task"));
        a.appendString(name, QStringLiteral("name"));
        a.endObjectWithName(QStringLiteral("task"));
    }
    bool readWithAdaptor(EXRESTAdaptor& a) override
    {
        int64_t id = 0;
        a.objectValidForNameGetId(QStringLiteral("task"), &id);
        bool valid = false;
        a.dateValid(valid, QStringLiteral("created"));
        a.integerValid(valid, QStringLiteral("masterId"));
        a.doubleValid(valid, QStringLiteral("weight"));
        a.rgbColorValid(valid, QStringLiteral("color"));
        a.idRefValid(valid, QStringLiteral("projectRef"));
        a.booleanValid(valid, QStringLiteral("flagged"));
        name = a.stringValid(valid, QStringLiteral("name"));
        return valid;
    }
    QString name;
};

// What a parser makes of line ends: CR LF and a lone CR become LF.
QString normalizedLineEnds(QString text)
{
    return text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
}

void checkWrittenBack(const QString& text)
{
    if (text.isEmpty())
        return;
    EXRESTContent content;
    content.appendValueElementStringValue(QStringLiteral("s"), text);
    const auto again = EXRESTResponse(content.content().toUtf8()).parseData();
    if (!again || again->stringValueFromContent() != normalizedLineEnds(text).trimmed())
        std::abort();
}

bool sameTree(const EXRESTNode* a, const EXRESTNode* b)
{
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

void compareWithTheReader(const QByteArray& bytes)
{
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

void exercise(const EXRESTNode& root)
{
    EXRESTAdaptor adaptor;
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
        node->objectArrayOfClass<AnyRecord>(adaptor);
        EXRESTNode::responseNodeIsValidAndNotEmpty(node, node->name());
        EXRESTNode::validSubNode(node, QStringLiteral("id"));
        EXRESTNode::validSubNode(node, 0, QStringLiteral("int"));
        qsizetype index = 0;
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
    if (const auto root = EXRESTResponse(bytes).parseData())
        exercise(*root);
    return 0;
}
