#pragma once
// The CSV export file: a header line, one value row per export step and region lines. Every cell
// is followed by the separator, numbers are written as "%f" in the current locale.
#include "ServerAPI/ServerTypes.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

// One column's entry of a row.
struct CsvCell {
    MetricInfo metric;      // the row reads only its receiving flag
    MetricSample sample{};  // only the value is used
    bool hasValue = false;
};

class CsvWriter {
public:
    // Fixes the separator from the current locale: ";" when its decimal point holds ",".
    CsvWriter();
    ~CsvWriter();
    CsvWriter(const CsvWriter&) = delete;
    CsvWriter& operator=(const CsvWriter&) = delete;

    // Microseconds on OS_UTILS::NowMicroseconds's clock.
    using Deadline = std::function<uint64_t()>;
    // How long Open waits for a reader when the path is a pipe that has none: until the time
    // the function gives when asked at the open; without one, for ever, as a blocking open does.
    void SetReaderDeadline(Deadline deadline) { readerDeadline_ = std::move(deadline); }

    // An empty path writes to standard output. Throws std::runtime_error when the file can't be
    // opened, or when a pipe found no reader in time. The first row after every open is skipped.
    void Open(const std::string& path, bool append);
    // As Open for a new file that replaces nothing: when the name is taken, the first free
    // "<stem>_<n><extension>" is created instead, and path becomes that name.
    void OpenNew(std::string& path);
    // Closes the output unless it is standard output; false when the last bytes didn't reach it.
    bool Close();
    bool IsOpen() const { return output_ != nullptr; }

    // Each returns false when the output failed; GetError then gives the errno value. A file
    // ends at its last whole row after a failure (a full disk): a row is in it whole or not at
    // all.
    bool WriteHeader(const std::vector<MetricInfo>& columns);
    bool WriteRegion(const std::string& name, bool begin);
    bool WriteRow(const CsvCell* cells, uint32_t count, double time);  // flushes the output
    int GetError() const { return error_; }

    const char* GetSeparator() const { return separator_; }

private:
    void Reset();
    [[noreturn]] static void ThrowOpenFailure(const std::string& path);
    int OpenDescriptor(const std::string& path, bool append) const;
    void Attach(FILE* output);
    std::wstring ShownName(const std::wstring& name) const;
    void AppendNumber(double value);
    void AppendCell(const std::string& text);
    bool Keep();
    bool WritePending();  // writes line_ out and empties it
    bool Fail();

    FILE* output_ = nullptr;
    int descriptor_ = -1;   // of output_ unless that is standard output
    off_t wholeSize_ = -1;  // the file's size after the last whole write; -1 unless a file
    Deadline readerDeadline_;
    bool skipNextRow_ = false;
    bool namesShown_ = false;  // escaped as on a terminal: the output is standard output
    char separator_[2] = {',', '\0'};
    std::string decimalPoint_ = ".";
    bool pointIsDot_ = true;  // the numbers need no rewriting
    std::string line_;        // what is not written yet; reused, so that rows don't allocate
    int error_ = 0;
};
