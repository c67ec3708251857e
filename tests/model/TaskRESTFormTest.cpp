/*
 * Checks the XML form of a task by writing a BVTask with EXRESTAdaptor, parsing the text with
 * EXRESTResponse and reading the node into a second task. One helper serves each direction, and
 * some tests alter the text in between to see how the reader takes odd or missing elements. The
 * reader works in place on a task that may already hold values, so tests preset fields and then
 * check whether they were replaced, cleared or kept.
 */
#include "model/BVTask.h"
#include "model/ETCustomRepeat.h"
#include "rest/EXRESTContent.h"
#include "rest/EXRESTNode.h"
#include "rest/EXRESTResponse.h"
#include "rest/EXRESTAdaptor.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

QString written(const BVTask& task)
{
    EXRESTAdaptor adaptor;
    EXRESTContent content;
    adaptor.writeObject(task, content);
    return content.content();
}

// Returns false when the read stops early. Fields read up to that point stay changed, so a false
// result does not mean an untouched task. The parsed node is owned here and outlives the read.
bool readInto(BVTask& task, const QString& xml)
{
    EXRESTAdaptor adaptor;
    const auto node = EXRESTResponse(xml.toUtf8()).parseData();
    return adaptor.readObject(task, node.get());
}

QDateTime utc(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

} // namespace

TEST(TaskRESTForm, EveryFieldRoundTripsThroughAMessage)
{
    BVTask task;
    task.setCreated(utc(1394000000));
    task.setModified(utc(1394100000));
    task.setMasterId(42);
    // The name holds a non-ASCII letter, the sequence that ends a CDATA section, and the markup
    // characters & and <, so both the encoding and the escaping have to survive the trip.
    task.setName(QString::fromUtf8("Café ]]> & <tea>"));
    task.setOutlineLevel(1);
    task.setPriority(0);
    task.setStatus(3);
    task.setStatusChanged(utc(1394200000));
    task.setDue(utc(1394300000));
    task.setRepeat(8);
    task.setRepeatFrequency(2);
    task.setRepeatInterval(3);
    task.setRepeatOccurrences(0x41);
    task.setReminder(utc(1394290000));
    task.setProjectRef(7);
    task.setSequence(5);
    task.setCategoryRef(9);
    task.setAssignedToName("Ann");
    task.setAssignedToRef(11);
    task.setNotes("line one\nline two");
    task.setFlagged(true);
    // These two are set only to show that they stay out of the message: the text must not contain
    // their names, and the task read back keeps oid 0.
    task.setOid(99);
    task.setCreatedLocally(utc(1));

    const QString xml = written(task);
    EXPECT_TRUE(xml.startsWith("<task><created>")) << qPrintable(xml);
    EXPECT_TRUE(xml.endsWith("<notes><![CDATA[line one\nline two]]></notes><flagged>true</flagged></task>")
                || xml.endsWith("<notes>line one\nline two</notes><flagged>true</flagged></task>"))
        << qPrintable(xml);
    for (const char* key : {"masterId", "sequence", "outlineLevel", "statusChanged",
                            "repeatOccurrences", "projectRef", "assignedToRef", "notes"})
        EXPECT_TRUE(xml.contains(QStringLiteral("<%1>").arg(QLatin1String(key)))) << key;
    EXPECT_FALSE(xml.contains("createdLocally"));
    EXPECT_FALSE(xml.contains("oid"));

    BVTask read;
    // The read takes the status from 2 to 3, a change that could stamp statusChanged with the
    // current time. The time from the message has to be what remains.
    read.setStatus(2);
    ASSERT_TRUE(readInto(read, xml));
    EXPECT_EQ(read.created(), task.created());
    EXPECT_EQ(read.modified(), task.modified());
    EXPECT_EQ(read.masterId(), 42);
    EXPECT_EQ(read.name(), task.name());
    EXPECT_EQ(read.sequence(), 5) << "reading the project does not drop the position";
    EXPECT_EQ(read.outlineLevel(), 1);
    EXPECT_EQ(read.priority(), 0);
    EXPECT_EQ(read.status(), 3);
    EXPECT_EQ(read.statusChanged(), task.statusChanged()) << "as read, not stamped";
    EXPECT_EQ(read.due(), task.due());
    EXPECT_EQ(read.repeat(), 8);
    EXPECT_EQ(read.repeatFrequency(), 2);
    EXPECT_EQ(read.repeatInterval(), 3);
    EXPECT_EQ(read.repeatOccurrences(), 0x41);
    EXPECT_EQ(read.reminder(), task.reminder());
    EXPECT_EQ(read.projectRef(), 7);
    EXPECT_EQ(read.categoryRef(), 9);
    EXPECT_EQ(read.assignedToName(), "Ann");
    EXPECT_EQ(read.assignedToRef(), 11);
    EXPECT_EQ(read.notes(), task.notes());
    EXPECT_TRUE(read.flagged());
    EXPECT_EQ(read.oid(), 0);
}

TEST(TaskRESTForm, TheOccurrenceMaskIsReadAsABitPattern)
{
    // A peer's mask with stray high bits keeps its real bits; the rule drops the stray ones. A
    // clamped read would turn bit 31 into every day of the month.
    struct Case {
        const char* text;
        // The low 32 bits of the number, taken as signed: 4294967300 is 2^32 + 4 and leaves 4,
        // while 2147483649 is 0x80000001 and becomes -2147483647. A fraction is cut off, and text
        // that is no number gives 0 without failing the read.
        int64_t mask;
        // Bit n stands for day n + 1: 5 has bits 0 and 2 and gives days 1 and 3. Bit 31 has no
        // day.
        QList<int64_t> monthDays;
    };
    const Case cases[] = {
        {"2147483649", int32_t(0x80000001u), {1}},
        {"1073741825", 0x40000001, {1, 31}},
        {"4294967300", 4, {3}},
        {"-2147483648", int32_t(0x80000000u), {}},
        {"5.9", 5, {1, 3}},
        {"x", 0, {}},
    };
    BVTask task;
    task.setRepeat(8);
    task.setRepeatFrequency(2);
    const QString xml = written(task);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        BVTask read;
        ASSERT_TRUE(readInto(read, QString(xml).replace(
                                       "<repeatOccurrences>0</repeatOccurrences>",
                                       QStringLiteral("<repeatOccurrences>%1</repeatOccurrences>")
                                           .arg(QLatin1String(c.text)))));
        EXPECT_EQ(read.repeatOccurrences(), c.mask);
        EXPECT_EQ(ETCustomRepeat(2, 1, read.repeatOccurrences()).occurrenceList(), c.monthDays);
    }
}

TEST(TaskRESTForm, AbsentDatesAreWrittenEmptyAndReadAsNone)
{
    BVTask task;
    const QString xml = written(task);
    // Pinning the whole text also fixes the element order and a new task's defaults: priority and
    // status are 2, the other numbers 0.
    EXPECT_EQ(xml, "<task><created></created><modified></modified><masterId>0</masterId>"
                   "<name></name><sequence>0</sequence><outlineLevel>0</outlineLevel>"
                   "<priority>2</priority><status>2</status><statusChanged></statusChanged>"
                   "<due></due><repeat>0</repeat><repeatFrequency>0</repeatFrequency>"
                   "<repeatInterval>0</repeatInterval><repeatOccurrences>0</repeatOccurrences>"
                   "<reminder></reminder><projectRef>0</projectRef><categoryRef>0</categoryRef>"
                   "<assignedToName></assignedToName><assignedToRef>0</assignedToRef>"
                   "<notes></notes><flagged>false</flagged></task>");
    BVTask read;
    read.setDue(utc(5000));
    ASSERT_TRUE(readInto(read, xml));
    EXPECT_FALSE(read.due().isValid());
}

TEST(TaskRESTForm, AMissingKeyStopsTheReadThere)
{
    BVTask task;
    task.setName("partial");
    task.setStatus(4);
    task.setDue(utc(1394300000));
    QString xml = written(task);
    xml.remove(QRegularExpression("<due>[^<]*</due>"));

    BVTask read;
    // These presets tell the outcomes apart: due is cleared because its element is missing, while
    // repeat and notes come after it and are never reached, though their elements are still in the
    // text.
    read.setDue(utc(777));
    read.setRepeat(3);
    read.setNotes("kept");
    EXPECT_FALSE(readInto(read, xml));
    EXPECT_EQ(read.name(), "partial");
    EXPECT_EQ(read.status(), 4);
    EXPECT_FALSE(read.due().isValid()) << "the missing key's field is set to none";
    EXPECT_EQ(read.repeat(), 3) << "later fields keep their values";
    EXPECT_EQ(read.notes(), "kept");

    // The root is not a task, and the elements that precede name in a task are absent too, so the
    // name here must not be taken.
    BVTask other;
    other.setName("untouched");
    EXPECT_FALSE(readInto(other, "<project><name>x</name></project>"));
    EXPECT_EQ(other.name(), "untouched");
}
