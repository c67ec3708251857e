// Fuzz target of the XML writer and scanner: any text, written through every content writer and
// as an attribute, gives a document that parses and reads back as the same text (forbidden
// characters as U+FFFD, line breaks in CDATA as line feeds); the scanner reads any element text
// without fault, and what it reads writes back to text that reads the same.
#include "core/Log.h"
#include "values/EXOutputFile.h"
#include "values/EXXMLScanner.h"
#include "values/EXXMLWriter.h"

#include <QXmlStreamReader>

#include <cstdint>
#include <cstdlib>

namespace {

// Keeps the document in memory.
class MemoryFile : public EXOutputFile {
public:
    explicit MemoryFile(QByteArray* contents) : contents_(contents) {}
    bool open(bool) override { return true; }
    bool write(QByteArrayView bytes) override
    {
        contents_->append(bytes);
        return true;
    }
    bool commit() override { return true; }
    void cancel() override { contents_->clear(); }
    QString errorString() const override { return QString(); }

private:
    QByteArray* contents_;
};

// The text as XML allows it, by code point: forbidden ones and unpaired surrogates as U+FFFD.
QString allowed(const QString& text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < text.size()
            && QChar::isLowSurrogate(text[i + 1].unicode())) {
            out += text[i];
            out += text[++i];
            continue;
        }
        const bool ok = u == 0x9 || u == 0xA || u == 0xD || (u >= 0x20 && u <= 0xD7FF)
                        || (u >= 0xE000 && u <= 0xFFFD);
        out += ok ? QChar(u) : QChar(QChar::ReplacementCharacter);
    }
    return out;
}

// What a parser makes of line breaks written as they are.
QString lineFeeds(QString text)
{
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
}

QString textFromInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return QString();
    // The first byte chooses UTF-8 or raw UTF-16 units (which reach unpaired surrogates).
    if (data[0] % 2 == 0)
        return QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    QString text;
    for (size_t i = 1; i + 1 < size; i += 2)
        text += QChar(char16_t(data[i] | (data[i + 1] << 8)));
    return text;
}

void checkScanner(const QString& text)
{
    const EXXMLScanner scanner(text);
    std::optional<int64_t> number;
    if (scanner.scanInt64Content(&number) && number) {
        std::optional<int64_t> again;
        if (!EXXMLScanner(QString::number(*number)).scanInt64Content(&again) || again != number)
            std::abort();
    }
    std::optional<double> real;
    scanner.scanDoubleContent(&real);
    QDateTime date;
    if (scanner.scanDateContent(&date) && date.isValid()) {
        QDateTime again;
        const QString written = EXXMLScanner::isoDateFormatter().stringFromDate(date);
        if (!EXXMLScanner(written).scanDateContent(&again) || again != date)
            std::abort();
    }
    for (int64_t type = EXXMLTypeUndefined; type <= EXXMLTypeEnum + 1; ++type) {
        QVariant value;
        scanner.scanValueContent(&value, type);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        platform::setLogSink([](const QString&) {});
        return true;
    }();
    (void)quiet;
    const QString text = textFromInput(data, size);
    checkScanner(text);

    EXXMLEnumMap names;
    names.setObject(text, 1);
    QByteArray document;
    {
        EXXMLWriter writer(QStringLiteral("memory.xml"), [&](const QString&) {
            return std::make_unique<MemoryFile>(&document);
        });
        if (!writer.openAutoCreating(true))
            std::abort();
        writer.writeStartElement(QStringLiteral("doc"), {{QStringLiteral("a"), text}});
        writer.writeElementWithStringContent(QStringLiteral("s"), text);
        writer.writeElementWithCDATAContent(QStringLiteral("c"), text);
        writer.writeElementWithEnumContent(QStringLiteral("e"), 1, &names);
        writer.setAlwaysWriteStringsAsCDATA(true);
        writer.writeElementWithValueContent(QStringLiteral("v"), text, EXXMLTypeString);
        writer.writeEndElement(QStringLiteral("doc"));
        if (!writer.close())
            std::abort();
    }

    const QString exact = allowed(text);
    const QString cdata = lineFeeds(exact);
    QXmlStreamReader reader(document);
    if (!reader.readNextStartElement() || reader.attributes().value(QStringLiteral("a")) != exact)
        std::abort();
    const QString expected[] = {exact, cdata, exact, cdata};
    for (const QString& want : expected) {
        if (!reader.readNextStartElement() || reader.readElementText() != want)
            std::abort();
    }
    if (reader.readNextStartElement() || reader.hasError())
        std::abort();
    return 0;
}
