#pragma once
// Web pages in the desktop's browser, through the desktop's URL opener "xdg-open".
#include <string>

// The documentation site; a page's address is this, the platform folder, "/" and the page.
inline constexpr char kDocumentationBaseAddress[] = "https://docs.vexa.invalid/orvella/";

// Starts "xdg-open" (found on PATH) with the address as its one argument and returns at once;
// the opener is never waited for and leaves no zombie. Only http and https addresses are
// opened: links can come from the network, and the opener would run anything else (a local
// file, or an option). False when the address is refused or no opener can be started; the
// reason goes to standard error.
bool OpenUrl(const std::string& address);
// The connection dialog's link handler.
bool OpenLink(const std::string& address);
// The address of a documentation page (a catalogue text such as "Dialog_Box_Settings_A.htm").
std::string DocumentationAddress(const std::string& page);
