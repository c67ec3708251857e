// Objects written through the adaptor and read back from parsed messages.
#include "RESTTestObjects.h"
#include "rest/EXRESTElement.h"
#include "rest/EXRESTNode.h"

#include <gtest/gtest.h>

namespace {

// Writes the object through the adaptor and parses what it wrote.
std::unique_ptr<EXRESTNode> written(EXRESTAdaptor& adaptor, const EXRESTSerializable& object)
{
    // Going through UTF-8 text makes the reading side see only what a message would carry, not the
    // object itself. The caller owns the returned tree and must keep it while reading from it.
    EXRESTContent content;
    adaptor.writeObject(object, content);
    return parseXML(content.content().toUtf8());
}

// Gives the raw text, for checks on spelling and element order that a parsed tree would hide.
QString text(EXRESTAdaptor& adaptor, const EXRESTSerializable& object)
{
    EXRESTContent content;
    adaptor.writeObject(object, content);
    return content.content();
}

// Most fields get a value unlike their default, so a field lost on the way shows up. The reminder
// stays unset to cover an empty date among filled ones.
TestTask sampleTask()
{
    TestTask task;
    task.created = utc(2014, 3, 5, 10, 20, 30, 123);
    // One millisecond needs zero padding to three digits; written as .1 it would read back as 100.
    task.modified = utc(2014, 3, 6, 8, 0, 0, 1);
    task.statusChanged = utc(2014, 3, 6);
    task.due = utc(2014, 3, 7, 12);
    task.masterId = 17;
    // The "]]>" would end a CDATA section early, so the writer has to break it up or escape it for
    // the name to survive.
    task.name = QStringLiteral("Buy milk ]]> & <eggs>");
    task.sequence = 3;
    task.outlineLevel = 1;
    task.priority = 2;
    task.status = 4;
    task.repeat = 9;
    task.repeatFrequency = 2;
    task.repeatInterval = 127;
    task.repeatOccurrences = -1;
    task.projectRef = 12;
    task.categoryRef = 15;
    task.assignedToName = QStringLiteral("Zoë");
    task.assignedToRef = 0;
    // The emoji lies outside the basic plane: two UTF-16 units in the QString, four bytes in
    // UTF-8.
    task.notes = QStringLiteral("first line\nsecond line 😀");
    task.flagged = true;
    return task;
}

// Uses EXPECT throughout, so one run reports every field that differs. A field added to TestTask
// needs a line here, or the round-trip tests will not notice its loss.
void expectSameTask(const TestTask& a, const TestTask& b)
{
    EXPECT_EQ(a.created, b.created);
    EXPECT_EQ(a.modified, b.modified);
    EXPECT_EQ(a.statusChanged, b.statusChanged);
    EXPECT_EQ(a.due, b.due);
    // Two unset dates compare equal, which the sample task relies on.
    EXPECT_EQ(a.reminder, b.reminder);
    EXPECT_EQ(a.masterId, b.masterId);
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.sequence, b.sequence);
    EXPECT_EQ(a.outlineLevel, b.outlineLevel);
    EXPECT_EQ(a.priority, b.priority);
    EXPECT_EQ(a.status, b.status);
    EXPECT_EQ(a.repeat, b.repeat);
    EXPECT_EQ(a.repeatFrequency, b.repeatFrequency);
    EXPECT_EQ(a.repeatInterval, b.repeatInterval);
    EXPECT_EQ(a.repeatOccurrences, b.repeatOccurrences);
    EXPECT_EQ(a.projectRef, b.projectRef);
    EXPECT_EQ(a.categoryRef, b.categoryRef);
    EXPECT_EQ(a.assignedToName, b.assignedToName);
    EXPECT_EQ(a.assignedToRef, b.assignedToRef);
    EXPECT_EQ(a.notes, b.notes);
    EXPECT_EQ(a.flagged, b.flagged);
}

// Renames integer keys and shifts dates by an hour, as the cloud and server adaptors do.
class ShiftingAdaptor : public EXRESTAdaptor {
protected:
    // Serves writing and reading alike, so a renamed key is found again under its new name.
    // Checking the kind leaves a value of another kind under the same key unrenamed.
    QString elementNameForKey(const QString& key, ValueKind kind) const override
    {
        if (kind == ValueKind::Integer && key == QLatin1String("masterId"))
            return QStringLiteral("id");
        return key;
    }
    // The two shifts must cancel out: 12:00 is written as 11:00 and read back as 12:00. addSecs
    // leaves an invalid date invalid, so unset dates pass through.
    QDateTime dateForPeer(const QDateTime& date) const override { return date.addSecs(-3600); }
    QDateTime dateFromPeer(const QDateTime& date) const override { return date.addSecs(3600); }
};

} // namespace

TEST(RESTAdaptor, CategoryIsWrittenFieldByFieldInItsOrder)
{
    TestCategory category;
    category.created = utc(2014, 3, 5, 10, 20, 30, 123);
    category.masterId = 7;
    category.type = 2;
    category.name = QStringLiteral("Home");
    category.sequence = 3;
    EXRESTAdaptor adaptor;
    // The whole text is compared, so order counts as well as values. The unset modified date is
    // written as an empty element rather than left out, because a missing field makes the reading
    // fail.
    EXPECT_EQ(text(adaptor, category),
        "<category><created>2014-03-05T10:20:30.123Z</created><modified></modified>"
        "<masterId>7</masterId><type>2</type><name><![CDATA[Home]]></name>"
        "<sequence>3</sequence><indicator>0</indicator></category>");

    // A category without a name still reads completely, with no name.
    category.name = QString();
    EXPECT_TRUE(text(adaptor, category).contains(QStringLiteral("<name></name>")));
    TestCategory read;
    // Starts with a value so that the null name below proves the read overwrote it.
    read.name = QStringLiteral("stale");
    const auto node = written(adaptor, category);
    ASSERT_TRUE(adaptor.readObject(read, node.get()));
    // Null, not merely empty: the absence of a name survives the round trip.
    EXPECT_TRUE(read.name.isNull());
    EXPECT_EQ(read.created, category.created);
    EXPECT_FALSE(read.modified.isValid());
    EXPECT_EQ(read.masterId, 7);
}

TEST(RESTAdaptor, TaskRoundTripsEveryFieldThroughAMessage)
{
    EXRESTAdaptor adaptor;
    const TestTask task = sampleTask();
    EXRESTResponse message;
    // The enclosing element is opened and closed by the caller; appendObjectArrayItems is given
    // only the items.
    message.appendStartElement(QStringLiteral("tasks"));
    message.appendObjectArrayItems(
        std::vector<std::shared_ptr<TestTask>> {
            std::make_shared<TestTask>(task), std::make_shared<TestTask>() },
        adaptor);
    message.appendEndElement(QStringLiteral("tasks"));

    const auto root = message.parseData();
    ASSERT_NE(root, nullptr);
    // The element wraps a plain pointer, so root has to stay alive while the list is read.
    const auto tasks = EXRESTElement(root.get()).objectArrayOfClass<TestTask>(adaptor);
    ASSERT_TRUE(tasks.has_value());
    ASSERT_EQ(tasks->size(), 2u);
    expectSameTask(*tasks->at(0), task);
    // The second item, with nothing set, shows that defaults and empty elements round-trip too.
    expectSameTask(*tasks->at(1), TestTask());
}

TEST(RESTAdaptor, FieldsAreFoundByNameInAnyOrderAndAMissingOneFailsTheObject)
{
    EXRESTAdaptor adaptor;
    TestCategory category;
    const auto shuffled = parseXML(
        "<category><indicator>1</indicator><sequence>2</sequence><name>N</name><type>3</type>"
        "<masterId>4</masterId><modified/><created>2014-03-05Z</created><extra/></category>");
    // Neither the reversed order nor the unknown last element disturbs the read, and a date
    // without a time reads as midnight UTC.
    ASSERT_TRUE(adaptor.readObject(category, shuffled.get()));
    EXPECT_EQ(category.indicator, 1);
    EXPECT_EQ(category.name, "N");
    EXPECT_EQ(category.created, utc(2014, 3, 5));

    // The read stops at the first missing field, keeping what it stored before it.
    const auto withoutType = parseXML(
        "<category><created/><modified/><masterId>9</masterId><name>N</name><sequence>2</sequence>"
        "<indicator>1</indicator></category>");
    TestCategory partial;
    EXPECT_FALSE(adaptor.readObject(partial, withoutType.get()));
    // created, modified and masterId were read before type was found missing. A failed object is
    // therefore partly filled, and callers must go by the return value.
    EXPECT_EQ(partial.fieldsRead, 3);
    EXPECT_EQ(partial.masterId, 9);

    // Unreadable values read as their kind's default without failing the object.
    const auto unreadable = parseXML(
        "<category><created>soon</created><modified/><masterId>x</masterId><type/><name/>"
        "<sequence>2.5</sequence><indicator>-</indicator></category>");
    TestCategory defaults;
    // A present element with a bad value differs from a missing one: it yields a default and the
    // read goes on.
    EXPECT_TRUE(adaptor.readObject(defaults, unreadable.get()));
    EXPECT_FALSE(defaults.created.isValid());
    EXPECT_EQ(defaults.masterId, 0);
    // "2.5" keeps its leading whole number, while "x" above has none and gives 0.
    EXPECT_EQ(defaults.sequence, 2);

    // A task without "flagged" fails although every other field is there.
    QString task = text(adaptor, sampleTask());
    // Matches the written spelling exactly; if the writer changed it, nothing would be removed and
    // the read below would succeed, failing the test.
    task.remove(QStringLiteral("<flagged>true</flagged>"));
    TestTask readTask;
    const auto node = parseXML(task.toUtf8());
    ASSERT_NE(node, nullptr);
    EXPECT_FALSE(adaptor.readObject(readTask, node.get()));
    // The notes were stored before the missing field ended the read.
    EXPECT_EQ(readTask.notes, sampleTask().notes);
}

TEST(RESTAdaptor, WrongElementFailsBeforeAnyField)
{
    EXRESTAdaptor adaptor;
    TestCategory category;
    const auto node = parseXML("<categories><created/><modified/><masterId>1</masterId><type/>"
                               "<name/><sequence/><indicator/></categories>");
    // The fields inside are those of a category; only the outer name differs, and no field may be
    // touched before that is noticed.
    EXPECT_FALSE(adaptor.readObject(category, node.get()));
    EXPECT_EQ(category.fieldsRead, 0);
    // A null node is a failed read, not a crash.
    EXPECT_FALSE(adaptor.readObject(category, nullptr));
}

TEST(RESTAdaptor, ListsFailWholeWhenOneItemFails)
{
    EXRESTAdaptor adaptor;
    const QString good = text(adaptor, TestCategory());
    // Replaces the name in both the opening and the closing tag, so the item stays well formed and
    // fails only by its name.
    const QString wrong
        = QString(good).replace(QStringLiteral("category"), QStringLiteral("project"));
    const auto mixed = parseXML(("<list>" + good + wrong + "</list>").toUtf8());
    ASSERT_NE(mixed, nullptr);
    // The first item is readable, yet no partial list is returned.
    EXPECT_FALSE(EXRESTElement(mixed.get()).objectArrayOfClass<TestCategory>(adaptor).has_value());

    // The line break between the tags is text, not an item. An empty list is a success with no
    // entries, distinct from the empty optional of a failure.
    const auto empty = parseXML("<list>\n</list>");
    const auto none = EXRESTElement(empty.get()).objectArrayOfClass<TestCategory>(adaptor);
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->empty());

    const auto one = parseXML(("<list>" + text(adaptor, TestCategory()) + "</list>").toUtf8());
    EXPECT_EQ(EXRESTElement(one.get()).objectArrayOfClass<TestCategory>(adaptor)->size(), 1u);
    // An object that cannot be made fails the list too.
    EXPECT_FALSE(EXRESTElement(one.get()).objectArrayOfClass<TestCategory>(
                        [] { return std::shared_ptr<TestCategory>(); }, adaptor)
                     .has_value());
}

TEST(RESTAdaptor, DoublesColoursIdsAndReferences)
{
    EXRESTAdaptor adaptor;
    TestSwatch swatch;
    swatch.weight = 2.25;
    // Stored as one number with red in the high byte, written as six hex digits after a hash sign.
    swatch.color = 0xff8800;
    swatch.ownerRef = 44;
    EXPECT_EQ(text(adaptor, swatch),
        "<swatch><weight>2.250000</weight><color>#ff8800</color>"
        "<ownerRef>44</ownerRef></swatch>");

    TestSwatch read;
    // A leftover id must not survive reading an element that carries none.
    read.id = 99;
    // The temporary tree lives until the end of the full expression, so its pointer stays valid
    // during the read.
    ASSERT_TRUE(adaptor.readObject(read, written(adaptor, swatch).get()));
    EXPECT_EQ(read.id, 0); // no "id" attribute
    EXPECT_DOUBLE_EQ(read.weight, 2.25);
    EXPECT_EQ(read.color, 0xff8800);
    EXPECT_EQ(read.ownerRef, 44);

    const auto withId
        = parseXML("<swatch id=\" 31\"><weight/><color>red</color><ownerRef/></swatch>");
    // Reads into the same object again. The leading space in the id attribute is tolerated.
    ASSERT_TRUE(adaptor.readObject(read, withId.get()));
    EXPECT_EQ(read.id, 31);
    EXPECT_EQ(read.color, -1); // present but unreadable

    // A missing colour answers 0 and is not valid.
    struct ColourProbe : EXRESTSerializable {
        // Both start with values the adaptor should not give, so the checks show that it set them.
        int64_t color = 5;
        bool valid = true;
        void writeWithAdaptor(EXRESTAdaptor&) const override { }
        bool readWithAdaptor(EXRESTAdaptor& a) override
        {
            // The flag is passed by reference and comes back false when the element is missing.
            // That separates a missing colour, 0 and invalid, from an unreadable one, -1.
            color = a.rgbColorValid(valid, QStringLiteral("color"));
            return valid;
        }
    } probe;
    EXPECT_FALSE(adaptor.readObject(probe, parseXML("<swatch/>").get()));
    EXPECT_EQ(probe.color, 0);
    EXPECT_FALSE(probe.valid);
}

TEST(RESTAdaptor, OutsideAWriteOrReadNothingHappens)
{
    EXRESTAdaptor adaptor;
    // No content is attached yet, so these three calls must simply have no effect.
    adaptor.beginObjectWithName(QStringLiteral("x"));
    adaptor.appendInteger(1, QStringLiteral("a"));
    adaptor.endObjectWithName(QStringLiteral("x"));
    // Starts true so that the failed lookup is seen to clear it.
    bool valid = true;
    EXPECT_EQ(adaptor.integerValid(valid, QStringLiteral("a")), 0);
    EXPECT_FALSE(valid);
    EXPECT_FALSE(adaptor.objectValidForName(QStringLiteral("x")));
    int64_t id = 5;
    EXPECT_FALSE(adaptor.objectValidForNameGetId(QStringLiteral("x"), &id));
    // The id is set to 0 even when the call fails, so a caller does not keep an old one.
    EXPECT_EQ(id, 0);

    // After one object the adaptor is empty again, and serves the next one alike.
    TestCategory category;
    category.name = QStringLiteral("One");
    EXRESTContent first;
    adaptor.writeObject(category, first);
    // Once writeObject has returned, the adaptor must no longer write into the caller's content,
    // which may be gone by then.
    adaptor.appendInteger(2, QStringLiteral("b"));
    EXPECT_FALSE(first.content().contains(QStringLiteral("<b>")));
    const auto node = parseXML(first.content().toUtf8());
    TestCategory read;
    ASSERT_TRUE(adaptor.readObject(read, node.get()));
    // The node is still alive, so false here means the adaptor let go of it after the read.
    EXPECT_FALSE(adaptor.objectValidForName(QStringLiteral("category")));
}

TEST(RESTAdaptor, SubclassesRenameKeysAndMoveDatesWithoutTheObjectKnowing)
{
    ShiftingAdaptor adaptor;
    TestTask task = sampleTask();
    task.reminder = QDateTime();
    const QString xml = text(adaptor, task);
    EXPECT_TRUE(xml.contains(QStringLiteral("<id>17</id>")));
    // The old name must not appear anywhere, neither in an opening nor in a closing tag.
    EXPECT_FALSE(xml.contains(QStringLiteral("masterId")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<due>2014-03-07T11:00:00.000Z</due>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<reminder></reminder>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<flagged>true</flagged>")));

    TestTask read;
    const auto node = parseXML(xml.toUtf8());
    ASSERT_TRUE(adaptor.readObject(read, node.get()));
    // Equal dates show that the hour taken off while writing was added back while reading.
    expectSameTask(read, task);

    // The plain adaptor does not find the renamed key.
    EXRESTAdaptor plain;
    // It looks for masterId, finds only the renamed element and fails. The object still holds
    // values from the earlier read, so only the result counts.
    EXPECT_FALSE(plain.readObject(read, node.get()));
}
