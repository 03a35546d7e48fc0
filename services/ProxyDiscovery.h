#pragma once
// The web proxy named by the environment ("https_proxy", "http_proxy", also in upper case) or,
// when those are empty, by the system's environment file.
#include <cstdint>
#include <string>

inline constexpr const char* kSystemEnvironmentFile = "/etc/environment";

struct ProxySetting {
    std::string host;  // empty when none
    int32_t port = 0;  // 0 when none
};

// The first non-empty of https_proxy, http_proxy (each from the environment, lower case before
// upper case), then the same two keys in environmentFile, split into host and port ("8080"
// when the value names no port). Throws std::invalid_argument or std::out_of_range ("stoi")
// when the port is not a signed 32-bit decimal number.
ProxySetting DiscoverProxy(const std::string& environmentFile);

// The value of the first line of the file that begins with key (or its upper-case form) once
// tabs, blanks, quotes and '=' are removed and a '#' comment is cut; empty when none.
std::string ReadEnvironmentFileValue(const std::string& path, const std::string& key);
