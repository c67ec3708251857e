/*
 * Writes an XML file piece by piece. After openAutoCreating, element and content calls add UTF-8
 * bytes to buffer_, which goes to the file whenever it reaches kBufferSize. A failed write is only
 * remembered in writeFailed_, so callers learn of it from close, which commits the file or cancels
 * it. Alongside, the start of the output is kept in debugCopy_ for the trace log. Calls made while
 * no file is open write nothing.
 */
#include "values/EXXMLWriter.h"

#include "core/Log.h"
#include "core/LogLevel.h"
#include "values/EXXMLDateFormatter.h"
#include "values/EXXMLText.h"

#include <QStringEncoder>

#include <charconv>

namespace {

// The writer hands the file its text in pieces of about this size.
constexpr qsizetype kBufferSize = 64 * 1024;

QString bytesLeftOutLine(int64_t count)
{
    return QStringLiteral("[%1 more bytes written, left out here]").arg(count);
}

} // namespace

EXXMLWriter::EXXMLWriter(const QString& path) : EXXMLWriter(path, nullptr) {}

EXXMLWriter::EXXMLWriter(const QString& path, FileFactory factory)
    : path_(path), factory_(std::move(factory))
{
    // An empty factory, which the one-argument constructor passes, means the default way of making
    // files.
    if (!factory_)
        factory_ = &EXOutputFile::createReplacing;
}

EXXMLWriter::~EXXMLWriter()
{
    // A writer that goes away while open commits its file, and the result is lost. Call cancel
    // first to discard the output, or close to learn whether it was written.
    if (isOpen())
        close();
}

bool EXXMLWriter::openAutoCreating(bool autoCreating, QString* error)
{
    // Opening again discards the unfinished file; it is not committed.
    if (isOpen())
        cancel();
    std::unique_ptr<EXOutputFile> file = factory_(path_);
    if (!file || !file->open(!autoCreating)) {
        if (autoCreating)
            platform::log(
                QStringLiteral("WARNING: Could not create file at path '%1'").arg(path_));
        if (error)
            *error = file ? file->errorString() : QStringLiteral("No file");
        return false;
    }
    // Only a file that has opened becomes the writer's file. The state of the previous run must be
    // reset before the XML declaration is written, as that already goes through the buffer.
    file_ = std::move(file);
    writeFailed_ = false;
    buffer_.clear();
    buffer_.reserve(kBufferSize + 1024);
    debugCopy_ = QByteArray("");
    debugBytesLeftOut_ = 0;
    writeAscii("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    return true;
}

bool EXXMLWriter::close()
{
    if (!isOpen())
        return false;
    flushBuffer();
    // The flush above can set writeFailed_, so it has to come first. After any failed write the
    // file is not committed, since a piece of it is missing.
    bool done = !writeFailed_ && file_->commit();
    if (!done) {
        // The error text is read before cancel and finish, the latter of which lets go of the file
        // object.
        platform::log(QStringLiteral("ERROR: Could not write file at path '%1': %2")
                          .arg(path_, file_->errorString()));
        file_->cancel();
    }
    finish();
    return done;
}

void EXXMLWriter::cancel()
{
    if (!isOpen())
        return;
    file_->cancel();
    finish();
}

// The common end of close and cancel. The file must have been committed or cancelled before,
// because its object is destroyed here; the trace copy is logged in both cases.
void EXXMLWriter::finish()
{
    file_.reset();
    buffer_.clear();
    buffer_.squeeze();
    // The copy carries the file's contents (task titles): trace only, and not even decoded when
    // nobody reads trace.
    if (platform::isLogged(platform::LogLevel::Trace)) {
        platform::log(QStringLiteral("### XML"));
        platform::log(QStringLiteral("---"));
        platform::log(QString::fromUtf8(debugCopy_));
        if (debugBytesLeftOut_ > 0)
            platform::log(bytesLeftOutLine(debugBytesLeftOut_));
        platform::log(QStringLiteral("---"));
    }
    debugCopy_ = QByteArray();
    debugBytesLeftOut_ = 0;
}

void EXXMLWriter::flushBuffer()
{
    // After one failure no later piece is written, so the file never continues behind a gap. The
    // buffer is emptied all the same and cannot grow without limit.
    if (!buffer_.isEmpty() && !writeFailed_ && !file_->write(buffer_))
        writeFailed_ = true;
    buffer_.clear();
}

// Keeps the first kDebugCopyLimit bytes at most and counts the rest. With room for 2 bytes and the
// 3 bytes of "aé", the cut falls on the second byte of "é" and moves back to 1: "a" is kept and 2
// bytes are counted.
void EXXMLWriter::keepDebugCopy(const char* data, qsizetype size)
{
    qsizetype kept = std::min(size, kDebugCopyLimit - debugCopy_.size());
    if (kept < size) {
        // Cut before a character, never inside one: UTF-8 continuation bytes are 10xxxxxx.
        while (kept > 0 && (uchar(data[kept]) & 0xC0) == 0x80)
            --kept;
    }
    // Once something has been left out, later pieces stay out even if they would fit, so the copy
    // is an unbroken beginning of the output.
    if (kept > 0 && debugBytesLeftOut_ == 0)
        debugCopy_.append(data, kept);
    else
        kept = 0;
    debugBytesLeftOut_ += size - kept;
}

void EXXMLWriter::writeBytes(const char* data, qsizetype size)
{
    if (!isOpen())
        return;
    keepDebugCopy(data, size);
    buffer_.append(data, size);
    if (buffer_.size() >= kBufferSize)
        flushBuffer();
}

void EXXMLWriter::writeString(QStringView text)
{
    if (!isOpen() || text.isEmpty())
        return;
    const qsizetype start = buffer_.size();
    // Makes room for the worst case, then cuts back to what was used. One UTF-16 unit takes at
    // most 3 bytes in UTF-8, and a surrogate pair takes 4 for its two units. "aé€" gets 9 bytes
    // and uses 1 + 2 + 3 = 6.
    buffer_.resize(start + 3 * text.size());
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    char* end = encoder.appendToBuffer(buffer_.data() + start, text);
    buffer_.resize(end - buffer_.constData());
    // Must run before the flush, which empties the buffer these bytes are read from.
    keepDebugCopy(buffer_.constData() + start, buffer_.size() - start);
    if (buffer_.size() >= kBufferSize)
        flushBuffer();
}

void EXXMLWriter::writeTagOpening(const QString& name, const QMap<QString, QString>& attributes)
{
    writeAscii("<");
    writeString(name);
    // QMap iterates in key order, so attributes come out sorted whatever order they were added in.
    // Element names and keys are written without escaping and must already be valid XML names;
    // only the values are escaped.
    for (auto it = attributes.constBegin(); it != attributes.constEnd(); ++it) {
        writeAscii(" ");
        writeString(it.key());
        writeAscii("=\"");
        writeString(EXXMLText::escapedAttributeValue(it.value()));
        writeAscii("\"");
    }
}

void EXXMLWriter::writeStartElement(const QString& name, const QMap<QString, QString>& attributes)
{
    writeTagOpening(name, attributes);
    // No line break follows, because it would become part of the element's content. writeElement
    // and writeEndElement do end the line.
    writeAscii(">");
}

void EXXMLWriter::writeElement(const QString& name, const QMap<QString, QString>& attributes)
{
    writeTagOpening(name, attributes);
    writeAscii("/>\n");
}

void EXXMLWriter::writeEndElement(const QString& name)
{
    writeAscii("</");
    writeString(name);
    writeAscii(">\n");
}

// ---- Content ---------------------------------------------------------------------------------

void EXXMLWriter::writeStringContent(const QString& text)
{
    if (!text.isEmpty())
        writeString(EXXMLText::escapedContent(text));
}

void EXXMLWriter::writeCDATAContent(const QString& text)
{
    if (!text.isEmpty())
        writeString(EXXMLText::cdataSection(text));
}

void EXXMLWriter::writeBoolContent(bool value)
{
    writeAscii(value ? "true" : "false");
}

void EXXMLWriter::writeInt64Content(int64_t value)
{
    // The longest value, "-9223372036854775808", has 20 characters, so the conversion cannot run
    // out of room. std::to_chars adds no terminating zero; the length comes from its end pointer.
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    writeBytes(digits, result.ptr - digits);
}

void EXXMLWriter::writeDoubleContent(double value)
{
    // "%lf": fixed notation prints every integer digit, up to 309 of them, and six decimals.
    char digits[400];
    // The longest finite result has a sign, 309 digits, the point and 6 decimals, 317 characters
    // in all. Rounding to six decimals loses small values: 0.0000002 is written as "0.000000" and
    // reads back as 0.
    const auto result
        = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 6);
    if (result.ec == std::errc())
        writeBytes(digits, result.ptr - digits);
}

void EXXMLWriter::writeDoubleNumberContent(const std::optional<double>& value)
{
    // An absent value leaves the content empty, which EXXMLScanner reads back as absent. The date,
    // date-only, time-only and enum forms below do the same.
    if (value)
        writeDoubleContent(*value);
}

void EXXMLWriter::writeDateContent(const QDateTime& date)
{
    if (date.isValid())
        writeString(EXXMLDateFormatter::shared().stringFromDate(date));
}

void EXXMLWriter::writeDateOnlyContent(const std::optional<EXDateOnly>& value)
{
    if (value)
        writeString(EXDateOnly::stringFromDateOnly(value));
}

void EXXMLWriter::writeTimeOnlyContent(const std::optional<EXTimeOnly>& value)
{
    if (value)
        writeString(EXTimeOnly::stringFromTimeOnly(value));
}

void EXXMLWriter::writeEnumContent(const std::optional<int64_t>& value, const EXXMLEnumMap* map)
{
    if (!value || !map)
        return;
    // A number without a name in the map writes nothing, like an absent one. A name is free text
    // and goes through the escaping.
    if (const std::optional<QString> name = map->objectForKey(*value))
        writeStringContent(*name);
}

// ---- Elements --------------------------------------------------------------------------------

template <typename Content>
void EXXMLWriter::writeElementAround(const QString& name, Content&& content)
{
    // The content callback runs before this returns, so the lambdas below can capture their
    // arguments by reference. Empty content still gives a start and an end tag, not the short form
    // of writeElement.
    writeStartElement(name);
    content();
    writeEndElement(name);
}

void EXXMLWriter::writeElementWithStringContent(const QString& name, const QString& text)
{
    writeElementAround(name, [&] { writeStringContent(text); });
}

void EXXMLWriter::writeElementWithCDATAContent(const QString& name, const QString& text)
{
    writeElementAround(name, [&] { writeCDATAContent(text); });
}

void EXXMLWriter::writeElementWithBoolContent(const QString& name, bool value)
{
    writeElementAround(name, [&] { writeBoolContent(value); });
}

void EXXMLWriter::writeElementWithInt64Content(const QString& name, int64_t value)
{
    writeElementAround(name, [&] { writeInt64Content(value); });
}

void EXXMLWriter::writeElementWithDoubleContent(const QString& name, double value)
{
    writeElementAround(name, [&] { writeDoubleContent(value); });
}

void EXXMLWriter::writeElementWithDoubleNumberContent(const QString& name,
                                                      const std::optional<double>& value)
{
    writeElementAround(name, [&] { writeDoubleNumberContent(value); });
}

void EXXMLWriter::writeElementWithDateContent(const QString& name, const QDateTime& date)
{
    writeElementAround(name, [&] { writeDateContent(date); });
}

void EXXMLWriter::writeElementWithDateOnlyContent(const QString& name,
                                                  const std::optional<EXDateOnly>& value)
{
    writeElementAround(name, [&] { writeDateOnlyContent(value); });
}

void EXXMLWriter::writeElementWithTimeOnlyContent(const QString& name,
                                                  const std::optional<EXTimeOnly>& value)
{
    writeElementAround(name, [&] { writeTimeOnlyContent(value); });
}

void EXXMLWriter::writeElementWithEnumContent(const QString& name,
                                              const std::optional<int64_t>& value,
                                              const EXXMLEnumMap* map)
{
    writeElementAround(name, [&] { writeEnumContent(value, map); });
}

// Writes a whole element for a value whose type is known only at run time, the counterpart of
// EXXMLScanner::scanValueContent. An undefined or unknown type writes no element at all, not even
// an empty one; only the undefined type is logged.
void EXXMLWriter::writeElementWithValueContent(const QString& name, const QVariant& value,
                                               int64_t type, const EXXMLEnumMap* map)
{
    const bool absent = value.isNull();
    switch (type) {
    case EXXMLTypeUndefined:
        platform::log(QStringLiteral("ERROR: EXXMLTypeUndefined cannot be written to XML file"));
        return;
    case EXXMLTypeString:
        if (alwaysWriteStringsAsCDATA_)
            writeElementWithCDATAContent(name, value.toString());
        else
            writeElementWithStringContent(name, value.toString());
        return;
    case EXXMLTypeCDATA:
        writeElementWithCDATAContent(name, value.toString());
        return;
    case EXXMLTypeBool:
        // A null variant converts to false here and to 0 in the Int64 case, so those elements are
        // never empty. Double and Enum check absent first and leave the element empty.
        writeElementWithBoolContent(name, value.toBool());
        return;
    case EXXMLTypeInt64:
        writeElementWithInt64Content(name, value.toLongLong());
        return;
    case EXXMLTypeDouble:
        writeElementWithDoubleNumberContent(
            name, absent ? std::nullopt : std::optional<double>(value.toDouble()));
        return;
    case EXXMLTypeDate:
        writeElementWithDateContent(name, value.toDateTime());
        return;
    case EXXMLTypeDateOnly:
        // A variant that cannot give an EXDateOnly, a null one included, makes an empty element.
        writeElementWithDateOnlyContent(
            name, value.canConvert<EXDateOnly>() ? std::optional(value.value<EXDateOnly>())
                                                 : std::nullopt);
        return;
    case EXXMLTypeTimeOnly:
        writeElementWithTimeOnlyContent(
            name, value.canConvert<EXTimeOnly>() ? std::optional(value.value<EXTimeOnly>())
                                                 : std::nullopt);
        return;
    case EXXMLTypeEnum:
        writeElementWithEnumContent(
            name, absent ? std::nullopt : std::optional<int64_t>(value.toLongLong()), map);
        return;
    default:
        return;
    }
}
