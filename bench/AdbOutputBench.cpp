// Reading a large adb output: a child writes n MiB of text lines, read the way the adb command
// queue reads it (the stream alone, and the whole queue with a scripted adb on the PATH side).
#include "android/ADBConnection.h"
#include "android/ConsoleApplication.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Contains no single quote, as the shell commands put it between single quotes; yes adds the
// newline, so each line ends in "\r\n".
constexpr const char* kLine = "package:com.example.application.with.a.long.name\r";

double PeakRssMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // On Linux ru_maxrss is in KiB, so dividing by 1024 gives MiB; it is the peak since the
    // process started, earlier benchmarks included.
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

std::string OutputCommand(int64_t mib)
{
    // The size is in MiB shifted to bytes, e.g. 100 gives head -c 104857600, so the last line may
    // be cut short.
    return "yes '" + std::string(kLine) + "' | head -c " + std::to_string(mib << 20);
}

void BM_ReadChildOutput(benchmark::State& state)
{
    size_t bytes = 0;
    // Each iteration starts a new child and reads until it closes; bytes keeps only the last
    // iteration's count.
    for (auto _ : state) {
        ConsoleApplication child;
        if (child.Start({"/bin/sh", "-c", OutputCommand(state.range(0))}, {}) !=
            Android::IAsyncStream::kStarted) {
            state.SkipWithError("cannot start the child");
            return;
        }
        std::vector<char> output;
        while (child.IsOpen()) {
            // Sleeps 100 microseconds only when a read brought nothing, so a busy stream is read
            // without pause.
            if (child.Read(output) <= 0) usleep(100);
        }
        bytes = output.size();
    }
    state.counters["output_MiB"] = static_cast<double>(bytes) / (1 << 20);
    state.counters["peak_rss_MiB"] = PeakRssMiB();
}
BENCHMARK(BM_ReadChildOutput)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

// A stand-in adb: the version banner, and for "out n" n bytes of text.
class ScriptedAdbFile {
public:
    ScriptedAdbFile()
    {
        char pattern[] = "/tmp/vexa-bench-adb-XXXXXX";
        // mkstemp writes the generated name back into pattern, which becomes the script's path.
        const int fd = mkstemp(pattern);
        path_ = pattern;
        // "$1" is the first word enqueued ("out"), "$2" the byte count after it.
        const std::string script =
            "#!/bin/sh\n"
            "if [ \"$1\" = version ]; then echo 'Android Debug Bridge version 1.0.41'; exit 0; fi\n"
            "yes '" +
            std::string(kLine) + "' | head -c \"$2\"\n";
        const bool ok =
            write(fd, script.data(), script.size()) == static_cast<ssize_t>(script.size());
        close(fd);
        // An empty path is the failure signal that the benchmark checks before running.
        if (!ok || chmod(path_.c_str(), 0700) != 0) path_.clear();
    }
    ~ScriptedAdbFile()
    {
        if (!path_.empty()) unlink(path_.c_str());
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

void BM_AdbQueueOutput(benchmark::State& state)
{
    ScriptedAdbFile adb;
    if (adb.Path().empty()) {
        state.SkipWithError("cannot write the scripted adb");
        return;
    }
    size_t bytes = 0;
    int status = -1;
    for (auto _ : state) {
        Android::ADBConnection connection(adb.Path().c_str());
        // The callback runs once the command ends; it keeps the status and the output's size for
        // the counters.
        connection.Enqueue(nullptr, {"out", std::to_string(state.range(0) << 20)}, "",
                           [&](Android::OpStatus s, std::string output) {
                               status = s;
                               bytes = output.size();
                           });
        // Polls the queue until the command has finished and its callback has run.
        while (connection.IsBusy()) {
            connection.Update(0.001);
            usleep(100);
        }
    }
    state.counters["status"] = status;
    state.counters["output_MiB"] = static_cast<double>(bytes) / (1 << 20);
    state.counters["peak_rss_MiB"] = PeakRssMiB();
}
BENCHMARK(BM_AdbQueueOutput)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
