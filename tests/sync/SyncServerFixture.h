// A sync server over a fresh application database: the service with its "sync" domain, clients
// that call it as connections would (each with its own session), and a main window whose
// progress sheet records what it shows.
#pragma once

#include "model/BVCategory.h"
#include "model/BVObjectManager.h"
#include "model/BVProject.h"
#include "model/BVSchemaManager.h"
#include "model/BVTask.h"
#include "overview/BVProgressController.h"
#include "overview/BVTool.h"
#include "overview/BVToolManager.h"
#include "rest/EXRESTNode.h"
#include "rest/EXRESTResponse.h"
#include "storage/EXBroker.h"
#include "storage/EXPersistenceManager.h"
#include "storage/EXStatement.h"
#include "storage/EXSyncedDevice.h"
#include "sync/BVBrivantaService.h"
#include "sync/BVBrivantaSession.h"
#include "sync/BVServerSyncManager.h"
#include "values/NXEnvironment.h"

#include "EventLoop.h"
#include "RecordingOverview.h"
#include "RecordingProgress.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <gtest/gtest.h>

// The main window's overview: shows a controller's progress in a recording sheet.
class SheetOverview : public RecordingOverview {
public:
    void
    showProgressWithController(const std::shared_ptr<BVProgressController>& controller) override
    {
        calls.append(QStringLiteral("showProgress"));
        sheet.showing = true;
        controller->setProgress(&sheet);
    }
    RecordingProgress sheet;
};

// One client's connection: its session once the first request bound one.
struct SyncClient {
    std::shared_ptr<EXRESTSession> session;
    QString address; // the address its requests come from
    BVBrivantaSession& brivantaSession() { return static_cast<BVBrivantaSession&>(*session); }
};

class SyncServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        NXEnvironment::setDesktop(true);
        EXPersistenceManager::resetForTesting();
        BVObjectManager::resetForTesting();
        BVSchemaManager::resetForTesting();
        BVServerSyncManager::resetForTesting();
        BVToolManager::resetForTesting();
        int32_t folder = BVSchemaManager::standardBaseFolder();
        const QString path = BVSchemaManager::schemaPathUsingBaseFolder(folder);
        ASSERT_TRUE(BVSchemaManager::openSchema(path, folder));
        broker = BVSchemaManager::schemaBroker();
        BVServerSyncManager::setDeviceBroker(broker);
        auto tool = std::make_shared<BVTool>(QStringLiteral("Inbox"), QStringLiteral("Inbox"));
        auto overview = std::make_unique<SheetOverview>();
        window = overview.get();
        tool->setOverview(std::move(overview));
        BVToolManager::addHiddenTool(tool);
        BVToolManager::setActiveToolIdentifier(QStringLiteral("Inbox"));
        service = std::make_shared<BVBrivantaService>();
    }
    void TearDown() override
    {
        service.reset();
        BVServerSyncManager::resetForTesting();
        broker.reset();
        BVSchemaManager::closeSchema();
        BVSchemaManager::resetForTesting();
        BVToolManager::resetForTesting();
    }

    // The reply body of one request "sync.<pathAndQuery>" of the client's connection.
    QByteArray send(SyncClient& client, const QString& pathAndQuery, const QByteArray& body = {})
    {
        const QString method = body.isEmpty() ? QStringLiteral("GET") : QStringLiteral("POST");
        auto response = service->responseForRequest(method, "/sync." + pathAndQuery, std::nullopt,
                                                    body, client.session, client.address);
        return response->body();
    }
    // The same, parsed; null for an empty reply.
    std::unique_ptr<EXRESTNode>
    call(SyncClient& client, const QString& pathAndQuery, const QByteArray& body = {})
    {
        return EXRESTResponse(send(client, pathAndQuery, body)).parseData();
    }
    static QString text(const std::unique_ptr<EXRESTNode>& reply, const QString& element)
    {
        const EXRESTNode* node = EXRESTNode::validSubNode(reply.get(), element);
        return node ? node->content() : QStringLiteral("<none>");
    }
    static int64_t number(const std::unique_ptr<EXRESTNode>& reply, const QString& element)
    {
        const EXRESTNode* node = EXRESTNode::validSubNode(reply.get(), element);
        return node ? node->integerValueFromContent() : -1;
    }

    // Lets the main thread run what the server posted to it.
    void settle()
    {
        bool done = false;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&] { done = true; }, Qt::QueuedConnection);
        runEventLoopUntil([&] { return done; });
    }
    // The code the pairing sheet shows; 0 when it shows none.
    int64_t shownCode()
    {
        settle();
        if (!window->sheet.showing)
            return 0;
        static const QRegularExpression code(QStringLiteral("\\b(\\d{4})\\b"));
        for (qsizetype i = window->sheet.calls.size() - 1; i >= 0; --i) {
            if (!window->sheet.calls[i].startsWith("setDescription"))
                continue;
            const auto match = code.match(window->sheet.calls[i]);
            return match.hasMatch() ? match.captured(1).toLongLong() : 0;
        }
        return 0;
    }

    // Pairs a device of that name: answers its id and fills `token`.
    int64_t
    pair(SyncClient& client, const QString& name, QString* token = nullptr, bool reconnect = false)
    {
        const int64_t id = number(call(client,
                                       QStringLiteral("beginBinding?clientName=%1&reconnect=%2")
                                           .arg(name, reconnect ? "true" : "false")),
                                  "clientId");
        const int64_t code = shownCode();
        const QString answer = text(call(client,
                                         QStringLiteral("commitBinding?clientId=%1&"
                                                        "authorizationCode=%2")
                                             .arg(id)
                                             .arg(code)),
                                    "trustedToken");
        if (token)
            *token = answer;
        return id;
    }
    // Negotiates and signs the paired device on in the client's session; its id or 0.
    int64_t signOn(SyncClient& client, int64_t deviceId)
    {
        call(client, "negotiateProtocolVersion?clientVersion=3");
        auto device = EXSyncedDevice::loadSyncedDevice(*broker, deviceId);
        if (!device)
            return 0;
        return number(call(client,
                           QStringLiteral("signOnTrusted?clientName=%1&"
                                          "authorizationCode=%2&trustedToken=%3")
                               .arg(device->name())
                               .arg(device->authorizationCode())
                               .arg(device->trustedToken())),
                      "clientId");
    }
    // Pairs, signs on and begins a run in the client's session; true when it began.
    bool beginRun(SyncClient& client, const QString& name = QStringLiteral("Phone"))
    {
        const int64_t id = pair(client, name);
        return id > 0 && signOn(client, id) == id
            && text(call(client, "beginSyncing"), "result") == "true";
    }

    int64_t scalar(const QString& sql)
    {
        EXStatement statement(broker->connection());
        return statement.prepareAndExecute(sql) && statement.nextResult() ? statement.readInteger()
                                                                          : -1;
    }

    std::shared_ptr<EXBroker> broker;
    std::shared_ptr<BVBrivantaService> service;
    SheetOverview* window = nullptr;
};
