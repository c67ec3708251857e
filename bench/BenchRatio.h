// A console reporter that also prints, after the run, the time ratio of each benchmark to its
// baseline measured in the same run (raw SQLite, say): "ratio <name> / <baseline>: 1.12x".
#pragma once

#include "core/Log.h"

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <pwd.h>
#include <unistd.h>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Pairs of (benchmark name, baseline name) as Google Benchmark names them (with arguments).
    explicit RatioReporter(std::vector<std::pair<std::string, std::string>> pairs)
        : pairs_(std::move(pairs)) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                times_[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const auto& [name, baseline] : pairs_) {
            const auto a = times_.find(name), b = times_.find(baseline);
            if (a != times_.end() && b != times_.end() && b->second > 0)
                std::printf("ratio %s / %s: %.2fx\n", name.c_str(), baseline.c_str(),
                            a->second / b->second);
        }
    }

private:
    std::vector<std::pair<std::string, std::string>> pairs_;
    std::map<std::string, double> times_;
};

// main() for a benchmark program whose ratios are listed in `pairs`.
inline int runBenchmarksWithRatios(int argc, char** argv,
                                   std::vector<std::pair<std::string, std::string>> pairs)
{
    // The engine logs every statement it prepares; the figures are what matters here.
    platform::setLogSink([](const QString&) {});
    // A home of the run's own where the program made none: a benchmark that opens the database
    // where the application keeps it must never fill the user's with its tasks. One that made
    // its own home (and its database there) keeps it.
    std::optional<QTemporaryDir> home;
    if (const passwd* user = getpwuid(getuid());
        user && QDir(QDir::homePath()) == QDir(QString::fromLocal8Bit(user->pw_dir))) {
        home.emplace();
        if (!home->isValid()) {
            std::fprintf(stderr, "No temporary folder for the benchmark's home\n");
            return 1;
        }
        qputenv("HOME", home->path().toUtf8());
        for (const char* folder : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
            qunsetenv(folder);
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter(std::move(pairs));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
