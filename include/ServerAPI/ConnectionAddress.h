#pragma once
#include <string>

// A connection address scheme://host:port/path; the port stays attached to the host.
struct ConnectionAddress {
    std::wstring scheme;
    std::wstring host;
    std::wstring path;
    std::wstring text;  // the whole address as given

    // Throws the catalogue exception g_strOrv.address.invalid_format on a malformed text.
    static ConnectionAddress Parse(const std::wstring& text);
};
