#include "Utils/TempFolder.h"

#include <filesystem>
#include <mutex>
#include <set>
#include <stdlib.h>
#include <system_error>
#include <unistd.h>

namespace {

// Every folder made and not yet removed, for RemoveAllBeforeQuickExit. Never destroyed: folders
// of process-wide objects go during static destruction, in an order nothing fixes.
std::mutex g_liveMutex;
std::set<std::string>& LiveFolders()
{
    static auto* live = new std::set<std::string>();
    return *live;
}

void RemoveFolder(const std::string& path)
{
    std::error_code error;  // nothing useful can be done about a folder that will not go
    std::filesystem::remove_all(path, error);
}

}  // namespace

TempFolder::~TempFolder()
{
    if (path_.empty()) return;
    {
        std::lock_guard<std::mutex> lock(g_liveMutex);
        LiveFolders().erase(path_);
    }
    RemoveFolder(path_);
}

void TempFolder::RemoveAllBeforeQuickExit()
{
    std::lock_guard<std::mutex> lock(g_liveMutex);
    for (const std::string& path : LiveFolders()) RemoveFolder(path);
    LiveFolders().clear();
}

std::string TempFolder::File(const std::string& name)
{
    if (path_.empty()) {
        std::error_code error;
        std::string pattern = (std::filesystem::temp_directory_path(error) / "vexaXXXXXX").string();
        if (error || !mkdtemp(pattern.data())) return {};
        path_ = pattern;
        std::lock_guard<std::mutex> lock(g_liveMutex);
        LiveFolders().insert(path_);
    }
    return path_ + "/" + name;
}

void TempFolder::Remove(const std::string& path)
{
    if (!path.empty()) ::unlink(path.c_str());
}
