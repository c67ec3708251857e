// A sync server over a fresh application database: the service with its "sync" domain, clients
// that call it as connections would (each with its own session), and an observer that records
// what the progress sheet would show.
#pragma once

#include "model/BVCategory.h"
#include "model/BVObjectManager.h"
#include "model/BVProject.h"
#include "model/BVSchemaManager.h"
#include "model/BVTask.h"
#include "rest/EXRESTNode.h"
#include "rest/EXRESTResponse.h"
#include "storage/EXBroker.h"
#include "storage/EXPersistenceManager.h"
#include "storage/EXStatement.h"
#include "storage/EXSyncedDevice.h"
#include "syncserver/BVBrivantaService.h"
#include "syncserver/BVBrivantaSession.h"
#include "syncserver/BVServerSyncManager.h"
#include "syncserver/BVServerSyncObserver.h"
#include "values/NXEnvironment.h"

#include "EventLoop.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <gtest/gtest.h>

// The application's progress sheet as the server drives it: every call as one line, as a sheet
// would take it ("setMessage \"Syncing\""), and whether it shows.
class RecordingSyncSheet : public BVServerSyncObserver {
public:
    void showProgress(bool indeterminate) override
    {
        if (showing)
            return;
        calls.append(QStringLiteral("show %1").arg(indeterminate));
        showing = true;
    }
    void hideProgress() override
    {
        if (!showing)
            return;
        calls.append(QStringLiteral("close"));
        showing = false;
    }
    void updateProgress(const QString& message, const QString& description, bool error) override
    {
        if (error)
            calls.append(QStringLiteral("setIcon error"));
        calls.append(QStringLiteral("setMessage \"%1\"").arg(message));
        calls.append(QStringLiteral("setDescription \"%1\"").arg(description));
    }
    void repositoryCleared() override { ++clears; }

    QStringList calls;
    bool showing = false;
    int clears = 0;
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
        int32_t folder = BVSchemaManager::standardBaseFolder();
        const QString path = BVSchemaManager::schemaPathUsingBaseFolder(folder);
        ASSERT_TRUE(BVSchemaManager::openSchema(path, folder));
        broker = BVSchemaManager::schemaBroker();
        BVServerSyncManager::setDeviceBroker(broker);
        sheet = std::make_shared<RecordingSyncSheet>();
        BVServerSyncManager::setObserver(sheet);
        service = std::make_shared<BVBrivantaService>();
    }
    void TearDown() override
    {
        service.reset();
        BVServerSyncManager::resetForTesting();
        broker.reset();
        BVSchemaManager::closeSchema();
        BVSchemaManager::resetForTesting();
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
        if (!sheet->showing)
            return 0;
        static const QRegularExpression code(QStringLiteral("\\b(\\d{4})\\b"));
        for (qsizetype i = sheet->calls.size() - 1; i >= 0; --i) {
            if (!sheet->calls[i].startsWith("setDescription"))
                continue;
            const auto match = code.match(sheet->calls[i]);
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
    std::shared_ptr<RecordingSyncSheet> sheet;
};
