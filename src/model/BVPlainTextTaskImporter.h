// BVPlainTextTaskImporter: text dropped, pasted or read from a file becomes one new, unsaved task
// per line; the caller decides where the tasks go and stores them.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class BVTask;

// Class operations only. Tasks come from BVObjectManager::newTask() (project Miscellaneous,
// category ToDos), in line order; an empty list when no line is usable.
class BVPlainTextTaskImporter {
public:
    BVPlainTextTaskImporter() = delete;

    // The files read as task lists are at most this large; a larger file gives no tasks.
    static constexpr qint64 kLargestFile = 16 * 1024 * 1024;

    // One task per line: lines end at any line break (LF, CR, CR LF, NEL, VT, FF, U+2028,
    // U+2029) and are trimmed of blanks and tabs; empty lines are skipped; a line of more than
    // two characters loses one leading "*", "+" or "-" and the blanks after it.
    static std::vector<std::shared_ptr<BVTask>> importTasksFromString(const QString& text);
    // Each text trimmed of blanks and tabs and ended with a line feed, then read as above.
    static std::vector<std::shared_ptr<BVTask>> importTasksFromStrings(const QStringList& texts);
    // The file's text read as above; no tasks when it cannot be read or is no text.
    static std::vector<std::shared_ptr<BVTask>> importTasksFromFile(const QString& path);

    // Where lines end: LF, VT, FF, CR, NEL, U+2028 and U+2029.
    static bool isLineBreak(QChar c);
    // What lines are trimmed of: the character tabulation and the space separators (the
    // space, no-break and typographic spaces); no line break is among them.
    static bool isBlankOrTab(QChar c);
    // The task names importTasksFromString() makes, without touching the data model.
    static QStringList taskNamesFromString(const QString& text);
    // The text of a file's bytes: the encoding its byte-order mark names; otherwise UTF-8 when
    // the bytes are valid UTF-8, else Windows-1252 (the usual encoding of older text files). A
    // null text when the bytes hold a NUL character outside UTF-16 or UTF-32 (binary data).
    static QString textFromFileData(const QByteArray& data);
};
