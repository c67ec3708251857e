// The project's and the category's sync forms written through the adaptor and read back from the
// parsed message.
#include "model/BVCategory.h"
#include "model/BVProject.h"
#include "rest/EXRESTContent.h"
#include "rest/EXRESTNode.h"
#include "rest/EXRESTResponse.h"
#include "rest/EXRESTAdaptor.h"

#include <gtest/gtest.h>

namespace {

// A fixed whole-second UTC instant. The times below are offsets from it, so no result depends on
// the clock or the local time zone.
const QDateTime kT0 = QDateTime::fromSecsSinceEpoch(1'400'000'000, Qt::UTC);

QString written(const EXRESTSerializable& object)
{
    EXRESTAdaptor adaptor;
    EXRESTContent content;
    adaptor.writeObject(object, content);
    return content.content();
}

// The caller owns the tree. Passing parsed(...).get() straight to readObject works because the
// temporary pointer lives until the full expression ends, after the read has returned.
std::unique_ptr<EXRESTNode> parsed(const QString& xml)
{
    return EXRESTResponse(xml.toUtf8()).parseData();
}

QStringList childNames(const EXRESTNode& node)
{
    QStringList names;
    for (const auto& child : node.subNodes())
        names.append(child->name());
    return names;
}

// The element of `key` and its value taken out of a written object.
QString without(QString xml, const QString& key)
{
    // Both tags must be present, which holds for the keys cut here because the sample objects give
    // them values. The length runs from the opening tag through the closing one: for key "due" in
    // "<a><due>x</due></a>", start is 3 and the closing tag is at 9, so 9 + 6 - 3 = 12 characters
    // go. The string is a copy, so the caller can cut another key from the same text.
    const qsizetype start = xml.indexOf("<" + key + ">");
    const QString end = "</" + key + ">";
    return xml.remove(start, xml.indexOf(end, start) + end.size() - start);
}

// The four times all differ, so two swapped fields would show up. The name holds characters that
// XML must escape, and the notes hold a line break that has to survive the trip.
BVProject sampleProject()
{
    BVProject project;
    project.setCreated(kT0);
    project.setModified(kT0.addSecs(90));
    project.setMasterId(314);
    project.setType(BVProject::TypeMiscellaneous);
    project.setName("${Miscellaneous} & <more>");
    project.setSequence(4);
    project.setIndicator(101);
    project.setStatus(BVProject::StatusNotStarted);
    project.setStatusChanged(kT0.addDays(-1));
    project.setCategoryRef(27);
    project.setNotes("line one\nline two");
    project.setPriority(0);
    project.setTag("misc");
    project.setDue(kT0.addDays(10));
    return project;
}

} // namespace

TEST(EntityRESTForm, AProjectTravelsWithEveryFieldInOrder)
{
    const BVProject sent = sampleProject();
    const QString xml = written(sent);
    auto node = parsed(xml);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->name(), "project");
    // Comparing whole lists makes an extra, missing or reordered element fail, not just a wrong
    // value.
    EXPECT_EQ(childNames(*node),
              QStringList({"created", "modified", "masterId", "type", "name", "sequence",
                           "indicator", "status", "statusChanged", "categoryRef", "notes",
                           "priority", "tag", "due"}));

    EXRESTAdaptor adaptor;
    BVProject received;
    ASSERT_TRUE(adaptor.readObject(received, node.get()));
    EXPECT_EQ(received.created(), sent.created());
    EXPECT_EQ(received.modified(), sent.modified());
    EXPECT_EQ(received.masterId(), 314);
    EXPECT_EQ(received.type(), BVProject::TypeMiscellaneous);
    EXPECT_EQ(received.name(), sent.name());
    EXPECT_EQ(received.sequence(), 4);
    EXPECT_EQ(received.indicator(), 101);
    EXPECT_EQ(received.status(), BVProject::StatusNotStarted);
    EXPECT_EQ(received.statusChanged(), sent.statusChanged());
    EXPECT_EQ(received.categoryRef(), 27);
    EXPECT_EQ(received.notes(), sent.notes());
    EXPECT_EQ(received.priority(), 0);
    EXPECT_EQ(received.tag(), "misc");
    EXPECT_EQ(received.due(), sent.due());

    // A project without tag and due date travels with empty elements and reads back without.
    BVProject bare;
    bare.setName("Bare");
    BVProject bareReceived;
    // The receiver starts with a tag and a due date, so the checks pass only if reading empty
    // elements clears the old values.
    bareReceived.setTag("old");
    bareReceived.setDue(kT0);
    ASSERT_TRUE(adaptor.readObject(bareReceived, parsed(written(bare)).get()));
    EXPECT_TRUE(bareReceived.tag().isEmpty());
    EXPECT_FALSE(bareReceived.due().isValid());
}

TEST(EntityRESTForm, AProjectReadStopsAtTheFirstMissingField)
{
    EXRESTAdaptor adaptor;
    const QString xml = written(sampleProject());

    BVProject partial;
    // A failed read is not rolled back: fields ahead of the gap keep what was read. The null check
    // on the notes tells a string that was never set from one set to empty text.
    EXPECT_FALSE(adaptor.readObject(partial, parsed(without(xml, "categoryRef")).get()));
    EXPECT_EQ(partial.status(), BVProject::StatusNotStarted); // read before the gap
    EXPECT_EQ(partial.statusChanged(), kT0.addDays(-1));
    EXPECT_TRUE(partial.notes().isNull()); // never reached

    BVProject lastMissing;
    // The due date is the last field, so the tag before it has arrived although the read reports
    // failure.
    EXPECT_FALSE(adaptor.readObject(lastMissing, parsed(without(xml, "due")).get()));
    EXPECT_EQ(lastMissing.tag(), "misc");

    BVProject other;
    EXPECT_FALSE(adaptor.readObject(other, parsed(written(BVCategory())).get()));
}

TEST(EntityRESTForm, ACategoryTravelsWithItsSevenFields)
{
    auto sent = BVCategory::newCategoryWithType(BVCategory::TypeToDos, "${ToDos}", 1);
    sent->setCreated(kT0);
    sent->setModified(kT0.addSecs(5));
    sent->setMasterId(77);
    sent->setSequence(2);
    const QString xml = written(*sent);
    auto node = parsed(xml);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->name(), "category");
    // These are also the first seven fields of a project, in the same order.
    EXPECT_EQ(childNames(*node), QStringList({"created", "modified", "masterId", "type", "name",
                                              "sequence", "indicator"}));

    EXRESTAdaptor adaptor;
    BVCategory received;
    ASSERT_TRUE(adaptor.readObject(received, node.get()));
    EXPECT_EQ(received.created(), kT0);
    EXPECT_EQ(received.modified(), kT0.addSecs(5));
    EXPECT_EQ(received.masterId(), 77);
    EXPECT_EQ(received.type(), BVCategory::TypeToDos);
    EXPECT_EQ(received.name(), "${ToDos}");
    EXPECT_EQ(received.sequence(), 2);
    EXPECT_EQ(received.indicator(), 1);

    BVCategory partial;
    EXPECT_FALSE(adaptor.readObject(partial, parsed(without(xml, "indicator")).get()));
    EXPECT_EQ(partial.sequence(), 2);
    // A project's form contains every category field in the right order, so this failure cannot
    // come from a gap.
    EXPECT_FALSE(adaptor.readObject(partial, parsed(written(sampleProject())).get()));
}
