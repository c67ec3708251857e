/*
 * Fills the flat element table from the events of one EXRESTPlainForm pass, then answers text
 * queries on it. read() empties the table, runs the reader with this object as its sink and
 * finally takes over the reader's names, which the elements refer to by index. The stack of open
 * elements ties each text or end event to the element it belongs to, so texts and ends must arrive
 * while an element is open.
 */
#include "rest/EXRESTTable.h"

void EXRESTTable::clear()
{
    data_.clear();
    elements_.clear();
    texts_.clear();
    names_.clear();
    nameIds_.clear();
    open_.clear();
}

bool EXRESTTable::read(const QByteArray& data, int maximumDepth, qsizetype maximumNodes)
{
    clear();
    // Offsets are 32 bits wide; the messages' size limit is far below that.
    if (data.size() >= qsizetype(UINT32_MAX))
        return false;
    data_ = data;
    maximumDepth_ = maximumDepth;
    maximumNodes_ = maximumNodes;
    EXRESTPlainForm reader;
    if (!reader.read(data_, *this) || elements_.empty()) {
        clear();
        return false;
    }
    names_ = reader.takeNames();
    nameIds_.reserve(qsizetype(names_.size()));
    for (uint32_t id = 0; id < names_.size(); ++id)
        nameIds_.insert(names_[id], id);
    return true;
}

bool EXRESTTable::startElement(uint32_t id, const QString&)
{
    // Both limits are tested before anything is stored: with a depth of 2, a third open element is
    // refused.
    if (qsizetype(open_.size()) >= maximumDepth_ || qsizetype(elements_.size()) >= maximumNodes_)
        return false;
    if (!open_.empty())
        ++elements_[open_.back()].childCount;
    open_.push_back(uint32_t(elements_.size()));
    elements_.push_back(Element{id, 0, 0, 0, 0, Text::None});
    return true;
}

void EXRESTTable::endElement()
{
    // The subtree ends where the table now ends: in <a><b/><c/></a>, b at 1 gets 2, c at 2 gets 3,
    // and a gets 3.
    elements_[open_.back()].end = uint32_t(elements_.size());
    open_.pop_back();
}

void EXRESTTable::literalText(qsizetype offset, qsizetype length)
{
    Element& e = elements_[open_.back()];
    if (e.text == Text::None) {
        e.text = Text::Literal;
        e.textOffset = uint32_t(offset);
        e.textLength = uint32_t(length);
    } else {
        appendText(QLatin1String(data_.constData() + offset, length));
    }
}

void EXRESTTable::decodedText(QStringView text)
{
    appendText(text);
}

template<typename Piece>
void EXRESTTable::appendText(Piece text)
{
    Element& e = elements_[open_.back()];
    if (e.text == Text::Decoded) {
        texts_[e.textOffset] += text;
        return;
    }
    // Copies the text so far before the fields change, because textOffset means a byte position
    // until text becomes Decoded and an index into texts_ afterwards.
    QString joined = content(open_.back());
    joined += text;
    e.text = Text::Decoded;
    e.textOffset = uint32_t(texts_.size());
    texts_.push_back(std::move(joined));
}

QString EXRESTTable::content(uint32_t element) const
{
    const Element& e = elements_[element];
    if (e.text == Text::Literal)
        return QString::fromLatin1(data_.constData() + e.textOffset, qsizetype(e.textLength));
    return e.text == Text::Decoded ? texts_[e.textOffset] : QString();
}

QString EXRESTTable::stringValue(uint32_t element) const
{
    if (elements_[element].text == Text::None)
        return QString();
    return withTrimmedText(element, [](QStringView text) {
        // White space alone is an empty text, not no text.
        return text.isEmpty() ? QString(QLatin1String("")) : text.toString();
    });
}
