// The facade's process-wide state and the queue-side steps: adding, removing, delivering,
// flushing. The logger list is touched only on the logging queue.
#include "log/NXLog.h"

#include "log/NXLoggerNode.h"

#include "core/Group.h"
#include "core/Semaphore.h"
#include "core/SerialQueue.h"

#include <QCoreApplication>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Spreads each log record over a set of loggers by way of one serial queue, and keeps a separate
// table of per-class level accessors. A caller takes a semaphore place, the record goes onto the
// logging queue, and deliverOnQueue hands it to the loggers and gives the place back. Adding,
// removing and flushing run on that same queue, so they keep their order relative to records and
// the logger list needs no lock. The class table is reached from any thread and is guarded by a
// mutex instead.
struct ClassLevel {
    std::function<int()> getter;
    std::function<void(int)> setter;
};

struct LogState {
    LogState()
        : queue(platform::SerialQueue::create(QStringLiteral("nx.log")))
        , semaphore(1000)
        , processorCount(std::max(1u, std::thread::hardware_concurrency()))
    {
        loggers.reserve(4);
        queue->setSpecific(&queueKey, &queueKey);
        // Flush at termination, when an application object exists to say so.
        if (QCoreApplication* app = QCoreApplication::instance()) {
            // The check for an application is made once, when the state is first used; an
            // application created later gets no flush at exit.
            QObject::connect(app, &QCoreApplication::aboutToQuit, app,
                             [] { NXLog::flushLog(); });
        }
    }
    static inline char queueKey = 0;
    std::shared_ptr<platform::SerialQueue> queue;
    std::vector<NXLoggerNode> loggers; // on the logging queue only
    platform::Group group;
    platform::Semaphore semaphore;
    std::atomic<unsigned> processorCount;
    std::mutex classMutex;
    std::map<QString, ClassLevel> classes;
};

LogState& state()
{
    static LogState instance;
    return instance;
}

void addOnQueue(const std::shared_ptr<NXLogger>& logger)
{
    std::shared_ptr<platform::Queue> queue = logger->loggerQueue();
    // A logger without a queue of its own gets a serial one here, so the node stored below has a
    // queue to deliver on.
    if (!queue)
        queue = platform::SerialQueue::create(logger->loggerName());
    state().loggers.push_back(NXLoggerNode{logger, queue});
    queue->async([logger] { logger->didAddLogger(); });
}

void removeOnQueue(const std::shared_ptr<NXLogger>& logger)
{
    auto& loggers = state().loggers;
    for (auto node = loggers.begin(); node != loggers.end(); ++node) {
        if (node->logger == logger) {
            // The block holds its own reference, so the logger survives until willRemoveLogger has
            // run, even if the list held the last one.
            node->loggerQueue->async([logger] { logger->willRemoveLogger(); });
            loggers.erase(node);
            // Only the first match goes: a logger added twice has two nodes and needs two
            // removals.
            return;
        }
    }
}

void deliverOnQueue(const std::shared_ptr<NXLogMessage>& message)
{
    LogState& s = state();
    // With one processor the loggers run one after another. Otherwise they run in parallel and the
    // wait lasts as long as the slowest, so no logger gets the next record before all have
    // finished this one.
    if (s.processorCount < 2) {
        for (const NXLoggerNode& node : s.loggers)
            node.loggerQueue->sync([&] { node.logger->logMessage(message); });
    } else if (!s.loggers.empty()) {
        for (const NXLoggerNode& node : s.loggers) {
            auto logger = node.logger;
            s.group.async(*node.loggerQueue, [logger, message] { logger->logMessage(message); });
        }
        s.group.wait();
    }
    // Pairs with the wait in queueLogMessage and must run on every path, also with no loggers; a
    // missed signal would shrink the 1000 places for good.
    s.semaphore.signal();
}

} // namespace

std::shared_ptr<platform::Queue> NXLog::loggingQueue() { return state().queue; }

bool NXLog::isOnLoggingQueue()
{
    state();
    // The key's address identifies the queue; its value only has to be non-null.
    return platform::Queue::currentSpecific(&LogState::queueKey) != nullptr;
}

void NXLog::addLogger(std::shared_ptr<NXLogger> logger)
{
    if (!logger)
        return;
    state().queue->async([logger] { addOnQueue(logger); });
}

void NXLog::removeLogger(const std::shared_ptr<NXLogger>& logger)
{
    if (!logger)
        return;
    state().queue->async([logger] { removeOnQueue(logger); });
}

void NXLog::removeAllLoggers()
{
    state().queue->async([] {
        for (const NXLoggerNode& node : state().loggers) {
            auto logger = node.logger;
            node.loggerQueue->async([logger] { logger->willRemoveLogger(); });
        }
        state().loggers.clear();
    });
}

void NXLog::log(bool asynchronous, int32_t level, int32_t flag, int32_t context, const char* file,
                const char* function, int32_t line, std::shared_ptr<void> tag, const QString& text)
{
    if (text.isNull())
        return;
    queueLogMessage(std::make_shared<NXLogMessage>(text, level, flag, context, file, function,
                                                   line, std::move(tag), 0),
                    asynchronous);
}

void NXLog::queueLogMessage(std::shared_ptr<NXLogMessage> message, bool asynchronous)
{
    LogState& s = state();
    // Blocks the caller while 1000 records are pending. Places are freed on the logging queue, so
    // a call from that queue could wait for itself.
    s.semaphore.wait();
    if (asynchronous)
        s.queue->async([message] { deliverOnQueue(message); });
    else
        s.queue->sync([&message] { deliverOnQueue(message); });
}

void NXLog::flushLog()
{
    LogState& s = state();
    // Records queued earlier are delivered first, since the queue is serial; only then are the
    // loggers told to flush.
    s.queue->sync([&s] {
        for (const NXLoggerNode& node : s.loggers) {
            auto logger = node.logger;
            s.group.async(*node.loggerQueue, [logger] { logger->flush(); });
        }
        s.group.wait();
    });
}

void NXLog::registerClass(const QString& name, std::function<int()> getter,
                          std::function<void(int)> setter)
{
    std::lock_guard<std::mutex> lock(state().classMutex);
    // Registering a name again replaces its accessors.
    state().classes[name] = ClassLevel{std::move(getter), std::move(setter)};
}

bool NXLog::isRegisteredClass(const QString& name)
{
    std::lock_guard<std::mutex> lock(state().classMutex);
    return state().classes.count(name) > 0;
}

QStringList NXLog::registeredClassNames()
{
    std::lock_guard<std::mutex> lock(state().classMutex);
    QStringList names;
    for (const auto& entry : state().classes)
        names.append(entry.first);
    return names;
}

int NXLog::logLevelForClassWithName(const QString& name)
{
    std::function<int()> getter;
    {
        std::lock_guard<std::mutex> lock(state().classMutex);
        auto found = state().classes.find(name);
        if (found == state().classes.end())
            return -1;
        // The getter is copied out and called after the lock is released, so it may use this
        // registry itself without deadlock. The setter below is handled likewise.
        getter = found->second.getter;
    }
    return getter();
}

void NXLog::setLogLevelForClassWithName(int level, const QString& name)
{
    std::function<void(int)> setter;
    {
        std::lock_guard<std::mutex> lock(state().classMutex);
        auto found = state().classes.find(name);
        if (found == state().classes.end())
            return;
        setter = found->second.setter;
    }
    setter(level);
}

void NXLog::setProcessorCountForTesting(unsigned count)
{
    // hardware_concurrency may answer 0 when the count is unknown; that becomes 1 and selects
    // one-by-one delivery.
    state().processorCount = count ? count : std::max(1u, std::thread::hardware_concurrency());
}
