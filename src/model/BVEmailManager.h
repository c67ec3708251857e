// BVEmailManager: the texts of task e-mails (subject, plain and HTML bodies) with the add-task
// links they carry, and the reading of such a link back into a new task in the Inbox.
#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

// Class operations only. A text counts as non-empty when it is not null and not empty; a null
// text is written as an empty one.
class BVEmailManager {
public:
    BVEmailManager() = delete;

    // The values an add-task link carries, as read from its query.
    struct AddTaskLink {
        QString name;
        QString notes; // empty when the link has none
        int64_t priority = 2;
        QDateTime due; // invalid when absent or not a day of the form "yyyy-MM-dd'Z'"
        QString projectTitle; // empty when absent
        QString categoryTitle; // empty when absent
    };

    // "brivanta://addTask?subject=" and the name, then "&notes=" and the notes when there are
    // any, both in percent-plus encoding.
    static QString addTaskLinkForTaskWithName(const QString& name, const QString& notes);

    static QString emailSubjectForTaskWithName(const QString& name);
    // The plain-text body of a mail about one task.
    static QString emailBodyForTaskWithName(const QString& name, const QString& notes);
    // The head of a mail that carries several tasks, and one task's part of it.
    static QString emailBodyHeadForContext(const QString& context);
    static QString emailBodyPartForTaskWithName(const QString& name, const QString& notes);
    static QString emailBodyHeadForCSVContext(const QString& context);
    // The HTML body of a mail about one task; the name is shown as text, never as markup.
    static QString htmlEmailBodyForTaskWithName(const QString& name, const QString& notes);

    // Reads the URL's raw text (scheme, host and query as written; nothing is lower-cased) as
    // an add-task link: scheme exactly "brivanta", host exactly "addTask" and a non-empty
    // subject. Logs the host and every query key of a "brivanta" URL. Nothing when the text is
    // no add-task link. Main thread (the due day is read in the current calendar).
    static std::optional<AddTaskLink> readAddTaskUrl(const QString& url);
    // Stores the task of an add-task link in the Inbox: its project and category are looked up
    // by title among the projects not archived and the categories (Miscellaneous and ToDos when
    // not found). True when a task was created and stored; false, with nothing created, for any
    // other URL or a failed write.
    static bool createInTrayTaskFromUrl(const QString& url);

    // Text from outside (a link, a drop, another program) made fit for a task: a name is one
    // line (line breaks and tabs become blanks, other control characters go, blanks at either
    // end too) of at most MaximumNameLength characters; notes keep their line breaks and tabs,
    // lose other control characters and keep at most MaximumNotesLength characters. Cuts never
    // split a character.
    static constexpr qsizetype MaximumNameLength = 1024;
    static constexpr qsizetype MaximumNotesLength = 64 * 1024;
    static QString fittedName(const QString& text);
    static QString fittedNotes(const QString& text);
};
