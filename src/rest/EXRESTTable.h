// EXRESTTable: a REST message in the plain form read into one flat table of elements: names as
// small numbers, texts as places in the received bytes (or decoded where entities or UTF-8 made
// them differ), and each element's children as the index range that follows it. Reading a sync
// message this way makes no object per element; what the plain form refuses goes to the tree.
#pragma once

#include "rest/EXRESTPlainForm.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <vector>

// Where a read of one element's children in document order stands: the next child (0 before
// the first), and the names of the children before it (bit n: table name n, for n < 64).
struct EXRESTChildCursor {
    uint32_t next = 0;
    uint64_t namesPassed = 0;
};

class EXRESTTable : private EXRESTPlainForm::Sink {
public:
    // Reads the whole document, keeping (sharing) its bytes. False, leaving an empty table, for
    // anything but the plain form (see EXRESTPlainForm), for elements nesting `maximumDepth`
    // deep or more, and for more than `maximumNodes` elements: the same limits the tree has.
    bool read(const QByteArray& data, int maximumDepth, qsizetype maximumNodes);

    // Elements in document order; 0 is the root once a read succeeded.
    uint32_t count() const { return uint32_t(elements_.size()); }
    const QString& name(uint32_t element) const { return names_[elements_[element].name]; }
    // The number of a name, or -1 when no element has it.
    int64_t nameId(const QString& name) const { return nameIds_.value(name, -1); }
    bool hasNameId(uint32_t element, int64_t id) const { return elements_[element].name == id; }
    uint32_t nameIdOf(uint32_t element) const { return elements_[element].name; }
    // Children of `element` run from element + 1 to end(element), each child c followed by the
    // next at end(c).
    uint32_t end(uint32_t element) const { return elements_[element].end; }
    uint32_t childCount(uint32_t element) const { return elements_[element].childCount; }

    // The element's text as a tree node holds it: null when it had none, untrimmed.
    QString content(uint32_t element) const;
    // The text trimmed at both ends as a tree node reads it; null without text, else not null.
    QString stringValue(uint32_t element) const;
    // Calls `read` with the trimmed text as a view (empty without text) and answers its result.
    template<typename Read>
    auto withTrimmedText(uint32_t element, Read&& read) const
    {
        const Element& e = elements_[element];
        if (e.text == Text::Literal) {
            // Literal text is ASCII: widened on the stack, values being short.
            constexpr qsizetype kOnStack = 64;
            if (e.textLength <= kOnStack) {
                char16_t wide[kOnStack];
                const char* bytes = data_.constData() + e.textOffset;
                for (uint32_t i = 0; i < e.textLength; ++i)
                    wide[i] = char16_t(uchar(bytes[i]));
                return read(QStringView(wide, e.textLength).trimmed());
            }
            const QString text = QString::fromLatin1(data_.constData() + e.textOffset,
                                                     qsizetype(e.textLength));
            return read(QStringView(text).trimmed());
        }
        if (e.text == Text::Decoded)
            return read(QStringView(texts_[e.textOffset]).trimmed());
        return read(QStringView());
    }

private:
    enum class Text : uint8_t { None, Literal, Decoded };
    struct Element {
        uint32_t name;
        uint32_t end;
        uint32_t childCount;
        uint32_t textOffset; // Literal: into the bytes; Decoded: into texts_
        uint32_t textLength; // Literal only
        Text text;
    };

    bool startElement(uint32_t id, const QString& name) override;
    void endElement() override;
    void literalText(qsizetype offset, qsizetype length) override;
    void decodedText(QStringView text) override;
    // Joins a further piece to the open element's text.
    template<typename Piece>
    void appendText(Piece text);
    void clear();

    QByteArray data_;
    std::vector<Element> elements_;
    std::vector<QString> texts_;
    std::vector<QString> names_;
    QHash<QString, uint32_t> nameIds_;
    std::vector<uint32_t> open_; // open elements; the top is the active one
    int maximumDepth_ = 0;
    qsizetype maximumNodes_ = 0;
};
