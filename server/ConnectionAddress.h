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

    // A TCP address ("tcp" or no scheme) whose host, port aside, is "127.0.0.1", "localhost" or
    // "::1". Names are compared, not resolved: any other spelling counts as another machine.
    bool IsOnThisMachine() const;
};
