#include "console/MetricFile.h"

#include "config/MessageCatalogue.h"
#include "config/OrvException.h"
#include "config/Utf8.h"

#include <cerrno>
#include <cstring>
#include <fstream>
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

    std::vector<std::wstring> metrics;
    for (std::string line; std::getline(in, line);) {
        line = TrimBlanks(line.substr(0, line.find('#')));
        if (line.empty()) continue;
        const size_t gl = line.find(".gl");
        if (gl != std::string::npos) line.replace(gl, 3, ".dx");
        metrics.push_back(Utf8::ToWide(line));
    }
    if (metrics.empty()) throw CATALOGUE_FAILURE(clientcmd.no_metrics_to_subscribe);
    return metrics;
}
