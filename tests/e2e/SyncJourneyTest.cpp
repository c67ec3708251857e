// A person turns on sync over the local network and meets a phone for the first time: the phone
// (this test, talking raw HTTP to the port Brivanta listens on) asks to pair, Brivanta shows the
// phone's name and a code in a sheet, the person reads the code and enters it on the phone, the
// sheet goes; the phone syncs, Brivanta shows that it is syncing, and the project and task the
// phone sent are there in the Projects tool.
#include "RawHttpClient.h"
#include "e2e/ApplicationProbe.h"

#include "model/BVProject.h"
#include "model/BVTask.h"
#include "rest/EXRESTAdaptor.h"
#include "rest/EXRESTNode.h"
#include "rest/EXRESTResponse.h"

#include <QDir>
#include <QRegularExpression>
#include <QSettings>
#include <QUrl>

#include <gtest/gtest.h>

using namespace ApplicationProbe;

namespace {

QString output(const char* name)
{
    return QDir(QStringLiteral(BRIVANTA_TEST_OUTPUT_DIR)).filePath(QLatin1String(name));
}

// The phone's side of the conversation: one kept-alive connection, so one session.
class Phone {
public:
    explicit Phone(uint16_t port) : connection_(port) { }
    bool isConnected() const { return connection_.isConnected(); }

    // The reply body of a call with the query; empty when none came.
    QByteArray call(const QString& methodAndQuery, const QByteArray& body = {})
    {
        if (!connection_.sendRequest(body.isEmpty() ? QStringLiteral("GET")
                                                    : QStringLiteral("POST"),
                                     QStringLiteral("/sync.") + methodAndQuery, {}, body))
            return {};
        const auto reply = connection_.readReply();
        return reply && reply->status == 200 ? reply->body : QByteArray();
    }
    // What a reply's element of that name says, read as the phone reads it: its text, or for a
    // list its first entry; null when the reply has no such element.
    static QString element(const QByteArray& reply, const QString& name)
    {
        const auto root = EXRESTResponse(reply).parseData();
        const EXRESTNode* node = EXRESTNode::validSubNode(root.get(), name);
        if (!node)
            return QString();
        if (node->subNodes().empty())
            return node->content();
        return node->subNodes().front()->content();
    }
    // The list of objects as the phone writes them.
    template<typename Entity>
    static QByteArray objects(const QString& element, std::shared_ptr<Entity> item)
    {
        EXRESTAdaptor adaptor;
        EXRESTResponse body;
        body.appendArrayElementObjectValues(element, std::vector<std::shared_ptr<Entity>> {item},
                                            adaptor);
        return body.data();
    }

private:
    RawHttpClient connection_;
};

bool showsProgressSheet(const QStringList& lines)
{
    return !reportedAfter(lines, QStringLiteral("progress ")).isNull();
}

} // namespace

TEST(SyncJourney, APhonePairsSyncsAndItsTaskShowsUnderItsProject)
{
    // Sync over the local network is what the person chose in the preferences.
    {
        QSettings preferences(QSettings::NativeFormat, QSettings::UserScope,
                              QStringLiteral("Brivanta"), QStringLiteral("Brivanta"));
        preferences.setValue(QStringLiteral("syncingMode"), 1);
    }
    VirtualDisplay display;
    ASSERT_TRUE(display.isRunning()) << qPrintable(display.error());
    HostProgram app(display, QStringLiteral(BRIVANTA_APP), {}, environment(), true);
    ASSERT_TRUE(app.waitUntil([](const QStringList& lines) {
        return lastReport(lines).contains(QStringLiteral("tool FOCUS/Today"))
            && !reportedAfter(lines, QStringLiteral("sync-port ")).isNull();
    })) << qPrintable(app.lines().join('\n'));
    const uint16_t port = reportedAfter(app.lines(), QStringLiteral("sync-port ")).toUShort();
    ASSERT_GT(port, 0);

    // The phone asks to pair.
    Phone phone(port);
    ASSERT_TRUE(phone.isConnected());
    EXPECT_EQ(
        Phone::element(phone.call("negotiateProtocolVersion?clientVersion=3"), "serverVersion"),
        "3");
    const QString name = QStringLiteral("Kitchen Phone");
    const QString encodedName = QString::fromLatin1(QUrl::toPercentEncoding(name));
    const QString clientId = Phone::element(
        phone.call(QStringLiteral("beginBinding?clientName=%1&deviceType=1&reconnect=false")
                       .arg(encodedName)),
        "clientId");
    ASSERT_GT(clientId.toLongLong(), 0) << qPrintable(app.lines().join(QLatin1Char('\n')));

    // Brivanta shows the phone's name and the code; the person reads the code off the sheet.
    ASSERT_TRUE(app.waitUntil([&](const QStringList& lines) {
        return reportedAfter(lines, QStringLiteral("progress ")).contains(name);
    })) << qPrintable(lastReport(app.lines()).join('\n'));
    const QString sheet = reportedAfter(app.lines(), QStringLiteral("progress "));
    EXPECT_TRUE(sheet.startsWith(QStringLiteral("Pairing with a device|"))) << qPrintable(sheet);
    const QString code
        = QRegularExpression(QStringLiteral("\\b(\\d{4})\\b")).match(sheet).captured(1);
    ASSERT_FALSE(code.isEmpty()) << qPrintable(sheet);
    EXPECT_TRUE(display.screenshot(output("sync-pairing.png"))) << qPrintable(display.error());

    // The person types the code on the phone; the phone gets its token and the sheet goes.
    const QString token = Phone::element(
        phone.call(
            QStringLiteral("commitBinding?clientId=%1&authorizationCode=%2").arg(clientId, code)),
        "trustedToken");
    ASSERT_EQ(token.size(), 16);
    ASSERT_TRUE(app.waitUntil([](const QStringList& lines) {
        return !lastReport(lines).isEmpty() && !showsProgressSheet(lines);
    })) << qPrintable(lastReport(app.lines()).join('\n'));

    // The phone signs on with its token and syncs: Brivanta shows that it is syncing.
    EXPECT_EQ(Phone::element(
                  phone.call(QStringLiteral(
                                 "signOnTrusted?clientName=%1&authorizationCode=%2&trustedToken=%3")
                                 .arg(encodedName, code, token)),
                  "clientId"),
              clientId);
    ASSERT_EQ(Phone::element(phone.call("beginSyncing"), "result"), "true");
    ASSERT_TRUE(app.waitUntil([&](const QStringList& lines) {
        return reportedAfter(lines, QStringLiteral("progress "))
            .startsWith(QStringLiteral("Syncing|"));
    })) << qPrintable(lastReport(app.lines()).join('\n'));
    EXPECT_TRUE(reportedAfter(app.lines(), QStringLiteral("progress ")).contains(name));
    EXPECT_TRUE(display.screenshot(output("sync-syncing.png"))) << qPrintable(display.error());

    // It sends a new project and a task in it, and commits.
    auto garden = std::make_shared<BVProject>();
    garden->setType(1);
    garden->setName(QStringLiteral("Garden"));
    garden->setStatus(1);
    const QString gardenId = Phone::element(
        phone.call("syncClientInsertedProjects", Phone::objects<BVProject>("projects", garden)),
        "masterIds");
    ASSERT_GT(gardenId.toLongLong(), 0);
    auto seeds = std::make_shared<BVTask>();
    seeds->setName(QStringLiteral("Buy seeds"));
    seeds->setStatus(BVTask::StatusActionable);
    seeds->setProjectRef(gardenId.toLongLong());
    ASSERT_GT(Phone::element(
                  phone.call("syncClientInsertedTasks", Phone::objects<BVTask>("tasks", seeds)),
                  "masterIds")
                  .toLongLong(),
              0);
    ASSERT_EQ(Phone::element(phone.call("commitSyncing"), "result"), "true");
    ASSERT_TRUE(app.waitUntil([](const QStringList& lines) {
        return !lastReport(lines).isEmpty() && !showsProgressSheet(lines);
    })) << qPrintable(lastReport(app.lines()).join('\n'));

    // In the Projects tool the person picks Garden and finds the phone's task there.
    ASSERT_TRUE(focusWindow(display, QStringLiteral("^Brivanta$"))) << qPrintable(display.error());
    ASSERT_TRUE(display.key({"ctrl+4"}));
    ASSERT_TRUE(app.waitUntil([](const QStringList& lines) {
        return lastReport(lines).contains(QStringLiteral("tool FOCUS/ByProject"))
            && !reportedAfter(lines, QStringLiteral("navigation Garden ")).isNull();
    })) << qPrintable(lastReport(app.lines()).join('\n'));
    const QStringList at
        = reportedAfter(app.lines(), QStringLiteral("navigation Garden ")).split(QLatin1Char(' '));
    ASSERT_EQ(at.size(), 2);
    ASSERT_TRUE(display.clickAt(QPoint(at[0].toInt(), at[1].toInt())))
        << qPrintable(display.error());
    EXPECT_TRUE(waitForReportLines(app, {"tool FOCUS/ByProject", "title Garden", "rows Buy seeds"}))
        << qPrintable(lastReport(app.lines()).join('\n'));
    EXPECT_TRUE(display.screenshot(output("sync-projects.png"))) << qPrintable(display.error());

    ASSERT_TRUE(quitsWithCtrlQ(display, app));
}
