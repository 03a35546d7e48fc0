/*
 * Splits an address text into scheme, host with its port, and path, and tells whether it names
 * this machine by comparing the host's spelling.
 */
#include "server/ConnectionAddress.h"

#include "config/MessageCatalogue.h"
#include "config/OrvException.h"

// Only the first ':' of the whole text decides between "scheme://" and "host:port"; after it a
// ':' is part of the host and the first '/' starts the path.
ConnectionAddress ConnectionAddress::Parse(const std::wstring& text)
{
    ConnectionAddress address;
    address.text = text;
    const size_t colon = text.find(L':');
    if (colon == std::wstring::npos) {
        address.host = text;
        return address;
    }
    if (colon + 1 == text.size()) throw CATALOGUE_FAILURE(address.invalid_format);
    size_t rest;
    if (text[colon + 1] == L'/') {
        if (colon + 2 == text.size() || text[colon + 2] != L'/')
            throw CATALOGUE_FAILURE(address.invalid_format);
        address.scheme = text.substr(0, colon);
        rest = colon + 3;
    } else {
        // Without a scheme, "localhost:1234/x" sets host "localhost:1" here, appends "234" up to
        // the slash below and leaves path "x".
        address.host = text.substr(0, colon + 2);
        rest = colon + 2;
    }
    const size_t slash = text.find(L'/', rest);
    if (slash == std::wstring::npos) {
        address.host.append(text, rest, std::wstring::npos);
        return address;
    }
    address.host.append(text, rest, slash - rest);
    address.path = text.substr(slash + 1);
    return address;
}

bool ConnectionAddress::IsOnThisMachine() const
{
    if (!scheme.empty() && scheme != L"tcp") return false;
    if (host == L"::1" || host.rfind(L"[::1]", 0) == 0) return true;
    // The name runs up to the first ':', so "localhost:9000" gives "localhost".
    const std::wstring name = host.substr(0, host.find(L':'));
    return name == L"127.0.0.1" || name == L"localhost";
}
