/*
 * Splits the header block of one part at its line ends and keeps the parsed fields in a map by
 * name. The constructor does all the work, with NXMultipartMessageHeaderField::fromData parsing
 * each field; the other methods only read the map.
 */
#include "httpserver/NXMultipartMessageHeader.h"

#include "log/NXLogReport.h"

#include <QStringList>

namespace {

constexpr int kNXLogSourceLevel = NXLogLevelWarning;

} // namespace

NXMultipartMessageHeader::NXMultipartMessageHeader(QByteArrayView data,
                                                   QStringConverter::Encoding formEncoding)
{
    const auto addField = [this, formEncoding](QByteArrayView bytes) {
        if (auto field = NXMultipartMessageHeaderField::fromData(bytes, formEncoding))
            fields_.insert(field->name(), std::move(*field));
        else
            NX_LOG_WARN("NXMultipartFormDataParser: Failed to parse MIME header field. Input "
                        "ASCII string:%@",
                        QString::fromLatin1(bytes));
    };
    qsizetype start = 0;
    // In "A: b\r\nC: d\r\n" the line ends are at 4 and 10, so the fields are bytes 0 to 3 and 6 to
    // 9, and start finishes at 12, the size.
    for (qsizetype index = 0; index + 1 < data.size(); ++index) {
        if (data[index] != '\r' || data[index + 1] != '\n')
            continue;
        // A line end followed by a blank folds the field onto the next line.
        if (index + 2 < data.size() && (data[index + 2] == ' ' || data[index + 2] == '\t'))
            continue;
        addField(data.sliced(start, index - start));
        start = index + 2;
        ++index;
    }
    // A last field without a line end still counts.
    if (start < data.size())
        addField(data.sliced(start));
    // This also applies when every field was rejected.
    if (fields_.isEmpty())
        if (auto plain = NXMultipartMessageHeaderField::fromData("Content-Type: text/plain",
                                                                 QStringConverter::Utf8))
            fields_.insert(plain->name(), std::move(*plain));
}

const NXMultipartMessageHeaderField* NXMultipartMessageHeader::field(const QString& name) const
{
    // The pointer leads into the map, so it must not outlive this header.
    const auto it = fields_.constFind(name);
    return it == fields_.cend() ? nullptr : &*it;
}

QString NXMultipartMessageHeader::description() const
{
    QStringList lines;
    for (const NXMultipartMessageHeaderField& field : fields_)
        lines.append(field.description());
    return QStringLiteral("{\n%1\n}").arg(lines.join(u'\n'));
}
