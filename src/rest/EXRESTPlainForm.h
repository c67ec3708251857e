// EXRESTPlainForm: reads the plain form sync messages take (elements without attributes, text,
// CDATA blocks, the predefined entities, UTF-8) straight from the bytes, handing each element and
// text to a sink. Both the node tree and the flat element table are built from it.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <vector>

class EXRESTPlainForm {
public:
    // What a read hands on, in document order.
    class Sink {
    public:
        virtual ~Sink() = default;
        // An element opens; `id` numbers its name (see names()). False refuses the document
        // (a limit).
        virtual bool startElement(uint32_t id, const QString& name) = 0;
        virtual void endElement() = 0;
        // Text of the open element taken as it stands in the bytes: ASCII, tabs and line feeds.
        virtual void literalText(qsizetype offset, qsizetype length) = 0;
        // Text of the open element decoded from the bytes (entities, UTF-8); never empty.
        virtual void decodedText(QStringView text) = 0;
    };

    // True only for a document the XML reader would accept with the same elements and texts;
    // anything else, malformed or merely unusual (an attribute, a comment, a character
    // reference, a carriage return, a name beginning with "xml", a refusal of the sink), answers
    // false, and the sink has then seen part of it.
    bool read(const QByteArray& data, Sink& sink);

    // Element names by their number, one entry per distinct name of the last read.
    const std::vector<QString>& names() const { return names_; }
    std::vector<QString> takeNames() { return std::move(names_); }

private:
    uint32_t nameId(QByteArrayView bytes);

    QString scratch_; // decoded text, reused
    std::vector<QByteArrayView> openNames_; // as they stand in the document
    std::vector<QString> names_;
    std::vector<QByteArrayView> nameBytes_; // the same names in the bytes of the last read
    // Open table of name numbers by their bytes (0: empty slot, else number + 1).
    std::vector<uint32_t> slots_;
    // By name number + 1 (0: none yet), the number of the name whose element started next the
    // last time, or kNone.
    std::vector<uint32_t> following_;
    static constexpr uint32_t kNone = UINT32_MAX;
};
