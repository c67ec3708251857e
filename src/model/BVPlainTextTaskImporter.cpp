// BVPlainTextTaskImporter: lines of text to tasks.
#include "model/BVPlainTextTaskImporter.h"

#include "model/BVObjectManager.h"
#include "model/BVTask.h"

#include <QFile>
#include <QStringDecoder>

namespace {

QString trimmedOfBlanksAndTabs(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && BVPlainTextTaskImporter::isBlankOrTab(text.at(begin)))
        ++begin;
    // Stopping at `begin` matters for text of blanks only: the first loop has then reached the
    // end, and the result is empty.
    while (end > begin && BVPlainTextTaskImporter::isBlankOrTab(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

// The tasks exist in memory with just a name; storing them is left to the caller.
std::vector<std::shared_ptr<BVTask>> tasksNamed(const QStringList& names)
{
    std::vector<std::shared_ptr<BVTask>> tasks;
    tasks.reserve(size_t(names.size()));
    for (const QString& name : names) {
        auto task = BVObjectManager::newTask();
        task->setName(name);
        tasks.push_back(std::move(task));
    }
    return tasks;
}

} // namespace

bool BVPlainTextTaskImporter::isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    // The range covers line feed, vertical tab, form feed and carriage return. A CR LF pair counts
    // as two breaks, and the empty line between them is dropped later.
    return (u >= 0x000A && u <= 0x000D) || u == 0x0085 || u == 0x2028 || u == 0x2029;
}

bool BVPlainTextTaskImporter::isBlankOrTab(QChar c)
{
    // The tab is named separately because Unicode files it under control characters, not space
    // separators. No-break spaces are included.
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QStringList BVPlainTextTaskImporter::taskNamesFromString(const QString& text)
{
    QStringList names;
    qsizetype start = 0;
    // The index runs one past the last character so that a final line without a break is also
    // taken.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isLineBreak(text.at(i)))
            continue;
        QString line = trimmedOfBlanksAndTabs(text.mid(start, i - start));
        start = i + 1;
        if (line.isEmpty())
            continue;
        const QChar marker = line.at(0);
        // "- Milk" becomes "Milk", while a line of two characters such as "-a" stays whole. Only
        // one marker goes, so "--x1" becomes "-x1". The name cannot end up empty, as the trimmed
        // line ends in a character that is not blank.
        if (line.size() > 2 && (marker == u'*' || marker == u'+' || marker == u'-'))
            line = trimmedOfBlanksAndTabs(line.mid(1));
        names.append(line);
    }
    return names;
}

std::vector<std::shared_ptr<BVTask>> BVPlainTextTaskImporter::importTasksFromString(
    const QString& text)
{
    return tasksNamed(taskNamesFromString(text));
}

std::vector<std::shared_ptr<BVTask>> BVPlainTextTaskImporter::importTasksFromStrings(
    const QStringList& texts)
{
    QString joined;
    // The added break keeps the end of one text from joining the start of the next.
    for (const QString& text : texts)
        joined += trimmedOfBlanksAndTabs(text) + QLatin1Char('\n');
    return importTasksFromString(joined);
}

std::vector<std::shared_ptr<BVTask>> BVPlainTextTaskImporter::importTasksFromFile(
    const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kLargestFile)
        return {};
    // Asking for one byte more than the limit reveals a file that holds more than its reported
    // size.
    const QByteArray data = file.read(kLargestFile + 1);
    if (data.size() > kLargestFile)
        return {};
    return importTasksFromString(textFromFileData(data));
}

QString BVPlainTextTaskImporter::textFromFileData(const QByteArray& given)
{
    QByteArray data = given;
    const auto marked = QStringConverter::encodingForData(data);
    if (marked && *marked != QStringConverter::Utf8) // UTF-16 or UTF-32; the mark is skipped
        return QStringDecoder(*marked).decode(data);
    if (marked)
        data.remove(0, 3); // the UTF-8 mark
    // Zero bytes are normal in UTF-16 and UTF-32, so this check comes after marked data is
    // handled. Here they mean the data is not text, and no tasks result.
    if (data.contains('\0'))
        return QString();
    QStringDecoder utf8(QStringConverter::Utf8);
    const QString text = utf8.decode(data);
    // Bytes that are not valid UTF-8 raise the error flag, and the text is then decoded again as a
    // single-byte encoding.
    if (!utf8.hasError())
        return text;
    QStringDecoder windows1252("windows-1252");
    if (windows1252.isValid())
        return windows1252.decode(data);
    // Latin-1 has a character for every byte, so this last resort cannot fail.
    return QString::fromLatin1(data);
}
