/*
 * Finds the folder that holds the adb executable: the configured folder is checked first, then a
 * fixed list of SDK folders in order, and the first that holds a regular file named adb is
 * returned as written. An empty result means none was found.
 */
#include "android/FindAdbPath.h"

#include "Utils/FileUtils.h"
#include "Utils/PathUtils.h"

namespace {

const std::string kAdbFileName = "adb";

const char* const kSdkFolders[] = {
    "~/Android/sdk/platform-tools",          "~/android-sdk-linux/platform-tools",
    "~/android-sdk/platform-tools",          "/opt/android-sdk-linux/platform-tools",
    "/opt/android-sdk/platform-tools",       "/usr/local/android-sdk-linux/platform-tools",
    "/usr/local/android-sdk/platform-tools",
};

bool HoldsAdb(const std::string& folder)
{
    // An empty folder stands for the root folder, while joining gives the bare name.
    std::string path =
        folder.empty() ? "/" + kAdbFileName : OS_UTILS::JoinPath(folder, kAdbFileName);
    return OS_UTILS::IsFile(path);
}

}  // namespace

std::string FindAdbPath(const std::string& folder)
{
    // The configured folder is checked even when empty, which then means the root folder.
    if (HoldsAdb(folder)) return folder;
    for (const char* candidate : kSdkFolders)
        if (HoldsAdb(candidate)) return candidate;
    return {};
}
