// EXRESTResponseHandler: turns the events of one XML parse into a tree of EXRESTNode, within
// limits on size, depth and element count that keep a hostile reply from exhausting the process.
#pragma once

#include "rest/EXRESTNode.h"

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QString>
#include <QStringView>

#include <array>
#include <memory>
#include <utility>
#include <vector>

class EXRESTResponseHandler {
public:
    struct Limits {
        qsizetype maximumDataSize; // bytes of the document
        int maximumDepth; // elements open at once
        qsizetype maximumNodes; // elements in all
        int maximumAttributes; // attributes of one element
        qsizetype maximumTotalAttributes; // attributes of all elements together
    };

    explicit EXRESTResponseHandler(const Limits& limits) : limits_(limits) { }

    // Parses the whole document (UTF-8 unless it declares otherwise; no namespace processing,
    // no document type declaration, no entities beyond the predefined ones). On failure logs
    // "ERROR: Could not parse XML: " and the reason, drops the tree and answers false.
    bool parse(const QByteArray& data);
    // The same through Qt's XML reader alone, without first reading the plain form directly
    // (what parse answers must not differ from it).
    bool parseWithXmlReaderOnly(const QByteArray& data);

    // The first element started; null before a parse or after a failed one.
    const EXRESTNode* rootNode() const { return root_.get(); }
    std::unique_ptr<EXRESTNode> takeRootNode() { return std::move(root_); }

    // Parser events. startElement answers false when the element would pass a limit.
    bool startElement(QStringView name, const QMap<QString, QString>& attributes);
    bool startElement(const QString& name, const QMap<QString, QString>& attributes);
    void endElement();
    // Character data or a CDATA block, appended to the active element's text; dropped outside
    // the root.
    void characters(QStringView text);

private:
    // A linear look over the bytes before the XML reader parses them, for what it would spend
    // too long on: a document type declaration, an element with very many attributes (the
    // reader checks each attribute against all earlier ones), or more attributes in all than a
    // tree may hold (each costs far more memory as a node's map entry than as text). False with
    // the reason.
    bool prescan(const QByteArray& data, QString* reason) const;
    bool parse(const QByteArray& data, bool direct);
    // Reads the plain form the sync replies take (elements without attributes, text, CDATA
    // blocks, the predefined entities, UTF-8) straight from the bytes. It answers true only for a
    // document the XML reader would accept with the same tree; anything else, malformed or
    // merely unusual (a comment, a character reference, a carriage return, a limit reached),
    // answers false and leaves the document to the reader.
    bool parsePlainForm(const QByteArray& data);
    void clear();
    bool fail(const QString& reason);
    // One shared string per distinct element name, so a long list does not hold a copy of its
    // item name per element.
    QString internedName(QStringView name);
    QString internedName(QByteArrayView latin1);

    Limits limits_;
    std::unique_ptr<EXRESTNode> root_;
    std::vector<EXRESTNode*> stack_; // open elements; the top is the active one
    qsizetype nodeCount_ = 0;
    qsizetype attributeCount_ = 0;
    QHash<size_t, QString> names_;
    QString scratch_; // the plain-form reader's text, reused
    // The plain-form reader's open element names, as they stand in the document.
    std::vector<QByteArrayView> openNames_;
    // Names already read, by their bytes, before the lookup above.
    std::array<std::pair<QByteArray, QString>, 128> byteNames_;
    size_t byteNameCount_ = 0;
};
