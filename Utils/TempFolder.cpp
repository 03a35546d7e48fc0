#include "Utils/TempFolder.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

TempFolder::~TempFolder()
{
    if (path_.empty()) return;
    std::error_code error;  // nothing useful can be done about a folder that will not go
    std::filesystem::remove_all(path_, error);
}

std::string TempFolder::File(const std::string& name)
{
    if (path_.empty()) {
        std::error_code error;
        std::string pattern = (std::filesystem::temp_directory_path(error) / "vexaXXXXXX").string();
        if (error || !mkdtemp(pattern.data())) return {};
        path_ = pattern;
    }
    return path_ + "/" + name;
}

void TempFolder::Remove(const std::string& path)
{
    if (!path.empty()) ::unlink(path.c_str());
}
