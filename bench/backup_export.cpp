// The XML backup export at 10,000 and 100,000 tasks (200 projects, 20 categories, notes on a
// fifth of the tasks): time, and the peak memory of the process while it exports.
#include "BenchRatio.h"
#include "BenchRepository.h"

#include "model/BVCategory.h"
#include "model/BVMigrationBackupManager.h"
#include "model/BVProject.h"
#include "model/BVTask.h"
#include "storage/EXBroker.h"
#include "storage/EXDeletedSyncedObject.h"
#include "storage/EXPersistenceManager.h"
#include "storage/NXSessionFactory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Measures the export in a process that did not fill the database itself: a forked child does that
// and leaves the file on disk. For each size the parent waits for the child, opens the same file,
// registers the stored classes without making tables, and exports three times to one path.
// Resident memory before the export and at its peak is read from /proc and reported as counters
// beside the time.
constexpr int kProjects = 200;
constexpr int kCategories = 20;

QString databaseName(int tasks)
{
    return QStringLiteral("bench-backup-%1.sql").arg(tasks);
}

// Run by the child and again by the parent, so both use the file with the same prefix and indexing
// settings.
void openDatabase(int tasks)
{
    EXPersistenceManager::resetForTesting();
    EXPersistenceManager::setSchemaPrefix("bv_");
    EXPersistenceManager::setFullTextIndexingEnabled(true);
    NXSessionFactory::createInstance(databaseName(tasks), 1);
    NXSessionFactory::instance()->createAndOpenDatabase();
}

// Fills a new database; run in a child process, so that the filling does not count towards the
// memory the export is measured with.
void fillDatabase(int tasks)
{
    QDir().mkpath(NXSessionFactory::pathForBaseFolder(1));
    // The references below count on ids that start from 1, so the database must begin empty.
    QFile::remove(NXSessionFactory::databasePathForFileName(databaseName(tasks), 1));
    openDatabase(tasks);
    auto broker = std::make_shared<EXBroker>(NXSessionFactory::instance()->mainSession());
    EXPersistenceManager::setSchemaBroker(broker);
    registerModelDescriptors(true);
    broker->beginTransaction();
    addBuiltInsAndCategories(*broker, kCategories);
    for (int p = 0; p < kProjects; ++p) {
        BVProject project;
        project.setName(QStringLiteral("Project %1").arg(p));
        // Of the 200 projects, 20 get status 2, 8 get status 9 (1, 26, 51 and so on to 176) and
        // 172 get status 1.
        project.setStatus(p % 10 == 0 ? 2 : p % 25 == 1 ? 9 : 1);
        project.setCategoryRef(3 + p % kCategories);
        broker->persistObject(project);
    }
    // The fixed seed gives the same draws in every run, though the dates move with the current
    // time. A draw added or moved changes the tasks after it.
    std::mt19937 random(42);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < tasks; ++i) {
        BVTask task;
        const int roll = int(random() % 100);
        task.setStatus(roll < 40 ? 4 : roll < 70 ? 2 : roll < 80 ? 3 : roll < 90 ? 0
                     : roll < 95 ? 1 : 6);
        // Miscellaneous has id 1, so the projects made above are 2 to 201. The categories drawn
        // are 1 to 22, the two built-in ones included.
        task.setProjectRef(2 + int64_t(random() % kProjects));
        task.setCategoryRef(1 + int64_t(random() % (kCategories + 2)));
        task.setPriority(int64_t(random() % 5));
        task.setFlagged(random() % 20 == 0);
        if (random() % 10 < 3)
            task.setDue(now.addDays(int(random() % 730) - 365));
        if (random() % 10 == 0)
            task.setReminder(now.addSecs(int(random() % 1000000)));
        if (random() % 10 == 0)
            task.setAssignedToName(QStringLiteral("Person %1").arg(random() % 50));
        // XML has to escape & and < here, and the ]]> in the notes would end a CDATA section.
        task.setName(QStringLiteral("Task %1 about things & <stuff>").arg(i));
        if (i % 5 == 0)
            task.setNotes(QStringLiteral("Notes of task %1.\nSecond line with ]]> in it, and "
                                         "a few more words to make it a realistic note.")
                              .arg(i));
        broker->persistObject(task);
    }
    broker->commitTransaction();
    broker.reset();
    NXSessionFactory::removeInstance();
}

// Kilobytes of a "Vm..." line of /proc/self/status.
int64_t statusKilobytes(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The key needs its colon: "VmRSS:" cut from "VmRSS:  12345 kB" leaves the number first, and
    // the split drops the unit. The answer is -1 when the file or the line is not there.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Makes the kernel count the peak resident memory afresh from now.
void resetPeakMemory()
{
    // Without this VmHWM keeps the highest value since the process started, and the peak of an
    // earlier export would hide a lower one.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

void BM_BackupExport(benchmark::State& state)
{
    const int tasks = int(state.range(0));
    const pid_t child = fork();
    if (child == 0) {
        fillDatabase(tasks);
        // _exit() skips the exit handlers and the stream buffers copied from the parent, which
        // would otherwise run or be written twice.
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        state.SkipWithError("could not fill the database");
        return;
    }
    openDatabase(tasks);
    auto broker = std::make_shared<EXBroker>(NXSessionFactory::instance()->mainSession());
    EXPersistenceManager::setSchemaBroker(broker);
    registerModelDescriptors(false);
    const QString path = BVMigrationBackupManager::backupPath();
    QDir().mkpath(QFileInfo(path).path());

    int64_t before = 0, peak = 0, growth = 0;
    for (auto _ : state) {
        // The clock is stopped so that the /proc reads do not count as export time.
        state.PauseTiming();
        resetPeakMemory();
        before = statusKilobytes("VmRSS:");
        state.ResumeTiming();
        BVMigrationBackupManager manager(broker);
        if (!manager.backupToFileAtPath(path))
            state.SkipWithError("the export failed");
        state.PauseTiming();
        // The peak is the highest of the iterations, while `before` keeps the value of the last
        // one.
        peak = std::max(peak, statusKilobytes("VmHWM:"));
        growth = std::max(growth, peak - before);
        state.ResumeTiming();
    }
    state.counters["file_MB"] = double(QFileInfo(path).size()) / 1e6;
    state.counters["rss_before_MB"] = double(before) / 1e3;
    state.counters["peak_MB"] = double(peak) / 1e3;
    state.counters["peak_growth_MB"] = double(growth) / 1e3;
    broker.reset();
    NXSessionFactory::removeInstance();
}
BENCHMARK(BM_BackupExport)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    // There is no baseline to compare with, but the shared runner also gives the database a
    // temporary home when HOME is the user's own.
    return runBenchmarksWithRatios(argc, argv, {});
}
