/*
 * Drives CLog in a temporary folder. Producer acts as a log site that reserves an entry and fills
 * it, the writer thread drains entries into tab-separated files that start with a header, and each
 * test reads the folder back. The tests cover the switch file disabled.lgs and its rewriting,
 * rotation and the rename on stop, removal of old .tsv files, the slot limit per buffer, the early
 * wake, the source states read from the switch file, loss-free concurrent logging, and the logger
 * given when no registry exists.
 */
#include "Utils/CLog.h"

#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string kFreshSwitchFile =
    "#By default every source is not disabled, to disable it you need to uncomment the entrance\n"
    "#Please don't remove separators between sections\n"
    "----------\n----------\n----------\n----------\n";
const std::string kHeader = "location\tfunction\tcomponent\tkind\tthread\ttimestamp\tmessage\n";

bool WaitFor(const std::function<bool()>& condition)
{
    return test::WaitUntil(condition, 30s, nullptr, 5ms);  // caps a hang
}

// Returns the names of direct entries that end in the suffix, sorted. ".tsv" also matches
// ".last.tsv", so a ".tsv" count includes the file still open.
std::vector<std::string> FilesEndingIn(const std::string& folder, const std::string& suffix)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name.size() >= suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The writer thread stores into the site word while the test polls it, so the read goes through an
// atomic load.
uint64_t LoadSiteWord(uint64_t* site)
{
    return __atomic_load_n(site, __ATOMIC_RELAXED);
}

// A log site as a producer writes one: reserve, fill, set the line last.
struct Producer {
    // Refused reservations come back as null, and Log then reports false; the tests show this for
    // a full buffer, a disabled source and the fallback logger.
    CLogInterface& log;
    int64_t time = 0;
    // The site's word: it is handed to ReserveEntry and linked into each entry, and a disabled
    // source leaves it nonzero.
    uint64_t generation = 0;

    bool Log(const std::string& kind, const std::string& message, uint64_t thread = 0xABC)
    {
        LogEntry* entry = log.ReserveEntry(&generation);
        if (!entry) return false;
        entry->file = "src/a.cpp";
        entry->function = "Fn";
        entry->kind = kind;
        entry->component = "net";
        entry->thread = thread;
        // Time counts from GetStartTime in nanoseconds, as the timestamp case shows.
        entry->time = time;
        entry->message = message;
        entry->siteGeneration = &generation;
        entry->line = 7;
        return true;
    }
};

TEST(CLog, FreshFolderGetsSwitchFileRewrittenAndNoLogFile)
{
    TempDir dir;
    const std::string folder = dir.File("Logs/Orvella");
    CLog log;
    log.SetFolder(folder);
    log.Start();
    const std::string switchFile = folder + "/disabled.lgs";
    ASSERT_TRUE(WaitFor([&] { return fs::exists(switchFile); }));
    EXPECT_EQ(ReadFileBytes(switchFile), kFreshSwitchFile);
    fs::remove(switchFile);
    // The writer recreates the switch file after it is deleted, so the file is rewritten
    // repeatedly, not only at Start.
    EXPECT_TRUE(WaitFor([&] { return fs::exists(switchFile); })) << "not rewritten";
    // No entry was logged, so no log file may be opened.
    EXPECT_TRUE(FilesEndingIn(folder, ".tsv").empty());
}

TEST(CLog, WritesHeaderAndTabSeparatedLines)
{
    TempDir dir;
    {
        CLog log;
        log.SetFolder(dir.Path());
        log.Start();
        // Example: 1500000999 ns after start prints as 1.500000. The extra 999 ns is cut off, not
        // rounded up to 1.500001.
        Producer site{log, log.GetStartTime() + 1500000999};
        ASSERT_TRUE(site.Log("info", "hello world", 0x1ABCDEF01));
    }  // stopping drains, closes and renames the file
    const auto files = FilesEndingIn(dir.Path(), ".tsv");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(FilesEndingIn(dir.Path(), ".last.tsv").empty());
    // Thread 0x1ABCDEF01 prints as 0xABCDEF01, so only the low 32 bits are kept. The columns run
    // location "file(line):", function, component, kind, thread, seconds with six decimals,
    // message.
    EXPECT_EQ(ReadFileBytes(dir.File(files[0])),
              kHeader + "src/a.cpp(7):\tFn\tnet\tinfo\t0xABCDEF01\t1.500000\thello world\n");
}

TEST(CLog, RotatesPastHalfTheLimitIntoAFileWithItsOwnHeader)
{
    TempDir dir;
    const std::string big(200000, 'x');
    {
        CLog log;
        // Example: two 200001-byte lines (about 400000 bytes) stay under 524288, and a third
        // (about 600000) passes it. The file closes after that third line, and the fourth starts a
        // new file.
        log.SetFolder(dir.Path()).SetSizeLimitMB(1);  // a file closes past 524288 bytes
        log.Start();
        Producer site{log, log.GetStartTime()};
        for (const char* tag : {"1", "2", "3", "4"}) ASSERT_TRUE(site.Log("info", tag + big));
        ASSERT_TRUE(WaitFor([&] {
            // One open ".last.tsv" among two ".tsv" names means one file was closed and a second
            // was opened.
            return FilesEndingIn(dir.Path(), ".last.tsv").size() == 1 &&
                   FilesEndingIn(dir.Path(), ".tsv").size() == 2;
        }));
    }
    const auto files = FilesEndingIn(dir.Path(), ".tsv");
    ASSERT_EQ(files.size(), 2u);
    EXPECT_TRUE(FilesEndingIn(dir.Path(), ".last.tsv").empty());
    std::multiset<std::string> firstTags;
    for (const auto& name : files) {
        const std::string text = ReadFileBytes(dir.File(name));
        ASSERT_EQ(text.compare(0, kHeader.size(), kHeader), 0) << name;
        const size_t lines = size_t(std::count(text.begin(), text.end(), '\n'));
        // Counts lines minus the header line, so the expected set is one file with three messages
        // and one with one.
        firstTags.insert(std::to_string(lines - 1) + " lines");
    }
    EXPECT_EQ(firstTags, (std::multiset<std::string>{"3 lines", "1 lines"}));
}

TEST(CLog, RemovesOldestLogFilesBeforeOpeningANewOne)
{
    TempDir dir;
    for (const char* name : {"old1.tsv", "old2.tsv", "old3.tsv", "other.txt"}) {
        WriteFileBytes(dir.File(name), std::string(400000, 'o'));
        std::this_thread::sleep_for(10ms);  // distinct change times
    }
    {
        CLog log;
        log.SetFolder(dir.Path()).SetSizeLimitMB(1);
        log.Start();
        Producer site{log, log.GetStartTime()};
        ASSERT_TRUE(site.Log("info", "new"));
        // The new file exists only after the removal check has run, so waiting for it is enough
        // before the files are inspected.
        ASSERT_TRUE(WaitFor([&] { return FilesEndingIn(dir.Path(), ".last.tsv").size() == 1; }));
    }
    // 1200000 >= 1048576 bytes: the oldest had to go, and that was enough.
    EXPECT_FALSE(fs::exists(dir.File("old1.tsv")));
    EXPECT_TRUE(fs::exists(dir.File("old2.tsv")));
    EXPECT_TRUE(fs::exists(dir.File("old3.tsv")));
    EXPECT_TRUE(fs::exists(dir.File("other.txt")));
    // The three are old2.tsv, old3.tsv and the new log renamed on stop; other.txt is never counted
    // or removed.
    EXPECT_EQ(FilesEndingIn(dir.Path(), ".tsv").size(), 3u);
}

TEST(CLog, ThousandthReservationSucceedsAndTheNextIsRefused)
{
    // The log is never started, so no writer thread empties the buffer between reservations.
    CLog log;  // no writer thread: nothing drains in between
    uint64_t site = 0;
    std::vector<LogEntry*> slots;
    for (int i = 0; i < CLog::kSlotsPerBuffer; ++i) slots.push_back(log.ReserveEntry(&site));
    EXPECT_EQ(std::count(slots.begin(), slots.end(), nullptr), 0);
    std::sort(slots.begin(), slots.end());
    // Sorting and then unique finds any slot handed out twice.
    EXPECT_EQ(std::unique(slots.begin(), slots.end()), slots.end());
    EXPECT_EQ(log.ReserveEntry(&site), nullptr);
}

TEST(CLog, HalfFullBufferWakesTheWriterBeforeItsPeriod)
{
    // The writer's period is half a second: a round tells only when the reservations were made
    // well within it, which a loaded machine may take a few rounds to manage.
    for (int round = 0; round < 10; ++round) {
        TempDir dir;
        CLog log;
        log.SetFolder(dir.Path());
        const auto start = std::chrono::steady_clock::now();
        log.Start();
        Producer site{log, log.GetStartTime()};
        for (int i = 0; i < 501; ++i) ASSERT_TRUE(site.Log("info", std::to_string(i)));
        // A round that took longer than 250 ms could have been drained by the periodic wake, so it
        // proves nothing and is retried.
        if (std::chrono::steady_clock::now() - start > 250ms) continue;
        auto written = [&] {
            const auto files = FilesEndingIn(dir.Path(), ".last.tsv");
            if (files.empty()) return false;
            const std::string text = ReadFileBytes(dir.File(files[0]));
            // 502 lines means the header plus all 501 messages.
            return std::count(text.begin(), text.end(), '\n') == 502;
        };
        ASSERT_TRUE(WaitFor(written));
        // A writer woken by its period rewrites the switch file before it drains; one woken by
        // the 501st reservation drains at once, so the lines are there before the switch file.
        EXPECT_FALSE(fs::exists(dir.File("disabled.lgs")))
            << "drained on the period, not on the wake";
        return;
    }
    GTEST_SKIP() << "no round made its reservations within a quarter of a second";
}

struct SwitchCase {
    const char* name;
    std::string switchFile;
    // False means the source is turned off.
    bool netKindState;  // GetSourceState for a source of kind "net"
};

TEST(CLog, SwitchFileStates)
{
    // Only the first two files keep "net" disabled. A "net\r" line names a different kind, and in
    // every case "other" stays on.
    const SwitchCase cases[] = {
        {"marked kind", "#c\n----------\n$net\n----------\n----------\n----------\n", false},
        {"disabled kind", "----------\nnet\n----------\n----------\n----------\n", false},
        {"stray line before the first separator", "net\n----------\nnet\n----------\n", true},
        {"line after the fourth section", "----------\nnet\n-\n-\n-\n-\nx\n", true},
        {"carriage return belongs to the name", "----------\nnet\r\n----------\n", true},
    };
    for (const SwitchCase& c : cases) {
        TempDir dir;
        WriteFileBytes(dir.File("disabled.lgs"), c.switchFile);
        // The log is not started, so no writer rewrites the file before it is read.
        CLog log;
        log.SetFolder(dir.Path());
        EXPECT_EQ(log.GetSourceState("comp", "net", "Fn", "a.cpp"), c.netKindState) << c.name;
        EXPECT_TRUE(log.GetSourceState("comp", "other", "Fn", "a.cpp")) << c.name;
    }
}

TEST(CLog, DisabledSourceIsDroppedUntilTheSwitchFileChanges)
{
    TempDir dir;
    const std::string switchFile = dir.File("disabled.lgs");
    WriteFileBytes(switchFile, "----------\nnet\n----------\n----------\n----------\n");
    CLog log;
    log.SetFolder(dir.Path());
    log.Start();
    Producer site{log, log.GetStartTime()};
    // The first reservation still succeeds; the writer drops the entry and then sets the site
    // word.
    ASSERT_TRUE(site.Log("net", "dropped"));
    ASSERT_TRUE(WaitFor([&] { return LoadSiteWord(&site.generation) != 0; }));
    // With the word set, the next reservation is turned away, and no log file has been opened for
    // the dropped entry.
    EXPECT_FALSE(site.Log("net", "turned away"));
    EXPECT_TRUE(FilesEndingIn(dir.Path(), ".tsv").empty());

    // The writer keeps rewriting the file; edit it the way a user would, under its view.
    WriteFileBytes(switchFile, kFreshSwitchFile);
    // Reservations for the site succeed again once the writer has read the edited file, so the
    // wait retries until one is accepted.
    ASSERT_TRUE(WaitFor([&] { return site.Log("net", "back"); }));
    // The file is made (with its header) before the line is written into it.
    std::string text;
    ASSERT_TRUE(WaitFor([&] {
        const auto files = FilesEndingIn(dir.Path(), ".last.tsv");
        text = files.empty() ? "" : ReadFileBytes(dir.File(files[0]));
        return text.find("\tback\n") != std::string::npos;
    })) << text;
    // The dropped entry never reaches any file, even after the source is turned back on.
    EXPECT_EQ(text.find("dropped"), std::string::npos);
}

TEST(CLog, ManyProducersLoseAndDuplicateNothing)
{
    TempDir dir;
    constexpr int kThreads = 8;
    // 8 threads × 3000 gives 24000 distinct messages, each of which must appear exactly once
    // across all files.
    constexpr int kPerThread = 3000;
    {
        CLog log;
        log.SetFolder(dir.Path());
        log.Start();
        std::vector<std::thread> producers;
        for (int t = 0; t < kThreads; ++t)
            producers.emplace_back([&log, t] {
                Producer site{log, log.GetStartTime()};
                for (int i = 0; i < kPerThread; ++i) {
                    const std::string message = "m" + std::to_string(t) + "." + std::to_string(i);
                    while (!site.Log("stress", message)) std::this_thread::yield();  // full
                }
            });
        for (auto& p : producers) p.join();
    }
    std::map<std::string, int> seen;
    for (const auto& name : FilesEndingIn(dir.Path(), ".tsv")) {
        std::istringstream in(ReadFileBytes(dir.File(name)));
        std::string line;
        std::getline(in, line);
        EXPECT_EQ(line + "\n", kHeader);
        while (std::getline(in, line)) ++seen[line.substr(line.rfind('\t') + 1)];
    }
    EXPECT_EQ(seen.size(), size_t(kThreads * kPerThread));
    for (const auto& [message, count] : seen) ASSERT_EQ(count, 1) << message;
}

TEST(CLog, ProcessWithoutRegistryGetsTheDummyLogger)
{
    // Repeated calls return the same object.
    CLogInterface& log = CLogInterface::GetInstance();
    EXPECT_EQ(&log, &CLogInterface::GetInstance());
    uint64_t site = 0;
    EXPECT_EQ(log.ReserveEntry(&site), nullptr);
    // The fallback logger refuses every reservation and reports sources as off.
    EXPECT_FALSE(log.GetSourceState("c", "k", "f", "x"));
}

}  // namespace
