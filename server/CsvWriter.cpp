#include "server/CsvWriter.h"

#include "Utils/FileUtils.h"
#include "Utils/StringUtils.h"
#include "Utils/TimeUtils.h"
#include "config/TerminalText.h"
#include "config/Utf8.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// The "%S" conversion into the locale's multibyte text, one character at a time: a character
// the locale can't encode becomes "?" instead of failing the whole line.
std::string ToLocaleText(const std::wstring& text)
{
    std::string out;
    std::mbstate_t state{};
    char bytes[MB_LEN_MAX];
    for (wchar_t c : text) {
        if (c == L'\0') break;
        const size_t n = std::wcrtomb(bytes, c, &state);
        if (n == static_cast<size_t>(-1)) {
            out += '?';
            state = std::mbstate_t{};
        } else {
            out.append(bytes, n);
        }
    }
    return out;
}

// "%f" of the "C" locale, exactly as printf rounds (the binary value scaled by 10^6 in 128-bit
// integers, ties to even), at a fraction of its cost. Values too large for that go to to_chars.
char* FormatFixed6(char* out, char* limit, double value)
{
    if (!std::isfinite(value) || std::fabs(value) >= 9.2e12)
        return std::to_chars(out, limit, value, std::chars_format::fixed, 6).ptr;

    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const bool negative = (bits >> 63) != 0;
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    uint64_t mantissa = bits & ((uint64_t{1} << 52) - 1);
    if (biased != 0) mantissa |= uint64_t{1} << 52;
    const int exponent = (biased != 0 ? biased : 1) - 1075;  // value = mantissa * 2^exponent

    using u128 = unsigned __int128;
    const u128 micro = static_cast<u128>(mantissa) * 1000000;  // below 2^73
    u128 scaled = 0;
    if (exponent >= 0) {
        scaled = micro << exponent;
    } else if (-exponent < 100) {
        const int shift = -exponent;
        scaled = micro >> shift;
        const u128 rest = micro - (scaled << shift);
        const u128 half = static_cast<u128>(1) << (shift - 1);
        if (rest > half || (rest == half && (scaled & 1) != 0)) ++scaled;
    }
    const uint64_t units = static_cast<uint64_t>(scaled);

    if (negative) *out++ = '-';
    out = std::to_chars(out, limit, units / 1000000).ptr;
    *out++ = '.';
    uint64_t fraction = units % 1000000;
    for (int digit = 5; digit >= 0; --digit) {
        out[digit] = static_cast<char>('0' + fraction % 10);
        fraction /= 10;
    }
    return out + 6;
}

}  // namespace

CsvWriter::CsvWriter()
{
    // Fixed here: the separator does not follow later locale changes.
    OS_UTILS::GetListSeparator(separator_, 4);
    line_.reserve(256);
}

CsvWriter::~CsvWriter()
{
    Close();
}

void CsvWriter::Open(const std::string& path, bool append)
{
    Reset();
    if (path.empty()) {
        output_ = stdout;
        namesShown_ = true;
        return;
    }
    errno = 0;
    const int descriptor = OpenDescriptor(path, append);
    FILE* output = descriptor >= 0 ? fdopen(descriptor, append ? "a" : "w") : nullptr;
    if (!output) {
        const int error = errno;
        if (descriptor >= 0) close(descriptor);
        errno = error;
        ThrowOpenFailure(path);
    }
    Attach(output);
}

// As fopen's "w" and "a" open; a pipe without a reader is waited for only until the deadline
// (the open fails with ENXIO meanwhile), so that a run's time limits hold.
int CsvWriter::OpenDescriptor(const std::string& path, bool append) const
{
    const int flags = O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC);
    if (!readerDeadline_) return open(path.c_str(), flags, 0666);
    const uint64_t deadline = readerDeadline_();
    int descriptor;
    while ((descriptor = open(path.c_str(), flags | O_NONBLOCK, 0666)) < 0 && errno == ENXIO) {
        if (OS_UTILS::NowMicroseconds() >= deadline)
            throw std::runtime_error("Could not open '" + path +
                                     "' for writing: no program read the pipe in time");
        OS_UTILS::SleepMicroseconds(10'000);
    }
    // Writes wait for the reader, as they would after a blocking open.
    if (descriptor >= 0) fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    return descriptor;
}

void CsvWriter::OpenNew(std::string& path)
{
    Reset();
    errno = 0;
    FILE* output = OS_UTILS::CreateNewFile(path);
    if (!output) ThrowOpenFailure(path);
    Attach(output);
}

void CsvWriter::Attach(FILE* output)
{
    output_ = output;
    descriptor_ = fileno(output_);
    struct stat file {};
    if (fstat(descriptor_, &file) == 0 && S_ISREG(file.st_mode)) wholeSize_ = file.st_size;
}

void CsvWriter::Reset()
{
    skipNextRow_ = true;
    Close();
    namesShown_ = false;
    error_ = 0;
    decimalPoint_ = std::localeconv()->decimal_point;
    pointIsDot_ = decimalPoint_ == ".";
}

void CsvWriter::ThrowOpenFailure(const std::string& path)
{
    throw std::runtime_error("Could not open '" + path + "' for writing: " + std::strerror(errno));
}

bool CsvWriter::Close()
{
    if (!output_) return true;
    const bool written = WritePending();
    FILE* output = std::exchange(output_, nullptr);
    descriptor_ = -1;
    wholeSize_ = -1;
    errno = 0;
    const bool ok = output == stdout ? std::fflush(output) == 0 : std::fclose(output) == 0;
    return (ok || Fail()) && written;
}

bool CsvWriter::WriteHeader(const std::vector<MetricInfo>& columns)
{
    line_ += "Timestamp (ns)";
    line_ += separator_;
    for (const MetricInfo& column : columns) {
        std::string cell = ToLocaleText(ShownName(column.name));
        if (!column.units.empty()) cell += " (" + ToLocaleText(ShownName(column.units)) + ")";
        AppendCell(cell);
    }
    line_ += '\n';
    return Keep();
}

bool CsvWriter::WriteRegion(const std::string& name, bool begin)
{
    const std::string shown = namesShown_ ? EscapeLinesToUtf8(Utf8::ToWide(name)) : name;
    AppendCell(begin ? "Region " + shown + " - begin" : std::string("Region end"));
    line_ += '\n';
    return Keep();
}

bool CsvWriter::WriteRow(const CsvCell* cells, uint32_t count, double time)
{
    if (skipNextRow_) {
        skipNextRow_ = false;
        return true;
    }
    if (!output_) return true;
    AppendNumber(time);
    for (uint32_t i = 0; i < count; ++i) {
        if (cells[i].metric.receiving)
            AppendNumber(cells[i].sample.value);
        else
            line_.push_back(separator_[0]);
    }
    line_ += '\n';
    return WritePending();
}

// Standard output is often read on a terminal: there a server's names are shown as the console
// client prints them, never obeyed. A file keeps them as they are, for what matches its columns.
std::wstring CsvWriter::ShownName(const std::wstring& name) const
{
    return namesShown_ ? EscapeControlCharactersOfLines(name) : name;
}

// "%f" in the current locale: six decimals, no exponent, no grouping.
void CsvWriter::AppendNumber(double value)
{
    char text[400];  // the longest "%f" text, of -DBL_MAX, has 317 characters
    char* end = FormatFixed6(text, text + sizeof text, value);
    if (pointIsDot_) {
        *end++ = separator_[0];
        line_.append(text, static_cast<size_t>(end - text));
        return;
    }
    const char* point = std::find(text, end, '.');
    line_.append(text, static_cast<size_t>(point - text));
    if (point != end) {
        line_.append(decimalPoint_.data(), decimalPoint_.size());
        line_.append(point + 1, static_cast<size_t>(end - point - 1));
    }
    line_.push_back(separator_[0]);
}

// Quoted the RFC 4180 way only when needed, so that a name from the server can't shift columns
// or start a row; ordinary cells stay as they are.
void CsvWriter::AppendCell(const std::string& text)
{
    const char special[] = {separator_[0], '"', '\r', '\n', '\0'};
    if (text.find_first_of(special) == std::string::npos) {
        line_ += text;
    } else {
        line_ += '"';
        for (char c : text) {
            if (c == '"') line_ += '"';
            line_ += c;
        }
        line_ += '"';
    }
    line_ += separator_;
}

// Lines before a row wait for it, as in a stdio buffer, and go out with it.
bool CsvWriter::Keep()
{
    if (!output_) line_.clear();
    return true;
}

// A file gets the bytes in one system call, without a stdio buffer between: the export flushes
// every row anyway. Standard output is shared with the rest of the program, so it keeps its
// stdio buffer and is flushed instead.
bool CsvWriter::WritePending()
{
    if (line_.empty()) return true;
    errno = 0;
    const bool ok = descriptor_ >= 0
                        ? OS_UTILS::WriteAll(descriptor_, line_.data(), line_.size())
                        : std::fwrite(line_.data(), 1, line_.size(), output_) == line_.size() &&
                              std::fflush(output_) == 0;
    const off_t written = static_cast<off_t>(line_.size());
    line_.clear();
    if (ok) {
        if (wholeSize_ >= 0) wholeSize_ += written;
        return true;
    }
    Fail();
    // What part of the row got in before the disk filled is cut off again.
    if (wholeSize_ >= 0) (void)!ftruncate(descriptor_, wholeSize_);
    return false;
}

bool CsvWriter::Fail()
{
    error_ = errno != 0 ? errno : EIO;
    return false;
}
