#include "server/CsvWriter.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <clocale>
#include <cstring>
#include <cwchar>
#include <stdexcept>
#include <utility>

#include "Utils/StringUtils.h"

namespace {

// The "%S" conversion into the locale's multibyte text, one character at a time: a character
// the locale can't encode becomes "?" instead of failing the whole line.
std::string ToLocaleText(const std::wstring& text)
{
    std::string out;
    std::mbstate_t state{};
    char bytes[MB_LEN_MAX];
    for (wchar_t c : text) {
        if (c == L'\0')
            break;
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
    skipNextRow_ = true;
    Close();
    error_ = 0;
    decimalPoint_ = std::localeconv()->decimal_point;

    if (path.empty()) {
        output_ = stdout;
        return;
    }
    errno = 0;
    output_ = std::fopen(path.c_str(), append ? "a" : "w");
    if (!output_)
        throw std::runtime_error("Could not open '" + path + "' for writing: " + std::strerror(errno));
}

bool CsvWriter::Close()
{
    if (!output_)
        return true;
    FILE* output = std::exchange(output_, nullptr);
    errno = 0;
    const bool ok = output == stdout ? std::fflush(output) == 0 : std::fclose(output) == 0;
    return ok || Fail();
}

bool CsvWriter::WriteHeader(const std::vector<MetricInfo>& columns)
{
    line_.assign("Timestamp (ns)");
    line_ += separator_;
    for (const MetricInfo& column : columns) {
        std::string cell = ToLocaleText(column.name);
        if (!column.units.empty())
            cell += " (" + ToLocaleText(column.units) + ")";
        AppendCell(cell);
    }
    line_ += '\n';
    return Emit();
}

bool CsvWriter::WriteRegion(const std::string& name, bool begin)
{
    line_.clear();
    AppendCell(begin ? "Region " + name + " - begin" : std::string("Region end"));
    line_ += '\n';
    return Emit();
}

bool CsvWriter::WriteRow(const CsvCell* cells, uint32_t count, double time)
{
    if (skipNextRow_) {
        skipNextRow_ = false;
        return true;
    }
    if (!output_)
        return true;
    line_.clear();
    AppendNumber(time);
    for (uint32_t i = 0; i < count; ++i) {
        if (cells[i].metric.receiving)
            AppendNumber(cells[i].sample.value);
        else
            line_.push_back(separator_[0]);
    }
    line_ += '\n';
    if (!Emit())
        return false;
    errno = 0;
    return std::fflush(output_) == 0 || Fail();
}

// "%f" in the current locale: six decimals, no exponent, no grouping; to_chars gives the same
// digits as printf without its cost on the row path.
void CsvWriter::AppendNumber(double value)
{
    char text[400];  // the longest "%f" text, of -DBL_MAX, has 317 characters
    const char* end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6).ptr;
    const char* point = std::find(static_cast<const char*>(text), end, '.');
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
            if (c == '"')
                line_ += '"';
            line_ += c;
        }
        line_ += '"';
    }
    line_ += separator_;
}

bool CsvWriter::Emit()
{
    if (!output_)
        return true;
    errno = 0;
    return std::fwrite(line_.data(), 1, line_.size(), output_) == line_.size() || Fail();
}

bool CsvWriter::Fail()
{
    error_ = errno != 0 ? errno : EIO;
    return false;
}
