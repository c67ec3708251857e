// Fuzz target of the quick-entry line: any typed line splits into a name, lower-case tags and an
// assignee without fault, the name never ends in a blank (unless it is one blank), and the flag,
// priority and date commands (through the date field's own parser) read the tags, each taking
// at most one. The first byte picks the user's language. The project and category commands are
// hash look-ups that need the database and are left to the unit tests.
#include "FuzzSetting.h"

#include "model/BVCommandParser.h"
#include "values/EXCalendar.h"
#include "values/EXDateFieldParser.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSetting::setUp();
    // A Wednesday in the week the clocks go back, so that findings replay alike.
    EXCalendar::setNowForTesting(QDateTime::fromString("2026-10-20T22:30:00Z", Qt::ISODate));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    FuzzSetting::useLocale(data[0], EXDateFieldParser::resetForTesting);
    const QString line
        = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    QStringList tags;
    QString assigned;
    const QString name = BVCommandParser::parseText(line, tags, assigned);
    if (name.endsWith(u' ') && name != QStringLiteral(" "))
        std::abort();
    if (name.size() > line.size() || assigned.contains(u' '))
        std::abort();
    for (const QString& tag : tags)
        if (tag != tag.toLower() || tag.contains(u' ') || tag.contains(u'#'))
            std::abort();

    const qsizetype count = tags.size();
    const bool flagged = BVCommandParser::commandFlagged(tags);
    const int64_t priority = BVCommandParser::commandPriority(tags);
    const QDateTime due = BVCommandParser::commandDate(tags);
    if (priority < -1 || priority > 4)
        std::abort();
    if (tags.size() != count - flagged - (priority >= 0) - due.isValid())
        std::abort();
    if (due.isValid()) {
        const EXCalendar calendar = EXCalendar::currentCalendar();
        if (calendar.components(due).hour != 8 || calendar.components(due).minute != 0)
            std::abort(); // a due day is always 08:00
    }
    return 0;
}
