/*
 * Tests CsvWriter and SampleAccumulator by writing real files in a TempDir and comparing their
 * bytes. CsvWriter writes a header of metric names with units, region lines, and rows holding a
 * timestamp followed by one cell per column, with every field followed by the separator; the first
 * row after Open is dropped. The locale active when a test runs, set by ScopedLocale, decides the
 * separator and the decimal mark. Further tests cover quoting, standard output, flushing each row,
 * disk-full and size-limit errors, and named pipes with and without a reader, while
 * SampleAccumulator gathers samples between rows and hands per-column means to the writer.
 */
#include "server/CsvWriter.h"

#include "Utils/TimeUtils.h"
#include "server/SampleAccumulator.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/ScopedLocale.h"
#include "tests/support/StdoutCapture.h"
#include "tests/support/TempDir.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits>
#include <poll.h>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The uri is "metric." plus the name; receiving defaults to true, and a column with false writes
// an empty cell, as the SampleAccumulator test shows.
MetricInfo Column(const wchar_t* name, const wchar_t* units, bool receiving = true)
{
    MetricInfo metric;
    metric.uri = std::wstring(L"metric.") + name;
    metric.name = name;
    metric.units = units;
    metric.receiving = receiving;
    return metric;
}

// Pairs columns and values by position; a missing or NaN value gives hasValue false and a value of
// 0, so kNone marks a column without a sample.
std::vector<CsvCell> Cells(const std::vector<MetricInfo>& columns,
                           const std::vector<double>& values)
{
    std::vector<CsvCell> cells(columns.size());
    for (size_t i = 0; i < columns.size(); ++i) {
        cells[i].metric = columns[i];
        cells[i].hasValue = i < values.size() && !std::isnan(values[i]);
        cells[i].sample.value = cells[i].hasValue ? values[i] : 0;
    }
    return cells;
}

const double kNone = std::numeric_limits<double>::quiet_NaN();

}  // namespace

TEST(CsvWriter, WholeExportInTheCLocale)
{
    // In the C locale the separator is a comma, and non-ASCII characters in names come out as '?',
    // as the header's "Temp? (?C)" shows.
    ScopedLocale locale("C");
    TempDir dir;
    const std::vector<MetricInfo> columns = {Column(L"GPU load", L"%"), Column(L"Frames", L""),
                                             Column(L"Temp\u00b0", L"\u00b0C")};
    CsvWriter writer;
    SampleAccumulator accumulator;
    writer.Open(dir.File("out.csv"), false);
    accumulator.Resize(columns.size());
    ASSERT_TRUE(writer.WriteHeader(columns));

    accumulator.Add(Cells(columns, {1, 2, 3}));
    // The first row after an open is skipped; a column without new values repeats its last mean.
    ASSERT_TRUE(accumulator.WriteRow(writer, 0.5));
    // Row at 1.25: GPU load is (10 + 20) / 2 = 15, Temp is (4 + 5) / 2 = 4.5, and Frames, with no
    // new value, keeps the 2 from the mean of the dropped row.
    accumulator.Add(Cells(columns, {10, kNone, 4}));
    accumulator.Add(Cells(columns, {20, kNone, 5}));
    ASSERT_TRUE(accumulator.WriteRow(writer, 1.25));
    // Region lines land between value rows in the order they are written; begin carries the name
    // and end does not.
    ASSERT_TRUE(writer.WriteRegion("load", true));
    ASSERT_TRUE(accumulator.WriteRow(writer, 2));  // nothing new: the same means again
    ASSERT_TRUE(writer.WriteRegion("load", false));
    writer.Close();

    EXPECT_EQ(ReadFileBytes(dir.File("out.csv")), "Timestamp (ns),GPU load (%),Frames,Temp? (?C),\n"
                                                  "1.250000,15.000000,2.000000,4.500000,\n"
                                                  "Region load - begin,\n"
                                                  "2.000000,15.000000,2.000000,4.500000,\n"
                                                  "Region end,\n");
}

TEST(CsvWriter, DecimalCommaLocaleUsesSemicolons)
{
    ScopedLocale locale("de_DE.UTF-8");
    // A missing locale fails the test rather than letting it run silently in another locale.
    ASSERT_TRUE(locale.Ok()) << "the de_DE.UTF-8 locale is missing (scripts/setup.sh makes it)";
    TempDir dir;
    const std::vector<MetricInfo> columns = {Column(L"Temp\u00b0", L"\u00b0C"),
                                             Column(L"a;b", L"")};
    CsvWriter writer;
    writer.Open(dir.File("de.csv"), false);
    ASSERT_TRUE(writer.WriteHeader(columns));
    std::vector<CsvCell> cells = Cells(columns, {1.5, -2});
    ASSERT_TRUE(writer.WriteRow(cells.data(), 2, 0));
    // With a decimal comma the separator becomes ';', so "a;b" is quoted and 1234567.25 becomes
    // "1234567,250000"; in this UTF-8 locale the degree signs keep their UTF-8 bytes instead of
    // becoming '?'.
    ASSERT_TRUE(writer.WriteRow(cells.data(), 2, 1234567.25));
    writer.Close();

    EXPECT_EQ(ReadFileBytes(dir.File("de.csv")), "Timestamp (ns);Temp\xc2\xb0 (\xc2\xb0"
                                                 "C);\"a;b\";\n"
                                                 "1234567,250000;1,500000;-2,000000;\n");
}

TEST(CsvWriter, CellsWithSeparatorQuoteOrLineBreakAreQuoted)
{
    ScopedLocale locale("C");
    TempDir dir;
    // Fields containing the separator, a double quote, \n or \r are quoted with inner quotes
    // doubled; units join the name inside the same quotes, and the semicolon needs none because
    // the C separator is a comma.
    const std::vector<MetricInfo> columns = {Column(L"a,b", L""), Column(L"say \"hi\"", L"x,y"),
                                             Column(L"two\nlines", L""), Column(L"cr\r", L""),
                                             Column(L"plain;semicolon", L"")};
    CsvWriter writer;
    writer.Open(dir.File("q.csv"), false);
    ASSERT_TRUE(writer.WriteHeader(columns));
    // A region name is quoted by the same rule, with "Region " and " - begin" inside the quotes.
    ASSERT_TRUE(writer.WriteRegion("x,\"y\"\nz", true));
    writer.Close();

    EXPECT_EQ(
        ReadFileBytes(dir.File("q.csv")),
        "Timestamp (ns),\"a,b\",\"say \"\"hi\"\" (x,y)\",\"two\nlines\",\"cr\r\",plain;semicolon,\n"
        "\"Region x,\"\"y\"\"\nz - begin\",\n");
}

TEST(CsvWriter, NumbersMatchPrintfFixedNotation)
{
    for (const char* name : {"C", "de_DE.UTF-8"}) {
        ScopedLocale locale(name);
        ASSERT_TRUE(locale.Ok()) << name;
        // Each row's timestamp and single cell both equal the value, so the expected line is
        // printf's %f twice with the writer's own separator, covering negative zero, ties, huge
        // values, denormals and infinities.
        const double values[] = {0.0,
                                 -0.0,
                                 1.5,
                                 -2.25,
                                 0.0000005,
                                 0.0000015,
                                 2.5e-7,
                                 123456789.123456789,
                                 1e20,
                                 -1e300,
                                 0.1 + 0.2,
                                 std::numeric_limits<double>::max(),
                                 std::numeric_limits<double>::denorm_min(),
                                 std::numeric_limits<double>::infinity(),
                                 -std::numeric_limits<double>::infinity()};
        TempDir dir;
        CsvWriter writer;
        writer.Open(dir.File("n.csv"), false);
        const std::vector<MetricInfo> columns = {Column(L"v", L"")};
        std::string expected;
        // With no cells the dropped first row writes nothing and still reports success.
        ASSERT_TRUE(writer.WriteRow(nullptr, 0, 0));  // skipped
        for (double value : values) {
            std::vector<CsvCell> cells = Cells(columns, {value});
            ASSERT_TRUE(writer.WriteRow(cells.data(), 1, value));
            char text[1024];
            std::snprintf(text, sizeof text, "%f%s%f%s\n", value, writer.GetSeparator(), value,
                          writer.GetSeparator());
            expected += text;
        }
        writer.Close();
        EXPECT_EQ(ReadFileBytes(dir.File("n.csv")), expected) << "locale " << name;
    }
}

TEST(CsvWriter, NoColumnsGiveTimeAndSeparator)
{
    ScopedLocale locale("C");
    TempDir dir;
    CsvWriter writer;
    writer.Open(dir.File("e.csv"), false);
    // With no columns the header holds only the timestamp title and each row only the time; the
    // row at 1 is the dropped one.
    ASSERT_TRUE(writer.WriteHeader({}));
    ASSERT_TRUE(writer.WriteRow(nullptr, 0, 1));
    ASSERT_TRUE(writer.WriteRow(nullptr, 0, 2));
    writer.Close();
    EXPECT_EQ(ReadFileBytes(dir.File("e.csv")), "Timestamp (ns),\n2.000000,\n");
}

// A reader of the file (or a crash) sees every value row as soon as it was written, with the
// header and region lines written before it.
TEST(CsvWriter, EachRowIsInTheFileOnceWritten)
{
    ScopedLocale locale("C");
    TempDir dir;
    const std::string path = dir.File("live.csv");
    const std::vector<MetricInfo> columns = {Column(L"x", L"")};
    std::vector<CsvCell> cells = Cells(columns, {1});
    CsvWriter writer;
    writer.Open(path, false);
    ASSERT_TRUE(writer.WriteHeader(columns));
    ASSERT_TRUE(writer.WriteRow(cells.data(), 1, 0));  // skipped
    ASSERT_TRUE(writer.WriteRegion("r", true));
    ASSERT_TRUE(writer.WriteRow(cells.data(), 1, 1));
    const std::string firstRow = "Timestamp (ns),x,\nRegion r - begin,\n1.000000,1.000000,\n";
    // The writer is still open here, so the row must already be in the file and not held in a
    // buffer.
    EXPECT_EQ(ReadFileBytes(path), firstRow);
    ASSERT_TRUE(writer.WriteRow(cells.data(), 1, 2));
    EXPECT_EQ(ReadFileBytes(path), firstRow + "2.000000,1.000000,\n");
    ASSERT_TRUE(writer.WriteRegion("r", false));
    EXPECT_TRUE(writer.Close());
    EXPECT_EQ(ReadFileBytes(path), firstRow + "2.000000,1.000000,\nRegion end,\n");
}

TEST(CsvWriter, AppendKeepsAndTruncateDropsEarlierContent)
{
    ScopedLocale locale("C");
    TempDir dir;
    struct Case {
        bool append;
        const char* expected;
    };
    // Appending writes after the "old" line, while truncating replaces it.
    const Case cases[] = {{true, "old\nTimestamp (ns),\n"}, {false, "Timestamp (ns),\n"}};
    for (const Case& c : cases) {
        WriteFileBytes(dir.File("a.csv"), "old\n");
        CsvWriter writer;
        writer.Open(dir.File("a.csv"), c.append);
        ASSERT_TRUE(writer.WriteHeader({}));
        writer.Close();
        EXPECT_EQ(ReadFileBytes(dir.File("a.csv")), c.expected) << "append " << c.append;
    }
}

TEST(CsvWriter, OpenFailureNamesPathAndSystemError)
{
    TempDir dir;
    // The folder "missing" does not exist, so opening fails with ENOENT, whose system text ends
    // the message.
    const std::string path = dir.File("missing/out.csv");
    CsvWriter writer;
    try {
        writer.Open(path, false);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Could not open '" + path + "' for writing: No such file or directory");
    }
    // A failed Open leaves the writer closed.
    EXPECT_FALSE(writer.IsOpen());
}

TEST(CsvWriter, EmptyPathWritesToStandardOutputAndLeavesItOpen)
{
    ScopedLocale locale("C");
    StdoutCapture capture;
    {
        CsvWriter writer;
        // An empty path means standard output; Close then succeeds without closing it, which the
        // later fputs proves.
        writer.Open("", false);
        ASSERT_TRUE(writer.WriteHeader({Column(L"x", L"")}));
        std::vector<CsvCell> cells = Cells({Column(L"x", L"")}, {1});
        ASSERT_TRUE(writer.WriteRow(cells.data(), 1, 0));
        ASSERT_TRUE(writer.WriteRow(cells.data(), 1, 3));
        EXPECT_TRUE(writer.Close());
    }
    EXPECT_NE(std::fputs("still open\n", stdout), EOF);
    EXPECT_EQ(capture.Text(), "Timestamp (ns),x,\n3.000000,1.000000,\nstill open\n");
}

// Standard output is often read on a terminal: a server's names there are shown as the console
// client prints them, never obeyed. A file keeps them exactly, for what matches its columns.
TEST(CsvWriter, NamesOnStandardOutputAreEscapedAndInAFileKeptAsTheyAre)
{
    ScopedLocale locale("C.UTF-8");
    ASSERT_TRUE(locale.Ok());
    const std::vector<MetricInfo> columns = {
        Column(L"evil\x1b]0;owned\x07\x1b[31m \x9b"
               L"2J \u202egpj.exe \u061c",
               L"%\u200f"),
        Column(L"tab\tand\nline \u00e9\u6e38\U0001F600\u05e9", L"")};
    const std::string region = "r\x1b[2J\xe2\x81\xa6";
    const auto writeAll = [&](CsvWriter& writer) {
        ASSERT_TRUE(writer.WriteHeader(columns));
        ASSERT_TRUE(writer.WriteRegion(region, true));
        std::vector<CsvCell> cells = Cells(columns, {1.5, -2});
        ASSERT_TRUE(writer.WriteRow(cells.data(), 2, 0));
        ASSERT_TRUE(writer.WriteRow(cells.data(), 2, 7));
        EXPECT_TRUE(writer.Close());
    };
    const std::string rest = "\xC3\xA9\xE6\xB8\xB8\xF0\x9F\x98\x80\xD7\xA9\",\n";
    const std::string row = "7.000000,1.500000,-2.000000,\n";

    std::string shown;
    {
        StdoutCapture capture;  // released before a failure is reported on standard output
        CsvWriter writer;
        writer.Open("", false);
        writeAll(writer);
        // The text is taken while the capture is still active.
        shown = capture.Text();
    }
    EXPECT_EQ(shown,
              "Timestamp (ns),evil\\x1b]0;owned\\x07\\x1b[31m \\x9b2J \\u202egpj.exe \\u061c "
              "(%\\u200f),\"tab\tand\nline " +
                  rest + "Region r\\x1b[2J\\u2066 - begin,\n" + row);

    TempDir dir;
    CsvWriter kept;
    // In a file the same names and region are kept without escaping, the wide names written as
    // UTF-8.
    kept.Open(dir.File("names.csv"), false);
    writeAll(kept);
    EXPECT_EQ(ReadFileBytes(dir.File("names.csv")),
              "Timestamp (ns),evil\x1b]0;owned\x07\x1b[31m \xC2\x9b"
              "2J \xE2\x80\xAEgpj.exe \xD8\x9C (%\xE2\x80\x8F),\"tab\tand\nline " +
                  rest + "Region " + region + " - begin,\n" + row);
}

TEST(CsvWriter, FullDiskIsReportedWithItsErrorNumber)
{
    ScopedLocale locale("C");
    CsvWriter writer;
    // Writes to /dev/full fail with ENOSPC; the dropped row writes nothing, so the error shows at
    // the next row rather than only at Close.
    writer.Open("/dev/full", false);
    std::vector<CsvCell> cells = Cells({Column(L"x", L"")}, {1});
    ASSERT_TRUE(writer.WriteRow(cells.data(), 1, 0));  // skipped
    EXPECT_FALSE(writer.WriteRow(cells.data(), 1, 1));
    EXPECT_EQ(writer.GetError(), ENOSPC);
}

TEST(CsvWriter, AFullDiskLeavesTheFileEndingAtItsLastWholeRow)
{
    ScopedLocale locale("C");
    struct Case {
        const char* name;
        bool append;
        std::string before;
    };
    // A new file and one with earlier content must both end after the last row that fit.
    const Case cases[] = {{"new file", false, ""}, {"appended", true, "earlier export\n"}};
    const std::vector<MetricInfo> columns = {Column(L"x", L""), Column(L"y", L"")};
    const std::string header = "Timestamp (ns),x,y,\n";
    const std::string row = "1.000000,1.000000,2.000000,\n";
    for (const Case& c : cases) {
        TempDir dir;
        const std::string path = dir.Write("out.csv", c.before);
        std::vector<CsvCell> cells = Cells(columns, {1, 2});
        CsvWriter writer;
        writer.Open(path, c.append);
        ASSERT_TRUE(writer.WriteHeader(columns)) << c.name;
        ASSERT_TRUE(writer.WriteRow(cells.data(), 2, 0)) << c.name;  // skipped
        int rows = 0;
        {
            // Room for the header and two and a half rows.
            test::FileSizeLimit limit(c.before.size() + header.size() + 2 * row.size() +
                                      row.size() / 2);
            ASSERT_TRUE(limit.Ok()) << c.name;
            while (rows < 10 && writer.WriteRow(cells.data(), 2, 1)) ++rows;
        }
        // The header and two rows fit, the third write is refused with EFBIG, and none of its
        // partial bytes are left behind, so the file ends on a whole row.
        EXPECT_EQ(rows, 2) << c.name;
        EXPECT_EQ(writer.GetError(), EFBIG) << c.name;
        writer.Close();
        EXPECT_EQ(ReadFileBytes(path), c.before + header + row + row) << c.name;
    }
}

// The pipe lies in the test's own folder: tests may run as root, so they never touch a real one.
TEST(CsvWriter, APipeWithoutAReaderIsWaitedForOnlyUntilTheDeadline)
{
    TempDir dir;
    const std::string path = dir.File("pipe");
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    CsvWriter writer;
    const uint64_t wait = 300'000;
    // The function returns an absolute time in microseconds, here 300 ms from each call; Open
    // waits for a reader until then and then throws.
    writer.SetReaderDeadline([=] { return OS_UTILS::NowMicroseconds() + wait; });
    const uint64_t start = OS_UTILS::NowMicroseconds();
    try {
        writer.Open(path, false);
        ADD_FAILURE() << "opened without a reader";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Could not open '" + path + "' for writing: no program read the pipe in time");
    }
    const uint64_t waited = OS_UTILS::NowMicroseconds() - start;
    // Open must not give up before the deadline has passed.
    EXPECT_GE(waited, wait);
    EXPECT_LT(waited, 30'000'000u);  // a few hundredths over the deadline unloaded
    EXPECT_FALSE(writer.IsOpen());
}

// Piping the export to another program: the reader may come after the open began, and writes
// then wait for it rather than fail while the pipe is full.
TEST(CsvWriter, APipeWithAReaderGetsEveryRow)
{
    ScopedLocale locale("C");
    TempDir dir;
    const std::string path = dir.File("pipe");
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    std::string received;
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // after the open began
        // Nonblocking, so the reader's own open does not wait for the writer; polling with a 100
        // ms timeout lets it check stop and its own 120 s limit.
        const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
        if (fd < 0) return;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        pollfd p{fd, POLLIN, 0};
        char buffer[4096];
        while (!stop && std::chrono::steady_clock::now() < deadline && poll(&p, 1, 100) >= 0) {
            // POLLHUP also leads to a read, which returns 0 once the writer has closed.
            if (!(p.revents & (POLLIN | POLLHUP))) continue;
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n == 0) break;  // the writer closed
            if (n > 0) received.append(buffer, static_cast<size_t>(n));
            std::this_thread::sleep_for(std::chrono::microseconds(100));  // slower than the writer
        }
        close(fd);
    });
    // A failed assertion leaves the test early, and a joinable thread's destruction would end
    // the binary: the reader is stopped and joined on every way out (a writer that never opened
    // gives it no end of file).
    struct StopReader {
        std::thread& thread;
        std::atomic<bool>& stop;
        // After the normal join further down the thread is no longer joinable, so this destructor
        // does nothing.
        ~StopReader()
        {
            if (!thread.joinable()) return;
            stop = true;
            thread.join();
        }
    } stopReader{reader, stop};
    const std::vector<MetricInfo> columns = {Column(L"x", L"")};
    std::vector<CsvCell> cells = Cells(columns, {1});
    {
        CsvWriter writer;
        // Sixty seconds leaves ample room for the reader, which opens after 200 ms.
        writer.SetReaderDeadline([] { return OS_UTILS::NowMicroseconds() + 60'000'000; });
        EXPECT_NO_THROW(writer.Open(path, false));
        EXPECT_TRUE(writer.WriteHeader(columns));
        EXPECT_TRUE(writer.WriteRow(cells.data(), 1, 0));  // skipped
        // Far more than the pipe holds.
        for (int i = 0; i < 20'000; ++i) ASSERT_TRUE(writer.WriteRow(cells.data(), 1, 1)) << i;
        EXPECT_TRUE(writer.Close());
    }
    // The reader ends on end of file after Close; received is read only after this join, so the
    // two threads never touch it at once.
    reader.join();
    const std::string row = "1.000000,1.000000,\n";
    // The header plus 20,000 rows; the dropped row adds nothing.
    EXPECT_EQ(received.size(), std::string("Timestamp (ns),x,\n").size() + 20'000 * row.size());
    EXPECT_EQ(received.substr(received.size() - row.size()), row);
}

TEST(SampleAccumulator, MeansPerColumnSinceThePreviousRow)
{
    ScopedLocale locale("C");
    TempDir dir;
    const std::vector<MetricInfo> columns = {Column(L"a", L""), Column(L"off", L"", false),
                                             Column(L"never", L"")};
    CsvWriter writer;
    SampleAccumulator accumulator;
    writer.Open(dir.File("m.csv"), false);
    accumulator.Resize(columns.size());
    // This 100 belongs to the dropped row and enters no later mean.
    accumulator.Add(Cells(columns, {100, 7, kNone}));
    ASSERT_TRUE(accumulator.WriteRow(writer, 0));  // skipped; 100 reaches no later row
    accumulator.Add(Cells(columns, {1, 7, kNone}));
    accumulator.Add(Cells(columns, {3, 8, kNone}));
    // Row at 1: a is (1 + 3) / 2 = 2; off, not receiving, writes an empty cell; never, with no
    // sample, writes 0.
    ASSERT_TRUE(accumulator.WriteRow(writer, 1));
    accumulator.Add(Cells(columns, {kNone, 9, kNone}));
    // With no new sample, a repeats its last mean of 2.
    ASSERT_TRUE(accumulator.WriteRow(writer, 2));
    accumulator.Add(Cells(columns, {6, 9, kNone}));
    ASSERT_TRUE(accumulator.WriteRow(writer, 3));
    writer.Close();
    // No header was written, so the file holds only rows.
    EXPECT_EQ(ReadFileBytes(dir.File("m.csv")), "1.000000,2.000000,,0.000000,\n"
                                                "2.000000,2.000000,,0.000000,\n"
                                                "3.000000,6.000000,,0.000000,\n");
}

TEST(CsvWriter, NumbersMatchPrintfOverManyMagnitudesAndTies)
{
    ScopedLocale locale("C");
    std::vector<double> values;
    // Xorshift with a fixed seed gives the same values on every run.
    uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (int i = 0; i < 20000; ++i) {
        // The top 53 bits divided by 2^53 give a mantissa in [0, 1).
        const double mantissa = static_cast<double>(next() >> 11) / 9007199254740992.0;
        const int exponent = static_cast<int>(next() % 90) - 60;  // 1e-18 ... 1e29
        values.push_back((i % 2 ? -1 : 1) * mantissa * std::pow(10.0, exponent / 3.0));
    }
    for (int k = -300; k <= 300; ++k)
        values.push_back(k / 128.0);  // odd k: exact binary ties at the sixth decimal
    for (double edge : {9.2e12, 9.19999e12, -9.2e12, 4503599627370495.5, 0.0000005, 0.0000015,
                        0.0000025, 1e-300, 5e-324, -5e-324})
        values.push_back(edge);

    TempDir dir;
    CsvWriter writer;
    writer.Open(dir.File("many.csv"), false);
    ASSERT_TRUE(writer.WriteRow(nullptr, 0, 0));  // skipped
    std::string expected;
    for (double value : values) {
        // Each row is only the timestamp, so each line must equal printf's "%f,".
        ASSERT_TRUE(writer.WriteRow(nullptr, 0, value));
        char text[512];
        std::snprintf(text, sizeof text, "%f,\n", value);
        expected += text;
    }
    writer.Close();
    const std::string written = ReadFileBytes(dir.File("many.csv"));
    // Equal sizes keep every compare range below inside both strings.
    ASSERT_EQ(written.size(), expected.size());
    // A plain bool comparison avoids printing the whole file on failure; the loop below then
    // reports only the first differing line.
    EXPECT_TRUE(written == expected);
    for (size_t begin = 0; begin < expected.size() && written != expected;) {
        const size_t end = expected.find('\n', begin) + 1;
        if (written.compare(begin, end - begin, expected, begin, end - begin) != 0) {
            ADD_FAILURE() << "first difference: " << written.substr(begin, end - begin) << " vs "
                          << expected.substr(begin, end - begin);
            break;
        }
        begin = end;
    }
}
