// A database in the test's home with the application's schema prefix "bv_", full-text indexing
// on, and a broker on the main session that is also the schema broker. The engine's class-level
// state is reset on opening and closing, and the file is removed on closing, so tests can also
// run one after another in one process.
#pragma once

#include "storage/EXBroker.h"
#include "storage/EXPersistenceManager.h"
#include "storage/EXStatement.h"
#include "storage/NXSessionFactory.h"

#include <QFile>

#include <memory>

class TestDatabase {
public:
    TestDatabase() = default;
    ~TestDatabase() { close(); }
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    // Opens `fileName` in the home folder; false when it cannot be opened.
    bool open(const QString& fileName)
    {
        EXPersistenceManager::resetForTesting();
        EXPersistenceManager::setSchemaPrefix(QStringLiteral("bv_"));
        EXPersistenceManager::setFullTextIndexingEnabled(true);
        NXSessionFactory::createInstance(fileName, 1);
        if (!NXSessionFactory::instance()->createAndOpenDatabase())
            return false;
        broker = std::make_shared<EXBroker>(NXSessionFactory::instance()->mainSession());
        EXPersistenceManager::setSchemaBroker(broker);
        return true;
    }

    void close()
    {
        if (!NXSessionFactory::instance())
            return;
        EXPersistenceManager::resetForTesting();
        broker.reset();
        const QString path = NXSessionFactory::instance()->databasePath();
        NXSessionFactory::removeInstance();
        QFile::remove(path);
    }

    // A broker on a connection of its own.
    std::shared_ptr<EXBroker> newBroker()
    {
        return std::make_shared<EXBroker>(NXSessionFactory::instance()->createSession());
    }
    bool exec(const QString& sql) { return broker->createStatement()->prepareAndExecute(sql); }
    // The first column of the first row as an integer; -1 when there is none.
    int64_t scalar(const QString& sql)
    {
        auto statement = broker->createStatement();
        if (!statement->prepareAndExecute(sql) || !statement->nextResult())
            return -1;
        return statement->readInteger();
    }

    std::shared_ptr<EXBroker> broker;
};
