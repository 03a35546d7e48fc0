#include "server/OutputNames.h"

#include "Utils/Environment.h"
#include "Utils/FileUtils.h"
#include "Utils/PathUtils.h"
#include "config/Utf8.h"
#include "server/ServerAPI.h"

#include <algorithm>

std::wstring GetCurrentApplicationName(ServerAPI& server)
{
    const uint32_t current = server.GetCurrentApplicationId();
    if (current == NO_APPLICATION) return {};
    const uint32_t count = server.GetApplicationCount();
    for (uint32_t i = 0; i < count; ++i) {
        ApplicationInfo app;
        server.GetApplication(i, app);
        if (app.id == current) return app.name;
    }
    return {};
}

namespace {

// The embeddings, overrides and isolates of bidirectional text: a right-to-left override in a
// peer-chosen name shows "exe.vexa_frame" reversed, so that the name seems to end otherwise.
bool IsBidiControl(wchar_t c)
{
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

std::string ToFileNameComponent(const std::wstring& name)
{
    std::wstring shown = name;
    shown.erase(std::remove_if(shown.begin(), shown.end(), IsBidiControl), shown.end());
    std::string text = Utf8::FromWide(shown);
    // A NUL would end the path early, dropping the time stamp and the extension.
    std::replace_if(
        text.begin(), text.end(),
        [](char c) {
            const auto byte = static_cast<unsigned char>(c);
            return c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F;
        },
        '_');
    if (!text.empty() && text.find_first_not_of('.') == std::string::npos)
        std::replace(text.begin(), text.end(), '.', '_');
    return text;
}

std::string MakeDefaultExportPath(ServerAPI& server)
{
    // A local server's folder is only trusted as it already is: the peer must not make the
    // client create folders or write relative to its working folder.
    std::string folder = OS_UTILS::GetDataDir();
    const std::string& reported = server.GetOutputFolder();
    if (!server.IsRemoteServer() && reported.find('\0') == std::string::npos &&
        OS_UTILS::IsAbsolutePath(reported) && OS_UTILS::IsDirectory(reported))
        folder = reported;

    std::string name = ToFileNameComponent(GetCurrentApplicationName(server));
    OS_UTILS::MakeOutputName(name, true, ".csv", folder);
    return name;
}
