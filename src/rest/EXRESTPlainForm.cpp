#include "rest/EXRESTPlainForm.h"

#include <array>
#include <cstring>

namespace {

bool sameBytes(QByteArrayView a, QByteArrayView b)
{
    return a.size() == b.size() && memcmp(a.data(), b.data(), size_t(a.size())) == 0;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n';
}

enum ByteClass : uint8_t {
    kNameStart = 1,
    kNameChar = 2,
    // Stands for itself in text: printable ASCII but the markup characters, tabs and line feeds
    // ("]" is left out because "]]>" may not stand in text).
    kLiteral = 4,
};

// The classes of each byte, looked up once per byte of the document.
constexpr std::array<uint8_t, 256> kByteClasses = [] {
    std::array<uint8_t, 256> classes{};
    for (int b = 0; b < 256; ++b) {
        const bool start = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || b == '_';
        if (start)
            classes[b] |= kNameStart | kNameChar;
        if ((b >= '0' && b <= '9') || b == '-' || b == '.')
            classes[b] |= kNameChar;
        if ((b >= 0x20 && b < 0x7F && b != '<' && b != '&' && b != ']') || b == '\t' || b == '\n')
            classes[b] |= kLiteral;
    }
    return classes;
}();

bool isNameStart(char c)
{
    return kByteClasses[static_cast<unsigned char>(c)] & kNameStart;
}

bool isNameChar(char c)
{
    return kByteClasses[static_cast<unsigned char>(c)] & kNameChar;
}

bool literalByte(char c)
{
    return kByteClasses[static_cast<unsigned char>(c)] & kLiteral;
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

uint32_t EXRESTPlainForm::nameId(QByteArrayView bytes)
{
    // An open table by the bytes themselves: a message repeats a handful of names in turn.
    const auto hashOf = [](QByteArrayView name) {
        uint32_t hash = 2166136261u;
        for (const char c : name)
            hash = (hash ^ uchar(c)) * 16777619u;
        return hash;
    };
    if ((nameBytes_.size() + 1) * 4 > slots_.size() * 3) {
        slots_.assign(std::max<size_t>(64, slots_.size() * 2), 0);
        for (uint32_t id = 0; id < nameBytes_.size(); ++id) {
            size_t slot = hashOf(nameBytes_[id]) & (slots_.size() - 1);
            while (slots_[slot] != 0)
                slot = (slot + 1) & (slots_.size() - 1);
            slots_[slot] = id + 1;
        }
    }
    for (size_t slot = hashOf(bytes) & (slots_.size() - 1);;
         slot = (slot + 1) & (slots_.size() - 1)) {
        if (slots_[slot] == 0) {
            const auto id = uint32_t(nameBytes_.size());
            slots_[slot] = id + 1;
            nameBytes_.push_back(bytes);
            names_.push_back(QString::fromLatin1(bytes));
            following_.push_back(kNone);
            return id;
        }
        if (sameBytes(nameBytes_[slots_[slot] - 1], bytes))
            return slots_[slot] - 1;
    }
}

bool EXRESTPlainForm::read(const QByteArray& data, Sink& sink)
{
    names_.clear();
    nameBytes_.clear();
    slots_.clear();
    openNames_.clear();
    following_.assign(1, kNone);
    uint32_t previous = 0; // the previous element's name number + 1; 0 before the root
    const char* const begin = data.constData();
    const char* p = begin;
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
    bool rootSeen = false;
    bool rootClosed = false;
    // Text between markup: handed on as it stands when every byte is literal, else decoded into
    // scratch_ and handed on when not empty. False when it may not stand where it is.
    const auto text = [&]() {
        const char* run = p;
        while (p < end && literalByte(*p))
            ++p;
        if (p < end && *p == '<') {
            if (openNames_.empty()) {
                for (const char* c = run; c < p; ++c) {
                    if (!isSpace(*c))
                        return false; // outside the root element only white space stands
                }
            } else if (p > run) {
                sink.literalText(run - begin, p - run);
            }
            return true;
        }
        p = run;
        scratch_.resize(0);
        while (p < end && *p != '<') {
            run = p;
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
        if (scratch_.isEmpty())
            return true;
        if (openNames_.empty()) {
            for (QChar c : std::as_const(scratch_)) {
                if (c != u' ' && c != u'\t' && c != u'\n')
                    return false;
            }
        } else {
            sink.decodedText(scratch_);
        }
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
    QByteArrayView found;
    while (true) {
        if (!text())
            return false;
        if (p >= end)
            break;
        ++p; // '<'
        if (p < end && *p == '/') {
            ++p;
            if (openNames_.empty() || !name(found) || !sameBytes(found, openNames_.back()))
                return false;
            while (p < end && isSpace(*p))
                ++p;
            if (p >= end || *p != '>')
                return false;
            ++p;
            sink.endElement();
            openNames_.pop_back();
            rootClosed = openNames_.empty();
        } else if (p < end && *p == '!') {
            static const char cdata[] = "![CDATA[";
            if (openNames_.empty() || end - p < 8 || memcmp(p, cdata, 8) != 0)
                return false;
            p += 8;
            const char* start = p;
            const qsizetype close = QByteArrayView(p, end - p).indexOf(QByteArrayView("]]>"));
            if (close <= 0) // unterminated, or empty (whether the reader reports that varies)
                return false;
            const char* stop = p + close;
            const auto plainByte = [](unsigned char b) {
                return (b >= 0x20 && b < 0x7F) || b == '\t' || b == '\n';
            };
            const char* c = start;
            while (c < stop && plainByte(static_cast<unsigned char>(*c)))
                ++c;
            if (c == stop) {
                sink.literalText(start - begin, stop - start);
            } else {
                scratch_ = QLatin1String(start, c - start);
                while (c < stop) {
                    if (static_cast<unsigned char>(*c) < 0x80)
                        return false;
                    const int length = plainSequence(reinterpret_cast<const unsigned char*>(c),
                                                     reinterpret_cast<const unsigned char*>(stop),
                                                     scratch_);
                    if (length == 0)
                        return false;
                    c += length;
                    const char* run = c;
                    while (c < stop && plainByte(static_cast<unsigned char>(*c)))
                        ++c;
                    scratch_.append(QLatin1String(run, c - run));
                }
                sink.decodedText(scratch_);
            }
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
            // The name that followed the previous element's the last time, checked against the
            // bytes: a message of many objects repeats one sequence of names.
            const uint32_t guess = following_[previous];
            const uint32_t id = guess != kNone && sameBytes(nameBytes_[guess], found)
                ? guess
                : nameId(found);
            following_[previous] = id;
            previous = id + 1;
            if (!sink.startElement(id, names_[id]))
                return false; // a limit: the reader reports it with its place
            rootSeen = true;
            if (empty) {
                sink.endElement();
                rootClosed = openNames_.empty();
            } else {
                openNames_.push_back(found);
            }
        }
    }
    return rootClosed && rootSeen;
}
