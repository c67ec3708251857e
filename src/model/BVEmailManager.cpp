// BVEmailManager: e-mail texts with add-task links, and the link reader.
#include "model/BVEmailManager.h"

#include "core/Log.h"
#include "model/BVObjectManager.h"
#include "values/EXCalendar.h"
#include "values/EXChoiceList.h"
#include "values/EXDateFactory.h"
#include "values/EXURLParser.h"

namespace {

bool isNonEmpty(const QString& text)
{
    return !text.isEmpty();
}

// Markup characters of a name shown as HTML text.
QString escapedForHtml(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size());
    // Looks at each input character once, so the ampersands of entities already written are not
    // escaped again, as chained replacements could do.
    for (const QChar c : text) {
        if (c == u'&')
            escaped += QStringLiteral("&amp;");
        else if (c == u'<')
            escaped += QStringLiteral("&lt;");
        else if (c == u'>')
            escaped += QStringLiteral("&gt;");
        else
            escaped += c;
    }
    return escaped;
}

// A text from outside made safe for one log line: line breaks and other control characters
// are shown as escapes, so a link cannot forge lines of its own.
QString loggable(const QString& text)
{
    // Keeps a missing text apart from an empty one in the log.
    if (text.isNull())
        return QStringLiteral("(null)");
    QString safe;
    safe.reserve(text.size());
    for (const QChar c : text) {
        const bool control = c.category() == QChar::Other_Control
            || c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph;
        if (control)
            safe += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            safe += c;
    }
    return safe;
}

int64_t priorityFromWord(const QString& word)
{
    // The position of a word is its priority, from 0 for critical to 4 for trivial, so the order
    // must not change.
    static const QString words[] = {QStringLiteral("critical"), QStringLiteral("high"),
                                    QStringLiteral("medium"), QStringLiteral("low"),
                                    QStringLiteral("trivial")};
    const QString lower = word.toLower();
    for (int64_t priority = 0; priority < 5; ++priority)
        if (lower == words[priority])
            return priority;
    // An unknown word counts as medium.
    return 2;
}

// The id (decimal value) of the item titled `title` in a choice set; 0 when there is none.
int64_t idForTitle(const std::shared_ptr<EXChoiceList>& choices, const QString& title)
{
    if (!choices || !isNonEmpty(title))
        return 0;
    const auto path = choices->indexPathForItemWithTitle(title);
    // toLongLong() also gives 0 for a value that is not a number, so callers see that case as "not
    // found".
    return path ? choices->valueForItemAtIndexPath(path).toString().toLongLong() : 0;
}

// The parts of a URL's raw text that the reader needs: scheme, host (null when the URL has no
// authority) and query (null when it has none).
struct UrlParts {
    QString scheme;
    QString host;
    QString query;
};

UrlParts splitUrl(const QString& url)
{
    UrlParts parts;
    // Without a colon the three parts stay null, and the reader refuses the link by its scheme.
    const qsizetype colon = url.indexOf(u':');
    if (colon < 0)
        return parts;
    parts.scheme = url.left(colon);
    QString rest = url.mid(colon + 1);
    // The fragment goes first, since a question mark after the hash belongs to the fragment and
    // must not start a query.
    const qsizetype hash = rest.indexOf(u'#');
    if (hash >= 0)
        rest.truncate(hash);
    const qsizetype question = rest.indexOf(u'?');
    if (question >= 0) {
        parts.query = rest.mid(question + 1);
        rest.truncate(question);
    }
    if (rest.startsWith(QStringLiteral("//"))) {
        QString authority = rest.mid(2);
        // The query is already cut off, so the first slash here starts the path and not something
        // inside a value.
        const qsizetype slash = authority.indexOf(u'/');
        if (slash >= 0)
            authority.truncate(slash);
        // With no "@", lastIndexOf() gives -1, so mid(0) keeps the whole text.
        authority = authority.mid(authority.lastIndexOf(u'@') + 1); // without user information
        const qsizetype port = authority.lastIndexOf(u':');
        parts.host = port >= 0 ? authority.left(port) : authority;
        // An authority that is present but empty must differ from a missing one, which stays null.
        if (parts.host.isNull())
            parts.host = QStringLiteral("");
    }
    return parts;
}

} // namespace

// Writes the keys "subject" and "notes" that readAddTaskUrl() looks up, so both sides must change
// together. The reader also accepts priority, due, project and category, which are not written
// here.
QString BVEmailManager::addTaskLinkForTaskWithName(const QString& name, const QString& notes)
{
    QString link = QStringLiteral("brivanta://addTask?subject=")
        + EXURLParser::percentPlusEncodeString(name.isNull() ? QStringLiteral("") : name);
    if (isNonEmpty(notes))
        link += QStringLiteral("&notes=") + EXURLParser::percentPlusEncodeString(notes);
    return link;
}

QString BVEmailManager::emailSubjectForTaskWithName(const QString& name)
{
    return QStringLiteral("Brivanta: ") + name;
}

QString BVEmailManager::emailBodyForTaskWithName(const QString& name, const QString& notes)
{
    // The notes appear twice: readable at the top, and encoded inside the link so that they reach
    // the new task.
    QString body;
    if (isNonEmpty(notes))
        body += notes + QStringLiteral("\n\n");
    body += QStringLiteral("Click on the following link to add this task to your Brivanta "
                           "In-Tray:\n\n");
    body += addTaskLinkForTaskWithName(name, notes) + QStringLiteral("\n\n");
    return body;
}

QString BVEmailManager::emailBodyHeadForContext(const QString& context)
{
    return context
        + QStringLiteral("\n\nClick on any of the following links to add a task to your "
                         "Brivanta In-Tray:\n\n");
}

// Ends with a blank line, as emailBodyHeadForContext() does, so parts can be appended one after
// another. An empty name or empty notes leave no line behind.
QString BVEmailManager::emailBodyPartForTaskWithName(const QString& name, const QString& notes)
{
    QString part;
    if (isNonEmpty(name))
        part += name + QStringLiteral("\n");
    if (isNonEmpty(notes))
        part += notes + QStringLiteral("\n");
    part += addTaskLinkForTaskWithName(name, notes) + QStringLiteral("\n\n");
    return part;
}

QString BVEmailManager::emailBodyHeadForCSVContext(const QString& context)
{
    return context
        + QStringLiteral("\n\nThe attached file contains a CSV export of this Brivanta task "
                         "list.\n\n");
}

// The visible text shows only the name; the notes travel inside the link.
QString BVEmailManager::htmlEmailBodyForTaskWithName(const QString& name, const QString& notes)
{
    const QString link = addTaskLinkForTaskWithName(name, notes);
    // The link and name go in through one arg() call with two arguments. Chained calls would
    // search the text already inserted, and an encoded link is full of percent signs followed by
    // digits, such as "%20", that would be taken for place markers. The percent signs of the style
    // lines are untouched because arg() is applied to the link line alone.
    const QString lines[] = {
        QStringLiteral("<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
                       "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">"),
        QStringLiteral("<html xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang=\"en\" "
                       "lang=\"en\">"),
        QStringLiteral("<head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                       "charset=utf-8\" /><title></title>"),
        QStringLiteral("<style type=\"text/css\" media=\"screen\">"),
        QStringLiteral("* { margin: 0; padding: 0; } body { background: #efefef; color: #242729; "
                       "font: 13px/160% \"Helvetica Neue\", Helvetica, Arial, Verdana, "
                       "sans-serif; }"),
        QStringLiteral("#task h1 { font-size: 120%; padding: 0 36px; font-weight: normal; "
                       "margin-top: 17px; }"),
        QStringLiteral("#attachment a { background: #fff url(\"images/task.png\") no-repeat 10px "
                       "50%; border: 2px solid #d9d9d9; display: block;"),
        QStringLiteral("font: 15px/110% \"Helvetica\"; font-weight: bold; margin: 15px 20px; "
                       "padding: 0.8em 10px 0.8em 55px;"),
        QStringLiteral("text-decoration: none; text-shadow: 0 1px 0 #fff; "
                       "-webkit-border-radius: 5px; }"),
        QStringLiteral("#attachment a span { background: transparent url(\"images/triangle.png\") "
                       "no-repeat 100% 0; color: #0052e9; display: block; }"),
        QStringLiteral("</style>"),
        QStringLiteral("</head>"),
        QStringLiteral("<body>"),
        QStringLiteral("<div id=\"task\">"),
        QStringLiteral("<h1>Click on the following link to add this task to your Brivanta "
                       "In-Tray:</h1>"),
        QStringLiteral("<div id=\"attachment\"><a href=\"%1\"><span>%2</span></a></div>")
            .arg(link, escapedForHtml(name)),
        // The task division is closed, so the document is well-formed XHTML.
        QStringLiteral("</div>"),
        QStringLiteral("</body>"),
        QStringLiteral("</html>"),
    };
    QString html;
    for (const QString& line : lines)
        html += line + QLatin1Char('\n');
    return html;
}

std::optional<BVEmailManager::AddTaskLink> BVEmailManager::readAddTaskUrl(const QString& url)
{
    const UrlParts parts = splitUrl(url);
    // Compared before anything of the link is logged, so a link with a foreign scheme leaves only
    // the warning.
    if (parts.scheme != QStringLiteral("brivanta")) {
        platform::log(QStringLiteral("WARNING: A link was refused: it is not a brivanta: link."));
        return std::nullopt;
    }
    // Logged before the host is checked, so that a refused brivanta link still shows what it asked
    // for.
    platform::log(QStringLiteral("LAUNCH-URL HOST: ") + loggable(parts.host));
    const QMap<QString, QString> query = EXURLParser::parseQuery(parts.query);
    // A QMap iterates in key order, so the log does not show the order in which the link had its
    // keys.
    for (auto it = query.cbegin(); it != query.cend(); ++it)
        platform::log(QStringLiteral("   LAUNCH-URL KEY: %1 -> %2 ")
                          .arg(loggable(it.key()), loggable(it.value())));
    if (parts.host != QStringLiteral("addTask")) {
        platform::log(QStringLiteral("WARNING: A brivanta: link was refused: it asks for "
                                     "something other than adding a task."));
        return std::nullopt;
    }
    // Fitted before the test for emptiness: a subject of only blanks or control characters ends up
    // empty and is refused like a missing one.
    const QString subject = fittedName(query.value(QStringLiteral("subject")));
    if (!isNonEmpty(subject)) {
        platform::log(QStringLiteral("WARNING: A brivanta: link to add a task was refused: it "
                                     "has no subject."));
        return std::nullopt;
    }

    AddTaskLink link;
    link.name = subject;
    link.notes = fittedNotes(query.value(QStringLiteral("notes")));
    const QString priority = query.value(QStringLiteral("priority"));
    // A missing priority and an unknown word give the same result, 2.
    link.priority = isNonEmpty(priority) ? priorityFromWord(priority) : 2;
    const QString due = query.value(QStringLiteral("due"));
    // Without a due value, link.due stays the invalid date it was created with.
    if (isNonEmpty(due))
        link.due = EXDateFactory::standardizedDateFromISODateOnlyString(
            EXCalendar::currentCalendar(), due);
    // Only the titles are kept here; createInTrayTaskFromUrl() turns them into ids.
    link.projectTitle = query.value(QStringLiteral("project"));
    link.categoryTitle = query.value(QStringLiteral("category"));
    return link;
}

namespace {

// At most `limit` characters of `text`, never ending inside a surrogate pair.
QString cut(QString text, qsizetype limit)
{
    // The limit counts UTF-16 units and must be at least 1, because the unit before the cut is
    // read below.
    if (text.size() <= limit)
        return text;
    qsizetype end = limit;
    // A high surrogate as the last kept unit would lose its partner, so it goes too: with limit
    // 1024 and a pair at units 1023 and 1024, 1023 units remain.
    if (text.at(end - 1).isHighSurrogate())
        --end;
    text.truncate(end);
    return text;
}

bool isControl(QChar c)
{
    return c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line
        || c.category() == QChar::Separator_Paragraph;
}

} // namespace

QString BVEmailManager::fittedName(const QString& text)
{
    QString name;
    // Only what can be kept is looked at: a subject of megabytes costs no more than its start.
    const QStringView view = QStringView(text).first(std::min(text.size(), 4 * MaximumNameLength));
    name.reserve(view.size());
    for (const QChar c : view) {
        // Each break becomes its own blank, so a CR LF pair gives two. These characters must be
        // caught before isControl(), which would drop them and join the words around them.
        if (c == u'\n' || c == u'\r' || c == u'\t' || c.category() == QChar::Separator_Line
            || c.category() == QChar::Separator_Paragraph)
            name += u' ';
        else if (!isControl(c))
            name += c;
    }
    // Trimmed before the cut, so leading blanks do not use up the limit.
    return cut(name.trimmed(), MaximumNameLength);
}

QString BVEmailManager::fittedNotes(const QString& text)
{
    // Never null: a task without notes has empty ones.
    QString notes = QStringLiteral("");
    // Twice the limit is enough for line breaks: the next step can halve the text at most, when it
    // is all CR LF pairs, and 131072 units of those still give 65536 line feeds.
    QString lines = text.first(std::min(text.size(), 2 * MaximumNotesLength));
    // Pairs are replaced before single carriage returns; the other way round, each pair would
    // become two line breaks.
    lines.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
    notes.reserve(lines.size());
    for (const QChar c : std::as_const(lines)) {
        // Line feed and tab are control characters themselves, so they are let through before the
        // general test.
        if (c == u'\n' || c == u'\t' || !isControl(c))
            notes += c;
    }
    return cut(notes, MaximumNotesLength);
}

bool BVEmailManager::createInTrayTaskFromUrl(const QString& url)
{
    const auto link = readAddTaskUrl(url);
    // Refused links return before a task is made, so they leave nothing behind.
    if (!link)
        return false;
    auto task = BVObjectManager::newTask();
    task->setName(link->name);
    task->setPriority(link->priority);
    task->setDue(link->due);
    task->setNotes(link->notes);
    task->setStatus(BVTask::StatusInbox);
    // A missing or unknown title gives the reference 0, so it does not stop the task from being
    // created.
    task->setProjectRef(idForTitle(BVObjectManager::projectChoiceSet(), link->projectTitle));
    task->setCategoryRef(idForTitle(BVObjectManager::categoryChoiceSet(), link->categoryTitle));
    // Called after the setters, so the task is handed over complete, and its result is the
    // caller's answer.
    return BVObjectManager::addTask(*task);
}
