// Fuzz target of the parsers of text that comes from outside (URLs, stored and received date and
// time texts, stored string arrays, pasteboard archives, typed search text): any input answers
// without fault, and what parses writes back to text that parses to the same value.
#include "core/Log.h"
#include "model/BVTask.h"
#include "storage/EXStatement.h"
#include "values/BVIndexPath.h"
#include "values/EXDateOnly.h"
#include "values/EXTimeOnly.h"
#include "values/EXURLParser.h"

#include <QMimeData>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        platform::setLogSink([](const QString&) {});
        return true;
    }();
    (void)quiet;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);

    const auto query = EXURLParser::parseQuery(text);
    for (auto it = query.begin(); it != query.end(); ++it)
        if (it.key().isNull())
            std::abort(); // a key is never null
    const QString decoded = EXURLParser::percentDecodeParameter(text);
    if (EXURLParser::percentDecodeParameter(EXURLParser::percentEncodeParameter(decoded))
        != decoded)
        std::abort();

    if (const auto day = EXDateOnly::dateOnlyFromString(text)) {
        if (day->year() >= -9999 && day->year() <= 9999
            && EXDateOnly::dateOnlyFromString(EXDateOnly::stringFromDateOnly(day)) != day)
            std::abort();
    }
    if (const auto time = EXTimeOnly::timeOnlyFromString(text))
        if (EXTimeOnly::timeOnlyFromString(EXTimeOnly::stringFromTimeOnly(time)) != time)
            std::abort();

    if (const auto strings = EXStatement::decodeStringArray(text)) {
        bool plain = true;
        for (const QString& s : *strings)
            plain = plain && !s.contains(QStringLiteral("\", \""));
        if (plain && EXStatement::decodeStringArray(EXStatement::encodeStringArray(*strings))
                         != strings)
            std::abort();
    }

    BVIndexPath::fromArchivedData(bytes);
    QMimeData mime;
    mime.setData(BVIndexPath::pasteboardType(), bytes);
    BVIndexPath::readFromPasteboard(mime);

    const QString match = BVTask::matchExpressionForSearchText(text);
    if (match.count(QLatin1Char('"')) % 2 != 0)
        std::abort(); // every word stays one quoted phrase
    return 0;
}
