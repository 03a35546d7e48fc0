/*
 * Accepts only http and https addresses and hands them to the desktop's opener, writing any
 * refusal to standard error with control characters escaped. Documentation addresses are built
 * from a catalogue text.
 */
#include "app/DesktopLinks.h"

#include "Utils/ProcessUtils.h"
#include "config/MessageCatalogue.h"
#include "config/TerminalText.h"

#include <cstdio>
#include <strings.h>

namespace {

bool HasWebScheme(const std::string& address)
{
    for (const char* scheme : {"http://", "https://"}) {
        const size_t length = std::char_traits<char>::length(scheme);
        if (address.size() > length && strncasecmp(address.c_str(), scheme, length) == 0)
            return true;
    }
    return false;
}

}  // namespace

bool OpenUrl(const std::string& address)
{
    if (!HasWebScheme(address)) {
        std::fprintf(stderr, "Not opened (not a web address): %s\n",
                     EscapeControlCharacters(address).c_str());
        return false;
    }
    const std::string opener = OS_UTILS::FindProgramOnPath("xdg-open");
    // An empty result means xdg-open is not on PATH.
    if (opener.empty() || !OS_UTILS::StartDetachedProcess(opener, {address})) {
        std::fprintf(stderr, "xdg-open could not be started for %s\n",
                     EscapeControlCharacters(address).c_str());
        return false;
    }
    return true;
}

bool OpenLink(const std::string& address)
{
    return OpenUrl(address);
}

std::string DocumentationAddress(const std::string& page)
{
    // The platform folder also comes from the catalogue: the page "Dialog_Box_Settings_A.htm"
    // yields the base, that folder, "/" and the page.
    return std::string(kDocumentationBaseAddress) + g_strOrv.desktop.help_platform->GetUtf8() +
           "/" + page;
}
