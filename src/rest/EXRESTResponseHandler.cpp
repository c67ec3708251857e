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

namespace {

bool sameBytes(QByteArrayView a, QByteArrayView b)
{
    return a.size() == b.size() && memcmp(a.data(), b.data(), size_t(a.size())) == 0;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n';
}

bool isNameStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool isNameChar(char c)
{
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// The length of the well-formed UTF-8 sequence at `p` of a character the reader takes in text
// without question, appended to `out`; 0 otherwise (malformed, a C1 control, a noncharacter).
// Decoded here: QString::fromUtf8 would drop a byte order mark at the start of a piece.
int plainSequence(const unsigned char* p, const unsigned char* end, QString& out)
{
    const unsigned char c = p[0];
    int length = 0;
    char32_t code = 0;
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
        code = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        code = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        code = c & 0x07;
    } else {
        return 0;
    }
    if (end - p < length)
        return 0;
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (p[i] & 0x3F);
    }
    const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    if (code <= 0x9F || (code >= 0xFDD0 && code <= 0xFDEF) || (code & 0xFFFE) == 0xFFFE)
        return 0;
    if (code < 0x10000) {
        out.append(QChar(char16_t(code)));
    } else {
        out.append(QChar(QChar::highSurrogate(code)));
        out.append(QChar(QChar::lowSurrogate(code)));
    }
    return length;
}

} // namespace

bool EXRESTResponseHandler::parsePlainForm(const QByteArray& data)
{
    const char* p = data.constData();
    const char* const end = p + data.size();
    // Only the declarations the writers use; any other goes to the reader.
    for (const char* declaration : {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
                                    "<?xml version=\"1.0\" encoding=\"utf-8\"?>",
                                    "<?xml version=\"1.0\"?>"}) {
        const qsizetype length = qsizetype(qstrlen(declaration));
        if (end - p >= length && memcmp(p, declaration, size_t(length)) == 0) {
            p += length;
            break;
        }
    }
    bool rootClosed = false;
    const auto plainAscii = [](char c) {
        return static_cast<unsigned char>(c) >= 0x20 && c != '<' && c != '&' && c != ']'
            && static_cast<unsigned char>(c) < 0x7F;
    };
    // Text between markup, decoded into scratch_; true when it may stand where it is. Text of
    // plain ASCII alone inside an element (a value) goes to the element directly.
    const auto text = [&](bool& any) {
        scratch_.resize(0);
        any = false;
        if (!stack_.empty()) {
            const char* run = p;
            while (p < end && plainAscii(*p))
                ++p;
            if (p < end && *p == '<') {
                if (p > run)
                    stack_.back()->processCharacters(QLatin1String(run, p - run));
                return true;
            }
            p = run;
        }
        while (p < end && *p != '<') {
            const char* run = p;
            while (p < end && static_cast<unsigned char>(*p) >= 0x20 && *p != '<' && *p != '&'
                   && *p != ']' && static_cast<unsigned char>(*p) < 0x7F)
                ++p;
            if (p > run) {
                scratch_.append(QLatin1String(run, p - run));
                continue;
            }
            const unsigned char c = static_cast<unsigned char>(*p);
            if (c == '\t' || c == '\n') {
                scratch_.append(QLatin1Char(char(c)));
                ++p;
            } else if (c == ']') {
                if (end - p >= 3 && p[1] == ']' && p[2] == '>')
                    return false;
                scratch_.append(QLatin1Char(']'));
                ++p;
            } else if (c == '&') {
                static const struct {
                    const char* entity;
                    char16_t character;
                } entities[] = {{"&lt;", u'<'}, {"&gt;", u'>'}, {"&amp;", u'&'},
                                {"&quot;", u'"'}, {"&apos;", u'\''}};
                bool known = false;
                for (const auto& entity : entities) {
                    const qsizetype length = qsizetype(qstrlen(entity.entity));
                    if (end - p >= length && memcmp(p, entity.entity, size_t(length)) == 0) {
                        scratch_.append(QChar(entity.character));
                        p += length;
                        known = true;
                        break;
                    }
                }
                if (!known)
                    return false;
            } else if (c >= 0x80) {
                const int length = plainSequence(reinterpret_cast<const unsigned char*>(p),
                                                 reinterpret_cast<const unsigned char*>(end),
                                                 scratch_);
                if (length == 0)
                    return false;
                p += length;
            } else {
                return false; // a carriage return, another control character
            }
        }
        any = !scratch_.isEmpty();
        return true;
    };
    // A name up to its end, in `found`; false unless it is a plain one.
    const auto name = [&](QByteArrayView& found) {
        if (p >= end || !isNameStart(*p))
            return false;
        const char* start = p;
        while (p < end && isNameChar(*p))
            ++p;
        // Names beginning with "xml" are reserved; the reader decides about those.
        if (p - start >= 3 && (start[0] | 0x20) == 'x' && (start[1] | 0x20) == 'm'
            && (start[2] | 0x20) == 'l')
            return false;
        found = QByteArrayView(start, p - start);
        return true;
    };
    // The names of the open elements as they stand in the bytes.
    openNames_.clear();
    QByteArrayView found;
    while (true) {
        bool any = false;
        if (!text(any))
            return false;
        if (any) {
            if (stack_.empty()) {
                // Outside the root element only white space stands.
                for (QChar c : std::as_const(scratch_)) {
                    if (c != u' ' && c != u'\t' && c != u'\n')
                        return false;
                }
            } else {
                characters(scratch_);
            }
        }
        if (p >= end)
            break;
        ++p; // '<'
        if (p < end && *p == '/') {
            ++p;
            if (stack_.empty() || !name(found) || !sameBytes(found, openNames_.back()))
                return false;
            while (p < end && isSpace(*p))
                ++p;
            if (p >= end || *p != '>')
                return false;
            ++p;
            endElement();
            openNames_.pop_back();
            rootClosed = stack_.empty();
        } else if (p < end && *p == '!') {
            static const char cdata[] = "![CDATA[";
            if (stack_.empty() || end - p < 8 || memcmp(p, cdata, 8) != 0)
                return false;
            p += 8;
            const char* start = p;
            const QByteArrayView rest(p, end - p);
            const qsizetype close = rest.indexOf(QByteArrayView("]]>"));
            if (close <= 0) // unterminated, or empty (whether the reader reports that varies)
                return false;
            const char* stop = p + close;
            scratch_.resize(0);
            const auto plainByte = [](unsigned char b) {
                return (b >= 0x20 && b < 0x7F) || b == '\t' || b == '\n';
            };
            for (const char* c = start; c < stop;) {
                const char* run = c;
                while (c < stop && plainByte(static_cast<unsigned char>(*c)))
                    ++c;
                if (c > run)
                    scratch_.append(QLatin1String(run, c - run));
                if (c == stop)
                    break;
                if (static_cast<unsigned char>(*c) >= 0x80) {
                    const int length = plainSequence(reinterpret_cast<const unsigned char*>(c),
                                                     reinterpret_cast<const unsigned char*>(stop),
                                                     scratch_);
                    if (length == 0)
                        return false;
                    c += length;
                } else {
                    return false;
                }
            }
            characters(scratch_);
            p = stop + 3;
        } else {
            if (rootClosed || !name(found))
                return false;
            while (p < end && isSpace(*p))
                ++p;
            const bool empty = p < end && *p == '/';
            if (empty)
                ++p;
            if (p >= end || *p != '>')
                return false; // attributes and anything else are the reader's
            ++p;
            static const QMap<QString, QString> none;
            if (!startElement(internedName(found), none))
                return false; // a limit: the reader reports it with its place
            if (empty) {
                endElement();
                rootClosed = stack_.empty();
            } else {
                openNames_.push_back(found);
            }
        }
    }
    return rootClosed && root_ != nullptr;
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

QString EXRESTResponseHandler::internedName(QByteArrayView latin1)
{
    // A small open table by the bytes themselves: a reply repeats a handful of names in turn.
    // It takes names until it is three quarters full; later ones go the longer way.
    constexpr size_t kSlots = std::tuple_size_v<decltype(byteNames_)>;
    uint32_t hash = 2166136261u;
    for (const char c : latin1)
        hash = (hash ^ uchar(c)) * 16777619u;
    for (size_t probe = 0; probe < kSlots; ++probe) {
        auto& [bytes, name] = byteNames_[(hash + probe) % kSlots];
        if (bytes.isNull()) {
            if (byteNameCount_ >= kSlots * 3 / 4)
                break;
            ++byteNameCount_;
            bytes = latin1.toByteArray();
            name = internedName(QString::fromLatin1(latin1));
            return name;
        }
        if (sameBytes(bytes, latin1))
            return name;
    }
    return internedName(QString::fromLatin1(latin1));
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
