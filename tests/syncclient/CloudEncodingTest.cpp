// The cloud form of objects: renamed keys, type attributes, and device records that read only
// when complete.
#include "syncclient/BVCloudAdaptor.h"
#include "syncclient/BVCloudDevice.h"
#include "syncclient/BVCloudReply.h"

#include "model/BVCategory.h"
#include "model/BVTask.h"
#include "rest/EXRESTContent.h"
#include "rest/EXRESTResponse.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Text that is not in the ISO form gives an invalid date rather than an error, so a mistyped
// constant shows only in a later comparison.
QDateTime utc(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs).toUTC();
}

// A fresh adaptor and content for each call keep one object's text out of the next.
QString written(const EXRESTSerializable& object)
{
    BVCloudAdaptor adaptor;
    EXRESTContent content;
    adaptor.writeObject(object, content);
    return content.content();
}

// The caller owns the tree and must hold it while passing node.get() on. The response is a
// temporary, so the nodes have to outlive it.
std::unique_ptr<EXRESTNode> parsed(const QString& xml)
{
    return EXRESTResponse(xml.toUtf8()).parseData();
}

// The boolean is in capitals, which reading accepts although writing gives lower case. Later cases
// cut an element from this text or repeat it, so a change here reaches them.
const QString kDevice
    = QStringLiteral("<device><id type=\"integer\">7</id><name><![CDATA[Desk]]></name>"
                     "<type type=\"integer\">3</type>"
                     "<last-sync type=\"datetime\">2026-03-05T10:20:30.123Z</last-sync>"
                     "<is-primary type=\"boolean\">TRUE</is-primary></device>");

} // namespace

// The numbers set here all differ, so a value under the wrong element would change the text. Unset
// fields show the other forms: a date keeps its element with nil, empty notes have neither type
// nor CDATA.
TEST(CloudEncoding, ATaskTravelsUnderTheServiceNamesWithTypes)
{
    BVTask task;
    task.setCreated(utc("2026-03-05T10:20:30.123Z"));
    task.setModified(utc("2026-03-06T00:00:00.000Z"));
    task.setMasterId(17);
    task.setName(QStringLiteral("Call Anna"));
    task.setOutlineLevel(1);
    task.setPriority(2);
    task.setDue(utc("2026-04-01T12:00:00.000Z"));
    task.setRepeatOccurrences(5);
    task.setProjectRef(21);
    task.setCategoryRef(22);
    task.setSequence(4); // after the project, which resets it
    task.setAssignedToName(QStringLiteral("Bo"));
    task.setAssignedToRef(23);
    task.setFlagged(true);
    // Status and the repeat values come from the task itself, so the test does not fix the model's
    // defaults. Each arg call fills the lowest marker left, status %1, then repeat %2, so the
    // calls must keep this order.
    const QString expected
        = QStringLiteral("<task>"
                         "<created-at type=\"datetime\">2026-03-05T10:20:30.123Z</created-at>"
                         "<updated-at type=\"datetime\">2026-03-06T00:00:00.000Z</updated-at>"
                         "<id type=\"integer\">17</id>"
                         "<name><![CDATA[Call Anna]]></name>"
                         "<sequence type=\"integer\">4</sequence>"
                         "<outline-level type=\"integer\">1</outline-level>"
                         "<priority type=\"integer\">2</priority>"
                         "<status type=\"integer\">%1</status>"
                         "<status-changed type=\"datetime\" nil=\"true\"></status-changed>"
                         "<due type=\"datetime\">2026-04-01T12:00:00.000Z</due>"
                         "<repeat type=\"integer\">%2</repeat>"
                         "<repeat-frequency type=\"integer\">%3</repeat-frequency>"
                         "<repeat-interval type=\"integer\">%4</repeat-interval>"
                         "<repeat-occurrences type=\"integer\">5</repeat-occurrences>"
                         "<reminder type=\"datetime\" nil=\"true\"></reminder>"
                         "<project-id type=\"integer\">21</project-id>"
                         "<category-id type=\"integer\">22</category-id>"
                         "<assigned-to-name><![CDATA[Bo]]></assigned-to-name>"
                         "<assigned-to-id type=\"integer\">23</assigned-to-id>"
                         "<notes></notes>"
                         "<flagged type=\"boolean\">true</flagged>"
                         "</task>")
              .arg(task.status())
              .arg(task.repeat())
              .arg(task.repeatFrequency())
              .arg(task.repeatInterval());
    // The nil status-changed above holds only if no setter stamped that date; checking it first
    // tells such a change in the model from a difference in the writing.
    ASSERT_FALSE(task.statusChanged().isValid());
    EXPECT_EQ(written(task).toStdString(), expected.toStdString());

    // The same text reads back into the same task.
    BVTask back;
    BVCloudAdaptor adaptor;
    const auto node = parsed(expected);
    ASSERT_TRUE(adaptor.readObject(back, node.get()));
    // Writing again compares all elements at once. It also shows that the sequence survives: it
    // stands before project-id in the text, and setting a project resets it, yet 4 must come out.
    EXPECT_EQ(written(back), expected);
}

TEST(CloudEncoding, ACategoryKeepsItsDatesAndSequenceUnderTheirElements)
{
    BVCategory category;
    category.setCreated(utc("2026-01-02T03:04:05.006Z"));
    category.setModified(utc("2026-02-03T04:05:06.007Z"));
    category.setMasterId(9);
    category.setType(2);
    category.setSequence(3);
    category.setIndicator(1);
    EXPECT_EQ(written(category),
              QStringLiteral("<category>"
                             "<created-at type=\"datetime\">2026-01-02T03:04:05.006Z</created-at>"
                             "<updated-at type=\"datetime\">2026-02-03T04:05:06.007Z</updated-at>"
                             "<id type=\"integer\">9</id><type type=\"integer\">2</type>"
                             "<name></name><sequence type=\"integer\">3</sequence>"
                             "<indicator type=\"integer\">1</indicator></category>"));

    // Read back by the service's names only: the model's own keys do not count.
    BVCategory back;
    BVCloudAdaptor adaptor;
    // Without type attributes, the values must be converted by what each field needs. The day-only
    // date reads as midnight UTC.
    auto node = parsed(QStringLiteral(
        "<category><created-at>2026-01-02T03:04:05Z</created-at><updated-at>2026-02-03Z"
        "</updated-at><id>9</id><type>2</type><name>Calls</name><sequence>3</sequence>"
        "<indicator>1</indicator></category>"));
    ASSERT_TRUE(adaptor.readObject(back, node.get()));
    EXPECT_EQ(back.modified(), utc("2026-02-03T00:00:00.000Z"));
    EXPECT_EQ(back.masterId(), 9);
    EXPECT_EQ(back.name(), QStringLiteral("Calls"));
    // Only the dates and the id go by other names. The day-only form was accepted above, so the
    // refusal comes from the names.
    node = parsed(QStringLiteral(
        "<category><created>2026-01-02Z</created><modified>2026-02-03Z</modified><masterId>9"
        "</masterId><type>2</type><name>Calls</name><sequence>3</sequence><indicator>1"
        "</indicator></category>"));
    EXPECT_FALSE(adaptor.readObject(back, node.get()));
}

TEST(CloudEncoding, ADeviceReadsOnlyWithAllItsFields)
{
    BVCloudAdaptor adaptor;
    BVCloudDevice device;
    auto node = parsed(kDevice);
    ASSERT_TRUE(adaptor.readObject(device, node.get()));
    EXPECT_EQ(device.masterId(), 7);
    EXPECT_EQ(device.name(), QStringLiteral("Desk"));
    EXPECT_EQ(device.type(), 3);
    EXPECT_EQ(device.synced(), utc("2026-03-05T10:20:30.123Z"));
    EXPECT_TRUE(device.isPrimary());

    // A nil date is present all the same; the written form is the service's.
    node = parsed(
        QStringLiteral("<device><id>1</id><name>N</name><type>3</type><last-sync type=\"datetime\" "
                       "nil=\"true\"></last-sync><is-primary>false</is-primary></device>"));
    // The device still holds the first record, so this read has to overwrite: the valid date
    // becomes invalid and the primary flag goes from true to false.
    ASSERT_TRUE(adaptor.readObject(device, node.get()));
    EXPECT_FALSE(device.synced().isValid());
    EXPECT_FALSE(device.isPrimary());
    EXPECT_EQ(written(device),
              QStringLiteral("<device><id type=\"integer\">1</id><name><![CDATA[N]]></name>"
                             "<type type=\"integer\">3</type><last-sync type=\"datetime\" "
                             "nil=\"true\"></last-sync><is-primary type=\"boolean\">false"
                             "</is-primary></device>"));

    // The greedy pattern cuts exactly one element because last-sync occurs once. The removal works
    // in place, hence the copy of the constant.
    const QString withoutLastSync
        = QString(kDevice).remove(QRegularExpression(QStringLiteral("<last-sync.*</last-sync>")));
    node = parsed(withoutLastSync);
    // Unlike the nil date above, which is an element without a value, an absent element makes the
    // read fail.
    EXPECT_FALSE(adaptor.readObject(device, node.get()));
    // And the list it came in fails as a whole.
    const auto list = parsed(QStringLiteral("<rsp stat=\"ok\"><devices>%1%2</devices></rsp>")
                                 .arg(kDevice, withoutLastSync));
    // One complete record does not save the list: the caller gets all the devices or none.
    EXPECT_FALSE(BVCloudReply::devices(list.get(), adaptor));
    // One arg call fills both markers, giving two records with id 7. Both are counted, so
    // duplicates are not merged.
    const auto good
        = parsed(QStringLiteral("<rsp stat=\"ok\"><devices>%1%1</devices></rsp>").arg(kDevice));
    ASSERT_TRUE(BVCloudReply::devices(good.get(), adaptor));
    EXPECT_EQ(BVCloudReply::devices(good.get(), adaptor)->size(), 2u);
}
