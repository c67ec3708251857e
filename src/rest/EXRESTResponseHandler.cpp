#include "rest/EXRESTResponseHandler.h"

#include "core/Log.h"

#include <QByteArrayView>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstring>

bool EXRESTResponseHandler::parse(const QByteArray& data)
{
    return parse(data, true);
}

bool EXRESTResponseHandler::parseWithXmlReaderOnly(const QByteArray& data)
{
    return parse(data, false);
}

void EXRESTResponseHandler::clear()
{
    root_.reset();
    stack_.clear();
    nodeCount_ = 0;
    attributeCount_ = 0;
}

bool EXRESTResponseHandler::parse(const QByteArray& data, bool direct)
{
    clear();
    if (data.isEmpty())
        return fail(QStringLiteral("The document is empty."));
    if (data.size() > limits_.maximumDataSize) {
        return fail(QStringLiteral("The document has %1 bytes, more than the %2 accepted.")
                        .arg(data.size())
                        .arg(limits_.maximumDataSize));
    }

    // The plain form holds nothing the look below refuses (no attribute, no declaration but the
    // writers' own), so a document it reads needs no look first; it is for the reader.
    if (direct) {
        if (parsePlainForm(data))
            return true;
        clear();
    }
    QString reason;
    if (!prescan(data, &reason))
        return fail(reason);

    QXmlStreamReader reader(data);
    reader.setNamespaceProcessing(false);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            QMap<QString, QString> attributes;
            // Read through a const list: iterating the reader's own list as a mutable one would
            // copy it at every element.
            const QXmlStreamAttributes found = reader.attributes();
            for (const QXmlStreamAttribute& attribute : found)
                attributes.insert(
                    attribute.qualifiedName().toString(), attribute.value().toString());
            if (!startElement(reader.qualifiedName(), attributes)) {
                return fail(
                    QStringLiteral("The document nests deeper than %1 elements or holds more "
                                   "than %2 elements or %3 attributes (line %4).")
                        .arg(limits_.maximumDepth)
                        .arg(limits_.maximumNodes)
                        .arg(limits_.maximumTotalAttributes)
                        .arg(reader.lineNumber()));
            }
            break;
        }
        case QXmlStreamReader::EndElement:
            endElement();
            break;
        case QXmlStreamReader::Characters:
            characters(reader.text());
            break;
        case QXmlStreamReader::DTD: // refused by the look before, in case it got past
            return fail(QStringLiteral("Document type declarations are not accepted (line %1).")
                            .arg(reader.lineNumber()));
        case QXmlStreamReader::EntityReference:
            return fail(QStringLiteral("Undeclared entity '%1' (line %2).")
                            .arg(reader.name().toString())
                            .arg(reader.lineNumber()));
        default: // the XML declaration, comments, processing instructions
            break;
        }
    }
    if (reader.hasError()) {
        return fail(QStringLiteral("%1 (line %2, column %3).")
                        .arg(reader.errorString())
                        .arg(reader.lineNumber())
                        .arg(reader.columnNumber()));
    }
    if (!root_)
        return fail(QStringLiteral("The document has no element."));
    return true;
}

bool EXRESTResponseHandler::prescan(const QByteArray& data, QString* reason) const
{
    const char* p = data.constData();
    const char* const end = p + data.size();
    // Skips to just past `terminator`, or to the end.
    const auto skipPast = [&](const char* from, const char* terminator) {
        const QByteArrayView rest(from, end - from);
        const qsizetype at = rest.indexOf(QByteArrayView(terminator));
        return at < 0 ? end : from + at + qstrlen(terminator);
    };
    const auto startsWith = [&](const char* at, const char* prefix) {
        return QByteArrayView(at, end - at).startsWith(QByteArrayView(prefix));
    };
    qsizetype totalAttributes = 0;
    while (p < end) {
        p = static_cast<const char*>(memchr(p, '<', size_t(end - p)));
        if (!p)
            break;
        // Most of a reply is plain tags: the byte after "<" tells them from the rest.
        const char next = p + 1 < end ? p[1] : '\0';
        if (next == '!' && startsWith(p, "<![CDATA[")) {
            p = skipPast(p + 9, "]]>");
        } else if (next == '!' && startsWith(p, "<!--")) {
            p = skipPast(p + 4, "-->");
        } else if (next == '?') {
            p = skipPast(p + 2, "?>");
        } else if (next == '!') {
            // Entity declarations are what expansion attacks are built from; replies have none.
            *reason = QStringLiteral("Document type declarations are not accepted.");
            return false;
        } else {
            // A tag: each attribute has one "=" outside quoted values.
            int attributes = 0;
            char quote = 0;
            for (++p; p < end && (quote || *p != '>'); ++p) {
                if (quote) {
                    if (*p == quote)
                        quote = 0;
                } else if (*p == '"' || *p == '\'') {
                    quote = *p;
                } else if (*p == '=') {
                    if (++attributes > limits_.maximumAttributes) {
                        *reason = QStringLiteral("An element has more than %1 attributes.")
                                      .arg(limits_.maximumAttributes);
                        return false;
                    }
                    if (++totalAttributes > limits_.maximumTotalAttributes) {
                        *reason = QStringLiteral("The document has more than %1 attributes.")
                                      .arg(limits_.maximumTotalAttributes);
                        return false;
                    }
                }
            }
        }
    }
    return true;
}

bool EXRESTResponseHandler::parsePlainForm(const QByteArray& data)
{
    plainData_ = &data;
    const bool read = plainForm_.read(data, *this) && root_ != nullptr;
    plainData_ = nullptr;
    return read;
}

bool EXRESTResponseHandler::startElement(uint32_t, const QString& name)
{
    static const QMap<QString, QString> none;
    return startElement(name, none);
}

void EXRESTResponseHandler::literalText(qsizetype offset, qsizetype length)
{
    if (!stack_.empty())
        stack_.back()->processCharacters(QLatin1String(plainData_->constData() + offset, length));
}

void EXRESTResponseHandler::decodedText(QStringView text)
{
    characters(text);
}

bool EXRESTResponseHandler::startElement(QStringView name, const QMap<QString, QString>& attributes)
{
    return startElement(internedName(name), attributes);
}

bool EXRESTResponseHandler::startElement(const QString& name,
                                         const QMap<QString, QString>& attributes)
{
    if (qsizetype(stack_.size()) >= limits_.maximumDepth || nodeCount_ >= limits_.maximumNodes
        || attributes.size() > limits_.maximumTotalAttributes - attributeCount_)
        return false;
    ++nodeCount_;
    attributeCount_ += attributes.size();
    auto node = std::make_unique<EXRESTNode>();
    EXRESTNode* added = node.get();
    if (!stack_.empty()) {
        // The objects of a list share their fields: each gets room for as many as the one
        // before it had, up to what an object holds, instead of growing field by field.
        constexpr size_t kMostFieldsReserved = 64;
        const auto& siblings = stack_.back()->subNodes();
        if (!siblings.empty() && siblings.back()->name() == name)
            node->reserveSubNodes(
                std::min(siblings.back()->subNodes().size(), kMostFieldsReserved));
        stack_.back()->addSubNode(std::move(node));
    } else if (!root_) {
        root_ = std::move(node);
    } else {
        return false; // a second root; the XML reader refuses it first
    }
    stack_.push_back(added);
    added->processStartElement(name, attributes);
    return true;
}

void EXRESTResponseHandler::endElement()
{
    if (!stack_.empty())
        stack_.pop_back();
}

void EXRESTResponseHandler::characters(QStringView text)
{
    if (!stack_.empty())
        stack_.back()->processCharacters(text);
}

bool EXRESTResponseHandler::fail(const QString& reason)
{
    root_.reset();
    stack_.clear();
    platform::log(QStringLiteral("ERROR: Could not parse XML: ") + reason);
    return false;
}

QString EXRESTResponseHandler::internedName(QStringView name)
{
    const size_t key = qHash(name);
    const auto it = names_.constFind(key);
    if (it != names_.cend() && it.value() == name)
        return it.value();
    QString copy = name.toString();
    if (it == names_.cend())
        names_.insert(key, copy);
    return copy;
}
