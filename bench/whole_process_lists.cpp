// A list asked for from a shell, as a person times another task manager's command line: a
// process starts, opens the database of 100,000 tasks, answers one list and prints its rows (name
// and due date), timed from outside from its start to its exit. The lists: one project's open
// tasks (the Projects tool's three sections for it), the tasks due up to today (Today's due
// section), and a search. "--list NAME [WORD]" is the process itself, for timing it with other
// tools (hyperfine) beside another program's list over the same tasks; "--make-database" makes
// the database in $HOME first.
#include "AppDatabase.h"
#include "BenchRatio.h"

#include "model/BVObjectManager.h"
#include "model/BVSchemaManager.h"
#include "values/NXEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// The rows of the list, or nothing when the list's name is unknown.
std::optional<std::vector<BVTaskList>> answer(const QString& list, const QString& word)
{
    if (list == QLatin1String("project")) {
        // "Project 7" of the world: its oid follows Miscellaneous (1).
        const int64_t project = 2 + (word.isEmpty() ? 7 : word.toLongLong());
        return std::vector<BVTaskList> {BVObjectManager::dueTodayTasksWithProjectId(project),
                                        BVObjectManager::dueNextTasksWithProjectId(project),
                                        BVObjectManager::nextTasksWithProjectId(project)};
    }
    if (list == QLatin1String("due"))
        return std::vector<BVTaskList> {BVObjectManager::myDueTodayTasks()};
    if (list == QLatin1String("search"))
        return std::vector<BVTaskList> {BVObjectManager::allTasksMatching(word, 0)};
    return std::nullopt;
}

// The process itself: 0 when the list was printed.
int printList(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    NXEnvironment::setDesktop(true);
    EXPersistenceManager::setFullTextIndexingEnabled(true);
    int32_t folder = BVSchemaManager::standardBaseFolder();
    const QString path = BVSchemaManager::schemaPathUsingBaseFolder(folder);
    if (!BVSchemaManager::openSchema(path, folder)) {
        std::fprintf(stderr, "the database could not be opened\n");
        return 1;
    }
    {
        // One read transaction for the list and its rows, as the application's bursts of reads.
        BVObjectManager::ReadsTogether together;
        auto lists = answer(QString::fromLocal8Bit(argv[2]),
                            argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString());
        if (!lists) {
            std::fprintf(stderr, "lists: project [N], due, search WORDS\n");
            return 2;
        }
        for (BVTaskList& list : *lists)
            for (int64_t i = 0; i < list.count(); ++i) {
                // Rows load as the table loads them: 20 at a time, each printed and let go.
                const auto task = list.taskAtIndex(i, true);
                if (!task)
                    continue;
                const QByteArray line = task->name().toUtf8() + '\t'
                    + (task->due().isValid() ? task->due().toString(Qt::ISODate).toUtf8()
                                             : QByteArray())
                    + '\n';
                std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
            }
    }
    BVSchemaManager::closeSchema();
    return 0;
}

struct ListCase {
    const char* label;
    QStringList arguments;
};

const ListCase kLists[] = {
    {"one project's open tasks", {QStringLiteral("project"), QStringLiteral("7")}},
    {"due up to today", {QStringLiteral("due")}},
    {"search, about a hundred matches", {QStringLiteral("search"), QStringLiteral("Task 123")}},
    {"search, every task", {QStringLiteral("search"), QStringLiteral("things")}},
};

QString& self()
{
    static QString path;
    return path;
}

// Argument: the list (kLists). Each iteration starts the process and reads all it prints.
void BM_WholeProcessList(benchmark::State& state)
{
    const ListCase& list = kLists[state.range(0)];
    state.SetLabel(list.label);
    int64_t rows = 0;
    for (auto _ : state) {
        QProcess process;
        QElapsedTimer clock;
        clock.start();
        process.start(self(), QStringList {QStringLiteral("--list")} + list.arguments);
        process.waitForFinished(60000);
        const QByteArray printed = process.readAllStandardOutput();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            state.SkipWithError("the list process failed");
            return;
        }
        rows = printed.count('\n');
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_WholeProcessList)
    ->DenseRange(0, int(std::size(kLists)) - 1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && qstrcmp(argv[1], "--list") == 0)
        return printList(argc, argv);
    if (argc == 2 && qstrcmp(argv[1], "--make-database") == 0) {
        QCoreApplication app(argc, argv);
        makeApplicationDatabase(TaskWorld::kTasks);
        return 0;
    }
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
    self() = QString::fromLocal8Bit(argv[0]);
    {
        QCoreApplication app(argc, argv);
        self() = QCoreApplication::applicationFilePath();
        makeApplicationDatabase(TaskWorld::kTasks);
    }
    return runBenchmarksWithRatios(argc, argv, {});
}
