// A list asked for from a shell, as a person times another task manager's command line: a
// process starts, opens the database of 100,000 tasks, answers one list and prints its rows (name
// and due date), timed from outside from its start to its exit. The lists: one project's open
// tasks (the Projects tool's three sections for it), the tasks due up to today (Today's due
// section), and a search. "--list NAME [WORD]" is the process itself, for timing it with other
// tools (hyperfine) beside another program's list over the same tasks; "--make-database" makes
// the database in $HOME first. Where Taskwarrior ("task") is installed, the same tasks are
// imported into a data folder of its own and each list is also asked of it, for the same rows:
// its time and ours over its are printed beside each list.
#include "AppDatabase.h"
#include "app/BVStartupHeap.h"
#include "BenchMedian.h"
#include "BenchRatio.h"

#include "model/BVObjectManager.h"
#include "model/BVSchemaManager.h"
#include "storage/NXSessionFactory.h"
#include "values/NXEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <unordered_map>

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

// The due day as a command line prints it, local and YYYY-MM-DD ("" when there is none), kept per
// instant: dues fall on a few hundred days. The C library's local time reads the zone once
// (QDateTime's looked at the zone file again for every instant).
QByteArray dueDay(const QDateTime& due)
{
    if (!due.isValid())
        return {};
    static std::unordered_map<qint64, QByteArray> days;
    QByteArray& text = days[due.toSecsSinceEpoch()];
    if (text.isEmpty()) {
        const std::time_t seconds = std::time_t(due.toSecsSinceEpoch());
        std::tm local {};
        char day[16];
        if (localtime_r(&seconds, &local) && std::strftime(day, sizeof day, "%Y-%m-%d", &local))
            text = day;
    }
    return text;
}

// The process itself: 0 when the list was printed.
int printList(int argc, char** argv)
{
    // Started as the application starts: the start's allocations in a heap room faulted in
    // ahead, and the database's page cache reserved in it before the database opens.
    BVStartupHeap::begin();
    QCoreApplication app(argc, argv);
    NXEnvironment::setDesktop(true);
    NXSessionFactory::reservePageCache();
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
                QByteArray line = task->name().toUtf8();
                line += '\t';
                line += dueDay(task->due());
                line += '\n';
                std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
            }
    }
    BVSchemaManager::closeSchema();
    return 0;
}

// Runs `program` to its exit, its output into a file (a pipe would make the time the reader's
// too): the rows it printed, or -1 when it failed; `seconds` its time from start to exit.
int64_t timedList(const QString& program, const QStringList& arguments,
                  const QProcessEnvironment& environment, double* seconds)
{
    QTemporaryDir folder;
    const QString output = folder.filePath(QStringLiteral("rows"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(output);
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    const bool finished = process.waitForFinished(600000);
    *seconds = double(clock.nsecsElapsed()) / 1e9;
    QFile rows(output);
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0
        || !rows.open(QIODevice::ReadOnly))
        return -1;
    return rows.readAll().count('\n');
}

struct ListCase {
    const char* label;
    QStringList arguments;
    // Taskwarrior's filter for the same rows, before its report "bv" (name and due day): the
    // tasks carry the tags "open" (status next or waiting) and "active" (their project's status).
    QStringList taskwarrior;
};

const ListCase kLists[] = {
    {"one project's open tasks",
     {QStringLiteral("project"), QStringLiteral("7")},
     {QStringLiteral("status:pending"), QStringLiteral("project.is:Project 7"),
      QStringLiteral("+open")}},
    {"due up to today",
     {QStringLiteral("due")},
     {QStringLiteral("status:pending"), QStringLiteral("due.before:tomorrow"),
      QStringLiteral("+open"), QStringLiteral("+active")}},
    {"search, about a hundred matches",
     {QStringLiteral("search"), QStringLiteral("Task 123")},
     {QStringLiteral("/Task 123/")}},
    {"search, every task",
     {QStringLiteral("search"), QStringLiteral("things")},
     {QStringLiteral("/things/")}},
};

// Taskwarrior over the world's tasks: its own rc file and data folder, the tasks imported from
// the database once. Empty when "task" is not installed or the import failed.
class Taskwarrior {
public:
    static Taskwarrior* instance() { return instance_.get(); }

    static void prepare(const QString& database)
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("task"));
        if (program.isEmpty()) {
            std::printf("Taskwarrior (task) is not installed: no yardstick beside the lists\n");
            return;
        }
        auto taskwarrior = std::unique_ptr<Taskwarrior>(new Taskwarrior(program));
        if (taskwarrior->import(database))
            instance_ = std::move(taskwarrior);
    }

    // The rows of `filter`'s list, or -1 when it failed; `seconds` its time, start to exit.
    int64_t list(const QStringList& filter, double* seconds) const
    {
        return timedList(program_, filter + QStringList {QStringLiteral("bv")}, environment(),
                         seconds);
    }

private:
    explicit Taskwarrior(QString program) : program_(std::move(program)) {}

    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TASKRC"), folder_.filePath(QStringLiteral("rc")));
        return environment;
    }

    bool import(const QString& database)
    {
        // Its quickest settings: no garbage collection, hooks or recurrence, nothing but the rows.
        QFile rc(folder_.filePath(QStringLiteral("rc")));
        const QString data = folder_.filePath(QStringLiteral("data"));
        const QByteArray settings = "data.location=" + data.toUtf8()
            + "\nconfirmation=off\nverbose=nothing\ngc=off\nhooks=off\nrecurrence=off\n"
              "dateformat=Y-M-D\nreport.bv.columns=description,due\n"
              "report.bv.labels=Description,Due\nreport.bv.sort=due+\nreport.bv.filter=\n";
        if (!folder_.isValid() || !QDir().mkpath(data) || !rc.open(QIODevice::WriteOnly)
            || rc.write(settings) < 0)
            return false;
        rc.close();
        const QString tasks = folder_.filePath(QStringLiteral("tasks.json"));
        if (!exportTasks(database, tasks))
            return false;
        QProcess process;
        process.setProcessEnvironment(environment());
        process.start(program_, {QStringLiteral("import"), tasks});
        if (!process.waitForFinished(600000) || process.exitCode() != 0) {
            std::printf("Taskwarrior could not import the tasks: no yardstick\n");
            return false;
        }
        return true;
    }

    // The database's tasks as Taskwarrior's import reads them, one JSON object a line.
    static bool exportTasks(const QString& database, const QString& path)
    {
        sqlite3* connection = nullptr;
        sqlite3_stmt* statement = nullptr;
        const auto close = qScopeGuard([&] {
            sqlite3_finalize(statement);
            sqlite3_close_v2(connection);
        });
        if (sqlite3_open_v2(database.toUtf8().constData(), &connection, SQLITE_OPEN_READONLY,
                            nullptr) != SQLITE_OK
            || sqlite3_prepare_v2(connection,
                                  "SELECT task.bv_name, task.bv_status, task.bv_due, "
                                  "project.bv_name, project.bv_status FROM bv_task AS task LEFT "
                                  "JOIN bv_project AS project ON project.bv_oid = "
                                  "task.bv_project_ref",
                                  -1, &statement, nullptr) != SQLITE_OK)
            return false;
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        const QString stamp = QStringLiteral("yyyyMMddTHHmmssZ");
        const QString now = QDateTime::currentDateTimeUtc().toString(stamp);
        const auto text = [&statement](int column) {
            return QString::fromUtf8(
                reinterpret_cast<const char*>(sqlite3_column_text(statement, column)));
        };
        while (sqlite3_step(statement) == SQLITE_ROW) {
            const int status = sqlite3_column_int(statement, 1);
            const double due = sqlite3_column_double(statement, 2);
            QJsonObject task {
                {QStringLiteral("description"), text(0)},
                {QStringLiteral("status"), status == 4 ? QStringLiteral("completed")
                                                       : QStringLiteral("pending")},
                {QStringLiteral("entry"), now},
            };
            if (sqlite3_column_type(statement, 3) != SQLITE_NULL)
                task.insert(QStringLiteral("project"), text(3));
            if (status == 4)
                task.insert(QStringLiteral("end"), now);
            if (due != 0.0)
                task.insert(QStringLiteral("due"),
                            QDateTime::fromSecsSinceEpoch(qint64(due), Qt::UTC).toString(stamp));
            QJsonArray tags;
            if (status >= 2 && status < 4)
                tags.append(QStringLiteral("open"));
            if (sqlite3_column_int(statement, 4) == 1)
                tags.append(QStringLiteral("active"));
            if (!tags.isEmpty())
                task.insert(QStringLiteral("tags"), tags);
            file.write(QJsonDocument(task).toJson(QJsonDocument::Compact) + '\n');
        }
        return file.flush();
    }

    static inline std::unique_ptr<Taskwarrior> instance_;
    QString program_;
    QTemporaryDir folder_;
};

QString& self()
{
    static QString path;
    return path;
}

// Argument: the list (kLists). Each iteration starts the process and counts what it prints; then,
// where installed, Taskwarrior answers the same list three times (each takes seconds).
void BM_WholeProcessList(benchmark::State& state)
{
    const ListCase& list = kLists[state.range(0)];
    state.SetLabel(list.label);
    int64_t rows = 0;
    std::vector<double> ours;
    for (auto _ : state) {
        double seconds = 0;
        rows = timedList(self(), QStringList {QStringLiteral("--list")} + list.arguments,
                         QProcessEnvironment::systemEnvironment(), &seconds);
        ours.push_back(seconds);
        state.SetIterationTime(seconds);
        if (rows < 0) {
            state.SkipWithError("the list process failed");
            return;
        }
    }
    state.counters["rows"] = double(rows);
    const Taskwarrior* taskwarrior = Taskwarrior::instance();
    if (!taskwarrior)
        return;
    std::vector<double> theirs;
    for (int run = 0; run < 3; ++run) {
        double seconds = 0;
        if (taskwarrior->list(list.taskwarrior, &seconds) != rows) {
            state.SkipWithError("Taskwarrior's list failed or has other rows");
            return;
        }
        theirs.push_back(seconds);
    }
    state.counters["median_ms"] = median(ours) * 1000;
    state.counters["taskwarrior_ms"] = median(theirs) * 1000;
    // Ours over Taskwarrior's, medians: a fiftieth (0.02) or less is the aim.
    state.counters["ratio"] = median(ours) / median(theirs);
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
        Taskwarrior::prepare(applicationDatabasePath());
    }
    return runBenchmarksWithRatios(argc, argv, {});
}
