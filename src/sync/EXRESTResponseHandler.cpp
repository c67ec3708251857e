/*
 * Turns the XML bytes of a reply into a tree of EXRESTNode by pulling tokens from a
 * QXmlStreamReader. A start tag adds a node below the top of a stack and pushes it, text goes to
 * the top node, and an end tag pops it. The tree hangs on the root, while the stack holds plain
 * pointers into it, so both are cleared together when a parse starts and when it fails. Limits on
 * size, depth and node count end a parse early.
 */
#include "sync/EXRESTResponseHandler.h"

#include "platform/Log.h"

#include <QXmlStreamReader>

bool EXRESTResponseHandler::parse(const QByteArray& data)
{
    // Clears what an earlier parse left, so one handler can read many replies; names_ is kept, so
    // later replies share its strings.
    root_.reset();
    stack_.clear();
    nodeCount_ = 0;
    if (data.isEmpty())
        return fail(QStringLiteral("The document is empty."));
    if (data.size() > limits_.maximumDataSize) {
        return fail(QStringLiteral("The document has %1 bytes, more than the %2 accepted.")
                        .arg(data.size())
                        .arg(limits_.maximumDataSize));
    }

    QXmlStreamReader reader(data);
    // A prefixed name such as a:b is then taken whole, and its prefix needs no declaration.
    reader.setNamespaceProcessing(false);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            QMap<QString, QString> attributes;
            for (const QXmlStreamAttribute& attribute : reader.attributes())
                attributes.insert(
                    attribute.qualifiedName().toString(), attribute.value().toString());
            if (!startElement(reader.qualifiedName(), attributes)) {
                return fail(
                    QStringLiteral("The document nests deeper than %1 elements or holds more "
                                   "than %2 elements (line %3).")
                        .arg(limits_.maximumDepth)
                        .arg(limits_.maximumNodes)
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
        case QXmlStreamReader::DTD:
            // Entity declarations are what expansion attacks are built from; replies have none.
            return fail(QStringLiteral("Document type declarations are not accepted (line %1).")
                            .arg(reader.lineNumber()));
        // The reader gives this token only for entities it cannot resolve; predefined ones such as
        // &amp; arrive as characters.
        case QXmlStreamReader::EntityReference:
            return fail(QStringLiteral("Undeclared entity '%1' (line %2).")
                            .arg(reader.name().toString())
                            .arg(reader.lineNumber()));
        default: // the XML declaration, comments, processing instructions
            break;
        }
    }
    // atEnd() is also true after an error, so a document that is cut off leaves the loop and ends
    // here.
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

bool EXRESTResponseHandler::startElement(QStringView name, const QMap<QString, QString>& attributes)
{
    // Tested before the node is added: with a maximumDepth of 3, a third nested element finds a
    // stack of 2 and is accepted, a fourth is refused.
    if (qsizetype(stack_.size()) >= limits_.maximumDepth || nodeCount_ >= limits_.maximumNodes)
        return false;
    ++nodeCount_;
    auto node = std::make_unique<EXRESTNode>();
    EXRESTNode* added = node.get();
    if (!stack_.empty())
        stack_.back()->addSubNode(std::move(node));
    else if (!root_)
        root_ = std::move(node);
    else
        return false; // a second root; the XML reader refuses it first
    stack_.push_back(added);
    added->processStartElement(internedName(name), attributes);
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
    // One name is kept per hash. When two names share a hash, the first stays and the second is
    // returned as a fresh copy, correct but unshared.
    const size_t key = qHash(name);
    const auto it = names_.constFind(key);
    if (it != names_.cend() && it.value() == name)
        return it.value();
    QString copy = name.toString();
    if (it == names_.cend())
        names_.insert(key, copy);
    return copy;
}
