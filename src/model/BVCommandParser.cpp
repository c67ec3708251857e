/*
 * Splits a typed line into name, tags and assignee, and lets each command take its tag out of the
 * list. parseText() walks the line once, switching between plain text, tag and assignee. The
 * commands scan the tags from front to back and remove the one they use, so the order of calls
 * decides who gets a tag that would suit several. Project and category tags are matched through
 * prefix tables of BVObjectManager, dates through a replaceable parser.
 */
#include "model/BVCommandParser.h"

#include "core/Log.h"
#include "model/BVObjectManager.h"
#include "values/EXDateFieldParser.h"

#include <array>

namespace {

BVCommandParser::DateParser& dateParser()
{
    static BVCommandParser::DateParser parser = BVCommandParser::defaultDateParser();
    return parser;
}

// Table n - 1 holds the prefixes of length n, so a tag needs one hash look-up instead of a
// comparison with every name: "hou" is sought in prefixes[2]. The first tag that matches wins.
int64_t takeTagOfPrefixes(QStringList& tags, const BVObjectManager::TagPrefixes& prefixes,
                          const char* logFormat)
{
    for (qsizetype i = 0; i < tags.size(); ++i) {
        const QString& tag = tags.at(i);
        // An empty tag would give index -1, and a tag longer than the longest known prefix has no
        // table.
        if (tag.isEmpty() || size_t(tag.size()) > prefixes.size())
            continue;
        const auto& byPrefix = prefixes[size_t(tag.size() - 1)];
        const auto found = byPrefix.constFind(tag);
        if (found == byPrefix.constEnd())
            continue;
        const int64_t oid = *found;
        // `tag` refers to an element of the list, so it has to be logged before removeAt() takes
        // that element away.
        platform::logf(logFormat, qUtf8Printable(tag));
        tags.removeAt(i);
        return oid;
    }
    return 0;
}

} // namespace

QString BVCommandParser::parseText(const QString& text, QStringList& tags, QString& assigned)
{
    enum class Mode { Text, Tag, Assignee };
    const QChar blank = u' ';
    Mode mode = Mode::Text;
    QString name;
    qsizetype segment = 0; // start of the text not yet given to the name
    qsizetype word = 0; // start of the tag or assignee word being read

    const auto addTag = [&tags](const QString& tag) {
        const QString lower = tag.toLower();
        platform::logf("TAG: %s", qUtf8Printable(lower));
        tags.append(lower);
    };
    const auto addAssignee = [&assigned](const QString& who) {
        // Only the first assignee is kept. Later ones vanish from the name too: "Call @office
        // @home" gives the name "Call" and the assignee "office".
        if (!assigned.isEmpty() || who.isEmpty())
            return;
        assigned.append(who);
        platform::logf("ASSIGNED-TO: %s", qUtf8Printable(who));
    };

    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (mode != Mode::Text) {
            // Inside a word only "#" or a blank ends it, so "#a@b" is the single tag "a@b".
            if (c != u'#' && c != blank)
                continue;
            const QString read = text.mid(word, i - word);
            if (read.isEmpty()) {
                // A sign on its own is text; the character after it goes with it.
                name.append(mode == Mode::Tag ? u'#' : u'@');
                // Text resumes after the current character, so "a ## b" gives "a # b", while "a #
                // b" gives "a #b".
                segment = i + 1;
                mode = Mode::Text;
                continue;
            }
            if (mode == Mode::Tag)
                addTag(read);
            else
                addAssignee(read);
            mode = Mode::Text;
            segment = i;
            if (c == blank) {
                // The blank that ends the word is dropped with it, so "Call #hou Bob" becomes
                // "Call Bob" with one blank.
                segment = i + 1;
                continue;
            }
            // A "#" right after a word starts the next tag: read it again as text.
        }
        // Testing i == 0 first also keeps at(i - 1) inside the text.
        const bool startsWord = i == 0 || text.at(i - 1) == blank;
        if (c == u'#' || (c == u'@' && startsWord)) {
            name.append(QStringView(text).mid(segment, i - segment));
            mode = c == u'#' ? Mode::Tag : Mode::Assignee;
            word = i + 1;
        }
    }

    // No blank is needed after the last word: whatever is still being read when the line ends is
    // stored here.
    switch (mode) {
    case Mode::Text:
        name.append(QStringView(text).mid(segment));
        break;
    case Mode::Tag:
        addTag(text.mid(word));
        break;
    case Mode::Assignee:
        addAssignee(text.mid(word));
        break;
    }

    qsizetype end = name.size();
    while (end > 1 && name.at(end - 1) == blank)
        --end;
    name.truncate(end);
    return name;
}

bool BVCommandParser::commandFlagged(QStringList& tags)
{
    const qsizetype index = tags.indexOf(QStringLiteral("!"));
    if (index < 0)
        return false;
    tags.removeAt(index);
    return true;
}

int64_t BVCommandParser::commandPriority(QStringList& tags)
{
    static const std::array<QString, 5> kWords
        = {QStringLiteral("++"), QStringLiteral("+"), QStringLiteral("*"), QStringLiteral("-"),
           QStringLiteral("--")};
    // Tags form the outer loop, so the first one typed wins, not the most urgent: "-" before "++"
    // answers 3 and leaves "++" in the list. The index in kWords is the priority, so its order
    // must stay.
    for (qsizetype i = 0; i < tags.size(); ++i)
        for (size_t priority = 0; priority < kWords.size(); ++priority)
            if (tags.at(i) == kWords[priority]) {
                tags.removeAt(i);
                return int64_t(priority);
            }
    return -1;
}

QDateTime BVCommandParser::commandDate(QStringList& tags)
{
    const DateParser& parser = dateParser();
    // Calling an empty std::function would throw, so no parser simply means no date.
    if (!parser)
        return QDateTime();
    for (qsizetype i = 0; i < tags.size(); ++i) {
        // Works on a copy: a tag that is no date keeps its "_" for the commands that follow.
        QString text = tags.at(i);
        const QDateTime date = parser(text.replace(u'_', u' '));
        if (date.isValid()) {
            tags.removeAt(i);
            return date;
        }
    }
    return QDateTime();
}

int64_t BVCommandParser::commandProjectId(QStringList& tags)
{
    return takeTagOfPrefixes(tags, BVObjectManager::projectTagPrefixesByLength(),
                             "MATCHED PROJECT TAG: %s");
}

int64_t BVCommandParser::commandCategoryId(QStringList& tags)
{
    return takeTagOfPrefixes(tags, BVObjectManager::categoryTagPrefixesByLength(),
                             "MATCHED CATEGORY TAG: %s");
}

void BVCommandParser::setDateParser(DateParser parser)
{
    // Assigns through the reference to the shared parser; commandDate() fetches it at each call
    // and so uses the new one from its next call on.
    dateParser() = std::move(parser);
}

BVCommandParser::DateParser BVCommandParser::defaultDateParser()
{
    return &EXDateFieldParser::dateFromString;
}
