/*
 * Checks how a quick-entry line is split into name, tags and assignee, and how the tags are then
 * turned into flag, priority, date, project and category. parseText appends tags to a list owned
 * by the caller; each command function looks through that list, removes the tag it used and leaves
 * the rest for the next one. The order of the calls therefore decides who gets an ambiguous tag.
 * The date parser is shared by the whole program, so the fixture installs its own for each test
 * and puts the default back afterwards.
 */
#include "LogCapture.h"
#include "ObjectManagerFixture.h"

#include "model/BVCommandParser.h"

#include <gtest/gtest.h>

#include <map>

TEST(CommandParser, SplitsALineIntoNameTagsAndAssignee)
{
    const struct {
        const char* line;
        const char* name;
        // Tags are expected in lower case and in the order of the line; the assignee keeps its
        // case.
        QStringList tags;
        const char* assigned;
    } cases[] = {
        {"Call plumber #++ #tomorrow #hou @office", "Call plumber", {"++", "tomorrow", "hou"},
         "office"},
        {"Buy #milk now", "Buy now", {"milk"}, ""},
        {"Water plants #!", "Water plants", {"!"}, ""},
        {"#A#B text", "text", {"a", "b"}, ""},
        {"Pay # rent", "Pay #rent", {}, ""},
        {"Ask @ desk", "Ask @desk", {}, ""},
        {"Pay ##1 now", "Pay #1 now", {}, ""},
        {"@office @team call", "call", {}, "office"},
        {"Write to bob@example.com today", "Write to bob@example.com today", {}, ""},
        {"x#tag", "x", {"tag"}, ""},
        {"Meet #Team@Home soon", "Meet soon", {"team@home"}, ""},
        {"Ping @joe#Urgent", "Ping", {"urgent"}, "joe"},
        {"Ping @@joe", "Ping", {}, "@joe"},
        {"#work #HOME", "", {"work", "home"}, ""},
        {"#", "", {""}, ""},
        {"Pay #", "Pay", {""}, ""},
        {"Ask @", "Ask", {}, ""},
        {"@", "", {}, ""},
        {"   ", " ", {}, ""},
        {"", "", {}, ""},
        {"  indented  ", "  indented", {}, ""},
        {"Tabs\tstay #a\tb", "Tabs\tstay", {"a\tb"}, ""},
        {"no\u00a0break #x\u00a0y", "no\u00a0break", {"x\u00a0y"}, ""},
        {"Grüße an Jürgen #BÜRO @Zoë", "Grüße an Jürgen", {"büro"}, "Zoë"},
        {"Fix #-- roof  ", "Fix roof", {"--"}, ""},
    };
    for (const auto& c : cases) {
        // Fresh variables for each line, because parseText adds to the tags it is given and leaves
        // an assignee that is already set.
        QStringList tags;
        QString assigned;
        const QString name = BVCommandParser::parseText(QString::fromUtf8(c.line), tags, assigned);
        EXPECT_EQ(name, QString::fromUtf8(c.name)) << c.line;
        EXPECT_EQ(tags, c.tags) << c.line;
        // QString treats null and empty as equal, so this does not tell an untouched assignee from
        // an emptied one.
        EXPECT_EQ(assigned, QString::fromUtf8(c.assigned)) << c.line;
    }
}

TEST(CommandParser, LogsTagsAndTheAssigneeAndKeepsAGivenAssignee)
{
    LogCapture log;
    // A tag from before the call must survive in front of the new ones.
    QStringList tags{"earlier"};
    QString assigned;
    BVCommandParser::parseText(QStringLiteral("Call #URGENT @office @team"), tags, assigned);
    EXPECT_EQ(tags, QStringList({"earlier", "urgent"}));
    // The complete log is compared, so it also shows that the second assignee, team, is not
    // reported.
    EXPECT_EQ(log.lines(), QStringList({"TAG: urgent", "ASSIGNED-TO: office"}));

    log.clear();
    // A given assignee wins over the one in the line, and the ignored name must not appear in the
    // log as assigned.
    QString given = QStringLiteral("ann");
    BVCommandParser::parseText(QStringLiteral("Call @bob"), tags, given);
    EXPECT_EQ(given, "ann");
    EXPECT_EQ(log.count("ASSIGNED-TO: bob"), 0);
}

TEST(CommandParser, FlagAndPriorityTakeTheFirstOfTheirTags)
{
    // Tags match as a whole: "+++" and "!!" mean nothing. Only the first match is removed. For x
    // ++ ! * ! the flag takes the first "!", the priority takes "++" and returns 0, and x * !
    // remain. Without a priority tag the answer is -1, since 0 is a real priority.
    const struct {
        QStringList tags;
        bool flagged;
        int64_t priority;
        QStringList left;
    } cases[] = {
        {{"!"}, true, -1, {}},
        {{"--"}, false, 4, {}},
        {{"-", "+"}, false, 3, {"+"}},
        {{"x", "++", "!", "*", "!"}, true, 0, {"x", "*", "!"}},
        {{"+++", "!!", ""}, false, -1, {"+++", "!!", ""}},
        {{}, false, -1, {}},
    };
    for (const auto& c : cases) {
        // A copy, because both calls remove entries from the list and the original is still needed
        // for the messages.
        QStringList tags = c.tags;
        EXPECT_EQ(BVCommandParser::commandFlagged(tags), c.flagged) << qPrintable(c.tags.join(' '));
        EXPECT_EQ(BVCommandParser::commandPriority(tags), c.priority)
            << qPrintable(c.tags.join(' '));
        // Checked after both calls, so it covers what the two removed together.
        EXPECT_EQ(tags, c.left) << qPrintable(c.tags.join(' '));
    }
}

namespace {

// Quick entry over a few projects and categories, with a date parser that knows three texts.
class CommandsTest : public ObjectManagerTest {
protected:
    void SetUp() override
    {
        // The base is set up first and torn down last, so the projects and the category below are
        // created inside its lifetime.
        ObjectManagerTest::SetUp();
        home = addProject("Home")->oid();
        house = addProject("House")->oid();
        // A project whose tag differs from its name, to show which of the two a typed tag is
        // compared with.
        auto shed = addProject("Renovation");
        shed->setTag("Garden Shed");
        // The tag was set only on the object; saving makes it visible to the look-ups.
        ASSERT_TRUE(BVObjectManager::saveProject(*shed));
        garden = shed->oid();
        sunroom = addProject("Sunroom")->oid();
        auto errands = BVObjectManager::newCategory();
        errands->setName("Errands");
        ASSERT_TRUE(BVObjectManager::addCategory(*errands));
        errandsId = errands->oid();
        // The lambda holds a pointer to this fixture, so it must be replaced before the fixture is
        // destroyed. An invalid date tells the caller that the text is not a date. The look-up is
        // exact, so "next monday" is found only if the underscore of "#next_monday" has been
        // turned into a blank first.
        BVCommandParser::setDateParser([this](const QString& text) {
            const auto found = dates.find(text);
            return found == dates.end() ? QDateTime() : found->second;
        });
    }
    void TearDown() override
    {
        BVCommandParser::setDateParser(BVCommandParser::defaultDateParser());
        ObjectManagerTest::TearDown();
    }

    // The defaults are the answers for "nothing found": priority -1, ids 0 and an invalid date.
    struct Result {
        QString name;
        bool flagged = false;
        int64_t priority = -1;
        QDateTime due;
        int64_t project = 0, category = 0;
        QStringList left;
    };
    // What quick entry does with a confirmed line.
    static Result enter(const QString& line)
    {
        Result r;
        QStringList tags;
        QString assigned;
        r.name = BVCommandParser::parseText(line, tags, assigned);
        // From here on each call shortens tags. The date is asked before the project, so in "#sun
        // #sun" the first one becomes Sunday and the second is left to match Sunroom.
        r.flagged = BVCommandParser::commandFlagged(tags);
        r.priority = BVCommandParser::commandPriority(tags);
        r.due = BVCommandParser::commandDate(tags);
        r.project = BVCommandParser::commandProjectId(tags);
        r.category = BVCommandParser::commandCategoryId(tags);
        r.left = tags;
        return r;
    }

    int64_t home = 0, house = 0, garden = 0, sunroom = 0, errandsId = 0;
    const QDateTime tomorrow = QDateTime(QDate(2026, 10, 22), QTime(6, 0), Qt::UTC);
    const QDateTime monday = QDateTime(QDate(2026, 10, 26), QTime(7, 0), Qt::UTC);
    const QDateTime sunday = QDateTime(QDate(2026, 10, 25), QTime(7, 0), Qt::UTC);
    // Must stay below the three dates: members are initialised in the order of declaration, and
    // this map copies them.
    std::map<QString, QDateTime> dates{{QStringLiteral("tomorrow"), tomorrow},
                                       {QStringLiteral("next monday"), monday},
                                       {QStringLiteral("sun"), sunday}};
};

} // namespace

TEST_F(CommandsTest, CommandsConsumeTheirTagsInTheCallersOrder)
{
    // The ids are known only at run time, so the rows name their target and are translated here.
    // "Garden" is the project called Renovation, and the empty text stands for no match.
    const std::map<QString, int64_t> ids{
        {"", 0},           {"Home", home},           {"House", house},
        {"Garden", garden}, {"Sunroom", sunroom},     {"Errands", errandsId},
        {"ToDos", toDosId}, {"WaitingFor", waitingForId}};
    // A tag matches as the beginning of a title, ignoring case, with '_' read as a blank. "#ho"
    // fits Home and House and gives House; "#hom" fits Home alone. "#housework" is longer than any
    // title and stays. "#garden_sh" finds the project tag "Garden Shed", while "#reno" fails,
    // because a project with a tag is not matched by its name. "#to-d" matches the text shown for
    // the built-in category.
    const struct {
        const char* line;
        bool flagged;
        int64_t priority;
        QDateTime due;
        const char* project;
        const char* category;
        QStringList left;
    } cases[] = {
        {"Call plumber #++ #tomorrow #hou @office", false, 0, tomorrow, "House", "", {}},
        {"Fix #hom #ho", false, -1, {}, "Home", "", {"ho"}},
        {"Fix #ho", false, -1, {}, "House", "", {}},
        {"Fix #house_x #h", false, -1, {}, "House", "", {"house_x"}},
        {"Plant #garden_sh #err", false, -1, {}, "Garden", "Errands", {}},
        {"Plant #reno", false, -1, {}, "", "", {"reno"}},
        {"Wait #next_monday #waiting_f", false, -1, monday, "", "WaitingFor", {}},
        {"Sun #sun #sun", false, -1, sunday, "Sunroom", "", {}},
        {"Both #! #! #-- #+", true, 4, {}, "", "", {"!", "+"}},
        {"Nothing #zzz #housework #", false, -1, {}, "", "", {"zzz", "housework", ""}},
        {"Tod #to-d", false, -1, {}, "", "ToDos", {}},
    };
    for (const auto& c : cases) {
        const Result r = enter(QString::fromUtf8(c.line));
        EXPECT_EQ(r.flagged, c.flagged) << c.line;
        EXPECT_EQ(r.priority, c.priority) << c.line;
        EXPECT_EQ(r.due, c.due) << c.line;
        EXPECT_EQ(r.project, ids.at(c.project)) << c.line;
        EXPECT_EQ(r.category, ids.at(c.category)) << c.line;
        EXPECT_EQ(r.left, c.left) << c.line;
    }
}

TEST_F(CommandsTest, MatchedTagsAreLoggedAndUnmatchedOnesChangeNothing)
{
    const LogCapture log;
    // The matching tags stand behind one that matches nothing, so a search that stopped at the
    // first entry would fail. The category is asked first here and must leave "hou" for the
    // project.
    QStringList tags{"zzz", "hou", "err"};
    EXPECT_EQ(BVCommandParser::commandCategoryId(tags), errandsId);
    EXPECT_EQ(BVCommandParser::commandProjectId(tags), house);
    EXPECT_TRUE(log.contains("MATCHED CATEGORY TAG: err"));
    EXPECT_TRUE(log.contains("MATCHED PROJECT TAG: hou"));
    EXPECT_EQ(tags, QStringList{"zzz"});
    // With only "zzz" left, the calls report no match and must not remove it.
    EXPECT_EQ(BVCommandParser::commandProjectId(tags), 0);
    EXPECT_EQ(BVCommandParser::commandCategoryId(tags), 0);
    EXPECT_FALSE(BVCommandParser::commandDate(tags).isValid());
    EXPECT_EQ(tags, QStringList{"zzz"});
}

TEST_F(CommandsTest, WithoutADateParserDateTagsStay)
{
    // An empty function means that there is no parser. Calling it would throw, so commandDate has
    // to check for it and leave the tags alone. TearDown installs the default again.
    BVCommandParser::setDateParser({});
    QStringList tags{"tomorrow"};
    EXPECT_FALSE(BVCommandParser::commandDate(tags).isValid());
    EXPECT_EQ(tags, QStringList{"tomorrow"});
}
