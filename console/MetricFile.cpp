/*
 * Reads a metric file of bounded size into memory, splits it into lines, strips comments and
 * blanks, and rewrites ".gl" to ".dx". It returns the identifiers as wide strings, or throws when
 * the file can't be read, is too large or leaves nothing usable.
 */
#include "console/MetricFile.h"

#include "config/MessageCatalogue.h"
#include "config/OrvException.h"
#include "config/Utf8.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

std::string TrimBlanks(const std::string& s)
{
    const size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

}  // namespace

std::vector<std::wstring> ReadMetricFile(const char* path)
{
    std::ifstream in(path);
    if (!in.is_open())
        throw std::runtime_error(std::string("Could not open '") + path +
                                 "': " + std::strerror(errno));
    if (in.bad())
        throw std::runtime_error(std::string("Error while reading the file '") + path +
                                 "': " + std::strerror(errno));

    // A path to something endless (a device, a pipe that never closes) must not be read into
    // memory for ever.
    std::string text(kMaxMetricFileBytes + 1, '\0');
    // One byte past the bound is requested, so a file of exactly kMaxMetricFileBytes passes and
    // any longer one is detected.
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (in.bad())
        throw std::runtime_error(std::string("Error while reading the file '") + path +
                                 "': " + std::strerror(errno));
    // gcount is the number of bytes actually read; reaching end of file sets only eof and fail,
    // not bad, so a short file is no error.
    text.resize(static_cast<size_t>(in.gcount()));
    if (text.size() > kMaxMetricFileBytes)
        throw std::runtime_error(std::string("The file '") + path + "' is larger than " +
                                 std::to_string(kMaxMetricFileBytes >> 20) +
                                 " MiB: it is not a list of metrics.");

    std::vector<std::wstring> metrics;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // e.g. "  gpu.gl.busy  # x" becomes "gpu.gl.busy" and then "gpu.dx.busy"; only spaces are
        // trimmed.
        line = TrimBlanks(line.substr(0, line.find('#')));
        if (line.empty()) continue;
        const size_t gl = line.find(".gl");
        if (gl != std::string::npos) line.replace(gl, 3, ".dx");
        metrics.push_back(Utf8::ToWide(line));
    }
    // A file holding only comments and blank lines ends here with the catalogue failure.
    if (metrics.empty()) throw CATALOGUE_FAILURE(clientcmd.no_metrics_to_subscribe);
    return metrics;
}
