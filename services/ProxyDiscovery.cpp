/*
 * Finds the web proxy as a host and port. DiscoverProxy asks the environment for https_proxy, then
 * http_proxy (each lower case first), then reads the same two keys from the environment file, and
 * hands the first non-empty value to SplitProxyValue. Environment values and file lines both pass
 * through CleanValue, so a value looks the same whichever source it came from.
 */
#include "services/ProxyDiscovery.h"

#include "Utils/StringUtils.h"

#include <cstdlib>
#include <fstream>

namespace {

// Lines of the environment file and values of the environment are cleaned alike, so that
// https_proxy="http://host:3128/" yields the address alone.
std::string CleanValue(const std::string& text)
{
    std::string clean;
    for (char c : text) {
        if (c == '#') break;
        if (c != '\t' && c != ' ' && c != '"' && c != '\'' && c != '=') clean += c;
    }
    return clean;
}

// The lower-case variable when it is set (even to nothing), else the upper-case one.
std::string EnvironmentValue(const std::string& name)
{
    const char* value = std::getenv(name.c_str());
    if (!value) value = std::getenv(OS_UTILS::ToUpperCopy(name).c_str());
    return value ? CleanValue(value) : std::string();
}

ProxySetting SplitProxyValue(const std::string& value)
{
    std::string hostPart = value;
    for (const char* scheme : {"https://", "http://"}) {
        const size_t at = value.find(scheme);
        if (at == std::string::npos) continue;
        hostPart = value.substr(at + std::char_traits<char>::length(scheme));
        break;
    }
    if (!hostPart.empty() && (hostPart.back() == ';' || hostPart.back() == '/'))
        hostPart.pop_back();

    const size_t colon = hostPart.find(':');
    // "h:3128" gives host "h" and port 3128; stoi reads only the leading digits, so "h:3128x" also
    // gives 3128.
    if (colon == std::string::npos) return {hostPart, 8080};
    return {hostPart.substr(0, colon), std::stoi(hostPart.substr(colon + 1))};
}

}  // namespace

std::string ReadEnvironmentFileValue(const std::string& path, const std::string& key)
{
    std::ifstream in(path);
    if (!in) return {};
    const std::string upperKey = OS_UTILS::ToUpperCopy(key);
    std::string line;
    while (std::getline(in, line)) {
        line = CleanValue(line);
        for (const std::string* candidate : {&key, &upperKey}) {
            // A prefix test, lower-case key first. The first matching line ends the search even
            // when nothing follows the key, so "https_proxy=" answers empty and later lines are
            // not read.
            if (line.rfind(*candidate, 0) == 0) return line.substr(candidate->size());
        }
    }
    return {};
}

ProxySetting DiscoverProxy(const std::string& environmentFile)
{
    std::string value = EnvironmentValue("https_proxy");
    if (value.empty()) value = EnvironmentValue("http_proxy");
    if (value.empty()) value = ReadEnvironmentFileValue(environmentFile, "https_proxy");
    if (value.empty()) value = ReadEnvironmentFileValue(environmentFile, "http_proxy");
    if (value.empty()) return {};
    return SplitProxyValue(value);
}
