// BVCommandParser: the quick-entry command language. One typed line ("Call plumber #++ #tomorrow
// #hou @office") becomes a task name, tags and an assignee; the tags are then read as the flag,
// priority, due date, project and category commands.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

// Class operations without state of their own, apart from the date parser hook. Callers run
// parseText() and then, on the tags it gave, the commands in the order declared here: each
// command removes the one tag it consumes, so a later command no longer sees it.
class BVCommandParser {
public:
    BVCommandParser() = delete;

    // Splits `text` at blanks (U+0020 only): "#word" is a tag, "@word" at the start of a word an
    // assignee (an "@" inside a word stays text), "# " and "@ " keep their sign in the name, "##"
    // gives one "#". Appends the tags, lower-cased, in order, to `tags`; puts the first non-empty
    // assignee word into `assigned` when that is empty. Answers the name: the rest of the line
    // without trailing blanks, though never shorter than its first character.
    static QString parseText(const QString& text, QStringList& tags, QString& assigned);

    // Removes the first tag "!" and answers true; false when there is none.
    static bool commandFlagged(QStringList& tags);
    // Removes the first priority tag and answers its priority: "++" 0, "+" 1, "*" 2, "-" 3,
    // "--" 4; -1 when there is none.
    static int64_t commandPriority(QStringList& tags);
    // Removes the first tag that the date parser reads as a day, with each "_" read as a blank
    // ("next_week"), and answers that day; an invalid QDateTime when there is none.
    static QDateTime commandDate(QStringList& tags);
    // Removes the first tag that is a prefix of a project's (category's) tag text and answers
    // that object's id; 0 when there is none.
    static int64_t commandProjectId(QStringList& tags);
    static int64_t commandCategoryId(QStringList& tags);

    // The text-to-day function that commandDate() asks: an invalid QDateTime for no day. By
    // default the date field's parser (EXDateFieldParser::dateFromString); an empty function
    // turns date commands off. Set it on the main thread before the commands run.
    using DateParser = std::function<QDateTime(const QString& text)>;
    static void setDateParser(DateParser parser);
    static DateParser defaultDateParser();
};
