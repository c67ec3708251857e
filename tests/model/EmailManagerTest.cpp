// Task e-mails and add-task links: the texts written, and links read back into Inbox tasks.
#include "model/BVEmailManager.h"

#include "LogCapture.h"
#include "ObjectManagerFixture.h"

#include "values/EXCalendar.h"

#include <QUrl>

using EmailManagerTest = ObjectManagerTest;

// Compares whole texts, so blank lines and the two line feeds at the end are part of what is
// checked. Notes are optional throughout: without them both the notes paragraph and the notes
// parameter of the link are missing.
TEST_F(EmailManagerTest, LinksAndPlainBodiesCarryTheTask)
{
    // Blanks become '+', and the '&' inside the name becomes %26; left as it is, it would end the
    // subject when the link is read back.
    EXPECT_EQ(BVEmailManager::addTaskLinkForTaskWithName(QStringLiteral("Call Bob & Co"),
                                                        QStringLiteral("2 pm")),
              QStringLiteral("brivanta://addTask?subject=Call+Bob+%26+Co&notes=2+pm"));
    // Other characters are encoded as UTF-8 bytes, so the one letter Ü gives %C3%9C. The percent
    // sign itself becomes %25.
    EXPECT_EQ(BVEmailManager::addTaskLinkForTaskWithName(QStringLiteral("\u00dcber 100%"),
                                                        QString()),
              QStringLiteral("brivanta://addTask?subject=%C3%9Cber+100%25"));
    EXPECT_EQ(BVEmailManager::emailSubjectForTaskWithName(QStringLiteral("Call Bob")),
              QStringLiteral("Brivanta: Call Bob"));

    EXPECT_EQ(BVEmailManager::emailBodyForTaskWithName(QStringLiteral("Call Bob"),
                                                      QStringLiteral("2 pm")),
              QStringLiteral("2 pm\n\nClick on the following link to add this task to your "
                             "Brivanta In-Tray:\n\nbrivanta://addTask?subject=Call+Bob&notes=2+pm"
                             "\n\n"));
    EXPECT_EQ(BVEmailManager::emailBodyForTaskWithName(QStringLiteral("Call Bob"), QString()),
              QStringLiteral("Click on the following link to add this task to your Brivanta "
                             "In-Tray:\n\nbrivanta://addTask?subject=Call+Bob\n\n"));
    EXPECT_EQ(BVEmailManager::emailBodyHeadForContext(QStringLiteral("Today")),
              QStringLiteral("Today\n\nClick on any of the following links to add a task to "
                             "your Brivanta In-Tray:\n\n"));
    EXPECT_EQ(BVEmailManager::emailBodyPartForTaskWithName(QStringLiteral("Call Bob"),
                                                          QStringLiteral("2 pm")),
              QStringLiteral(
                  "Call Bob\n2 pm\nbrivanta://addTask?subject=Call+Bob&notes=2+pm\n\n"));
    // A null name still gives a link with an empty subject. Empty notes are treated like null
    // ones: neither an empty line nor an empty parameter is written.
    EXPECT_EQ(BVEmailManager::emailBodyPartForTaskWithName(QString(), QStringLiteral("")),
              QStringLiteral("brivanta://addTask?subject=\n\n"));
    EXPECT_EQ(BVEmailManager::emailBodyHeadForCSVContext(QStringLiteral("Inbox")),
              QStringLiteral("Inbox\n\nThe attached file contains a CSV export of this "
                             "Brivanta task list.\n\n"));
}

TEST_F(EmailManagerTest, TheHtmlBodyShowsTheNameAsTypedWithoutMarkup)
{
    // Name and notes both contain markup characters, so a missing escape would show up in the
    // page.
    const QString html = BVEmailManager::htmlEmailBodyForTaskWithName(
        QStringLiteral("Salt & <Pepper>"), QStringLiteral("<b>bold</b>"));
    const QStringList lines = html.split(QLatin1Char('\n'));
    // Splitting after 19 line feeds gives 20 pieces, the last one empty. Asserted, because the
    // lines below are read by index.
    ASSERT_EQ(lines.size(), 20) << "19 lines, each ended with a line feed";
    EXPECT_EQ(lines[0], QStringLiteral(
        "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
        "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">"));
    EXPECT_EQ(lines[2], QStringLiteral("<head><meta http-equiv=\"Content-Type\" "
                                       "content=\"text/html; charset=utf-8\" /><title></title>"));
    EXPECT_EQ(lines[4], QStringLiteral(
        "* { margin: 0; padding: 0; } body { background: #efefef; color: #242729; font: "
        "13px/160% \"Helvetica Neue\", Helvetica, Arial, Verdana, sans-serif; }"));
    // The name occurs twice in different encodings: percent-encoded inside the link, and with HTML
    // entities in the visible text.
    EXPECT_EQ(lines[15], QStringLiteral(
        "<div id=\"attachment\"><a href=\"brivanta://addTask?subject=Salt+%26+%3CPepper%3E"
        "&notes=%3Cb%3Ebold%3C%2Fb%3E\"><span>Salt &amp; &lt;Pepper&gt;</span></a></div>"));
    EXPECT_EQ(lines.mid(16), QStringList({"</div>", "</body>", "</html>", ""}));
    EXPECT_FALSE(html.contains(QStringLiteral("<Pepper>")));
    EXPECT_FALSE(html.contains(QStringLiteral("<b>")));
}

TEST_F(EmailManagerTest, LinksOpenedWithTheProgramCreateInboxTasks)
{
    auto garden = addProject(QStringLiteral("Garden"));
    auto old = addProject(QStringLiteral("Old House"));
    // A completed project counts as archived, so a link that names it must not file a task there.
    old->setStatus(BVProject::StatusCompleted);
    ASSERT_TRUE(BVObjectManager::saveProject(*old));
    auto calls = BVObjectManager::newCategory();
    calls->setName(QStringLiteral("Calls"));
    ASSERT_TRUE(BVObjectManager::addCategory(*calls));

    // The defaults describe the task made from a link with nothing but a subject: priority 2, no
    // due day and the built-in project and category. The rows state only what differs.
    struct Case {
        const char* url;
        bool created;
        QString name = {};
        QString notes = {};
        int64_t priority = 2;
        // Null means that no due day is expected.
        const char* due = nullptr; // "yyyy-MM-dd HH:mm" local
        int64_t project = 0; // 0: Miscellaneous
        int64_t category = 0; // 0: ToDos
    };
    // A refused link and an unusable value are different things. A wrong scheme, a wrong host or a
    // missing subject creates nothing. An unknown priority, an invalid day or an unknown title
    // only falls back to the default, and the task is still created. Parameters may come in any
    // order, and a fragment is ignored. The due time is 08:00 on the local clock; 2026-03-29 is
    // the day on which clocks go forward in much of Europe, where adding eight hours to midnight
    // would give 09:00.
    const Case cases[] = {
        {"brivanta://addTask?subject=Buy+milk", true, "Buy milk"},
        {"brivanta://addTask?subject=Call+Bob+%26+Co&notes=2+pm", true, "Call Bob & Co",
         "2 pm"},
        {"brivanta://addTask?notes=Line+1%0ALine+2&subject=%C3%9Cber", true, "\u00dcber",
         "Line 1\nLine 2"},
        {"brivanta://addTask?subject=Fragment#ignored", true, "Fragment"},
        {"brivanta://addTask/?subject=Slash", true, "Slash"},
        // Host and scheme are compared as written.
        {"brivanta://addtask?subject=x", false},
        {"brivanta://ADDTASK?subject=x", false},
        {"Brivanta://addTask?subject=x", false},
        {"http://addTask?subject=x", false},
        {"brivanta:addTask?subject=x", false},
        {"brivanta://addTask", false},
        {"brivanta://addTask?subject=", false},
        {"brivanta://addTask?subject", false},
        {"brivanta://addTask?notes=Only+notes", false},
        {"", false},
        // Priority words.
        {"brivanta://addTask?subject=P&priority=HIGH", true, "P", "", 1},
        {"brivanta://addTask?subject=P&priority=Critical", true, "P", "", 0},
        {"brivanta://addTask?subject=P&priority=trivial", true, "P", "", 4},
        {"brivanta://addTask?subject=P&priority=urgent", true, "P", "", 2},
        {"brivanta://addTask?subject=P&priority=", true, "P", "", 2},
        // Due days: the whole text must be a day of the form yyyy-MM-dd followed by Z.
        {"brivanta://addTask?subject=D&due=2026-03-10Z", true, "D", "", 2, "2026-03-10 08:00"},
        {"brivanta://addTask?subject=D&due=2026-03-29Z", true, "D", "", 2, "2026-03-29 08:00"},
        {"brivanta://addTask?subject=D&due=2026-02-30Z", true, "D"},
        {"brivanta://addTask?subject=D&due=2026-03-10", true, "D"},
        {"brivanta://addTask?subject=D&due=2026-03-10Zjunk", true, "D"},
        {"brivanta://addTask?subject=D&due=10.03.2026", true, "D"},
        {"brivanta://addTask?subject=D&due=2026-13-01Z", true, "D"},
        // Projects and categories by title; archived or unknown ones give the built-in ones.
        {"brivanta://addTask?subject=G&project=Garden&category=Calls", true, "G", "", 2,
         nullptr, garden->oid(), calls->oid()},
        {"brivanta://addTask?subject=O&project=Old+House", true, "O"},
        {"brivanta://addTask?subject=N&project=Nowhere&category=Nothing", true, "N"},
    };
    int64_t expectedCount = 0;
    for (const Case& c : cases) {
        const bool created = BVEmailManager::createInTrayTaskFromUrl(QString::fromUtf8(c.url));
        // Asserted, because a wrong result here would also make the running count wrong for the
        // rows that follow.
        ASSERT_EQ(created, c.created) << c.url;
        // A bool adds 0 or 1, so the count grows only with accepted links.
        expectedCount += created;
        // Counting the rows after each link shows that a refused one leaves nothing behind and an
        // accepted one creates exactly one task.
        ASSERT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM bv_task")), expectedCount)
            << c.url;
        if (!created)
            continue;
        // The task just created has the highest oid, which is why it can be found without the
        // function returning an id.
        const auto task = BVObjectManager::taskWithId(
            db.scalar(QStringLiteral("SELECT max(bv_oid) FROM bv_task")));
        EXPECT_EQ(task->name(), c.name) << c.url;
        EXPECT_EQ(task->notes(), c.notes) << c.url;
        EXPECT_EQ(task->status(), BVTask::StatusInbox) << c.url;
        EXPECT_EQ(task->priority(), c.priority) << c.url;
        // Compared as local text, so the expectation holds in whatever time zone the test runs.
        const QString due = task->due().isValid()
            ? EXCalendar::currentCalendar().stringFromDate(task->due(),
                                                           QStringLiteral("yyyy-MM-dd HH:mm"))
            : QString();
        EXPECT_EQ(due, c.due ? QString::fromLatin1(c.due) : QString()) << c.url;
        // 0 in the table stands for the built-in id, which is known only at run time.
        EXPECT_EQ(task->projectRef(), c.project ? c.project : miscellaneousId) << c.url;
        EXPECT_EQ(task->categoryRef(), c.category ? c.category : toDosId) << c.url;
    }
}

TEST_F(EmailManagerTest, EveryProgramUrlIsLoggedOnOneLineEach)
{
    LogCapture log;
    EXPECT_FALSE(BVEmailManager::createInTrayTaskFromUrl(
        QStringLiteral("brivanta://other?subject=Fake%0AERROR:+forged&flag")));
    // The keys are logged in alphabetical order, not in that of the link, and a key without a
    // value is shown as (null). The refusal comes after the details.
    EXPECT_EQ(log.lines(),
              QStringList({"LAUNCH-URL HOST: other", "   LAUNCH-URL KEY: flag -> (null) ",
                           "   LAUNCH-URL KEY: subject -> Fake\\u000aERROR: forged ",
                           "WARNING: A brivanta: link was refused: it asks for something other "
                           "than adding a task."}));
    log.clear();
    // For a foreign scheme only the refusal is logged; neither host nor keys nor the link itself
    // appear.
    EXPECT_FALSE(BVEmailManager::createInTrayTaskFromUrl(QStringLiteral("mailto:a@b.c")));
    EXPECT_EQ(log.lines(),
              QStringList({"WARNING: A link was refused: it is not a brivanta: link."}));
    log.clear();
    // The subject consists of an encoded line feed, tab and bell. It is not empty in the link, but
    // nothing is left of it after cleaning, so it is refused like a missing one.
    EXPECT_FALSE(BVEmailManager::createInTrayTaskFromUrl(
        QStringLiteral("brivanta://addTask?subject=%0A%09%07&notes=x")));
    // Only the last line is compared, since the host and the keys are logged before the refusal.
    EXPECT_EQ(log.lines().last(), QStringLiteral("WARNING: A brivanta: link to add a task was "
                                                 "refused: it has no subject."));
}

TEST_F(EmailManagerTest, ALinkFromAnotherProgramMakesATaskOfWhatFits)
{
    struct Case {
        const char* name;
        QString url;
        QString expectedName;
        QString expectedNotes;
    };
    // Five million characters, far more than a name may hold: such a link is shortened, not
    // refused.
    const QString longName(5 * 1024 * 1024, u'a');
    // A name cut just after the first half of a surrogate pair keeps neither half.
    QString pairs;
    // Each emoji takes two UTF-16 units, so this text is twice as long as the limit.
    for (int i = 0; i < BVEmailManager::MaximumNameLength; ++i)
        pairs += QStringLiteral("\U0001F600");
    // In a name, line feeds and tabs become blanks, other control characters vanish and the ends
    // are trimmed. Notes keep tabs and line feeds, and both CR LF and a single CR become one line
    // feed. In the surrogate case the leading x shifts the pairs by one: with a limit of 10, the
    // cut leaves x and 9 units, which is four pairs and a half. The half is dropped, so 8 units
    // remain, the limit minus 2.
    const Case cases[] = {
        {"control characters", QStringLiteral("brivanta://addTask?subject=Call%07%1B%0AAnn%09now"
                                               "&notes=line%0D%0Aline%0Dthree%00%09tab"),
         QStringLiteral("Call Ann now"), QStringLiteral("line\nline\nthree\ttab")},
        {"a subject of megabytes",
         QStringLiteral("brivanta://addTask?subject=") + longName + QStringLiteral("&notes=")
             + QString(200 * 1024, u'n'),
         QString(BVEmailManager::MaximumNameLength, u'a'),
         QString(BVEmailManager::MaximumNotesLength, u'n')},
        {"surrogate pairs at the cut",
         QStringLiteral("brivanta://addTask?subject=x") + QString::fromUtf8(QUrl::toPercentEncoding(pairs)),
         QStringLiteral("x") + pairs.first(BVEmailManager::MaximumNameLength - 2), QString()},
        {"blanks around", QStringLiteral("brivanta://addTask?subject=%20%20Buy%0Amilk%20%20"),
         QStringLiteral("Buy milk"), QString()},
    };
    for (const Case& c : cases) {
        // Asserted, because otherwise the look-up below would return the task of the previous
        // case.
        ASSERT_TRUE(BVEmailManager::createInTrayTaskFromUrl(c.url)) << c.name;
        const auto task = BVObjectManager::taskWithId(
            db.scalar(QStringLiteral("SELECT max(bv_oid) FROM bv_task")));
        EXPECT_EQ(task->name(), c.expectedName) << c.name;
        // A null expectation stands for empty notes.
        EXPECT_EQ(task->notes(), c.expectedNotes.isNull() ? QString("") : c.expectedNotes)
            << c.name;
    }
}
