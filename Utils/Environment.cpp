#include "Utils/Environment.h"

#include "Utils/FileUtils.h"
#include "Utils/PathUtils.h"
#include "config/Utf8.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace OS_UTILS {
namespace {

// Characters that may not appear in a generated file name, in their order of replacement.
constexpr char kForbiddenNameChars[] = {'<', '>', ':', '"', '|', '?', '*'};

// A NUL goes too: the path would end there, before the time stamp and the extension.
void CleanOutputName(std::string& name)
{
    for (char forbidden : kForbiddenNameChars) {
        for (char& c : name) {
            if (c == forbidden) c = '_';
        }
    }
    std::replace(name.begin(), name.end(), '\0', '_');
}

// The longest file name the file systems take (NAME_MAX), and the room kept below it for what
// writers append to a generated name: a ".part" side file, a "_9999" number.
constexpr size_t kMaxFileNameBytes = 255;
constexpr size_t kWriterSuffixBytes = 5;

// Cuts the last path component of name, at a UTF-8 character boundary, so that it and suffix
// fit in one file name: a long application name made every capture fail.
void ShortenNameForSuffix(std::string& name, size_t suffixBytes)
{
    constexpr size_t kRoom = kMaxFileNameBytes - kWriterSuffixBytes;
    const size_t start = name.rfind('/') + 1;  // 0 without a folder
    const size_t budget = suffixBytes < kRoom ? kRoom - suffixBytes : 0;
    name.resize(start + Utf8::CutLength(std::string_view(name).substr(start), budget));
}

// "_%Y_%m_%d__%H_%M_%S" in local time; the empty text when the local time cannot be had.
std::string LocalTimeStamp()
{
    time_t now = time(nullptr);
    tm local;
    if (!localtime_r(&now, &local)) return {};
    char buffer[256];
    size_t length = strftime(buffer, sizeof(buffer), "_%Y_%m_%d__%H_%M_%S", &local);
    return std::string(buffer, length);
}

std::string PasswordDatabaseHome()
{
    std::vector<char> buffer(16384);
    passwd entry;
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !found->pw_dir)
        return {};
    return found->pw_dir;
}

// Built once per process; empty when the user has no known home folder.
const std::string& UserDataDirCache()
{
    static const std::string cache = [] {
        std::string home = GetHomeDir();
        return home.empty() ? std::string() : home + "/VEXA/";
    }();
    return cache;
}

}  // namespace

std::string GetEnv(const char* name)
{
    const char* value = getenv(name);
    return value ? value : "";
}

int SetEnv(const std::string& name, const std::string& value)
{
    return setenv(name.c_str(), value.c_str(), 1);
}

int UnsetEnv(const std::string& name)
{
    return unsetenv(name.c_str());
}

std::string GetHomeDir()
{
    std::string home = GetEnv("HOME");
    if (!home.empty()) return home;
    // A user without a database entry has no home folder rather than a crash.
    return PasswordDatabaseHome();
}

void GetHostName(std::string& name)
{
    char buffer[1024] = {};
    gethostname(buffer, sizeof(buffer) - 1);
    name.assign(buffer);
}

std::string GetUserDataDir()
{
    const std::string& folder = UserDataDirCache();
    if (folder.empty()) return {};
    if (!IsDirectory(folder)) {
        std::string walk = folder;
        if (!MakeDirectories(walk)) return {};
    }
    return folder;
}

std::string GetDataDir()
{
    return GetUserDataDir();
}

bool IsUsageConsentGiven()
{
    std::string home = GetHomeDir();
    if (home.empty()) return false;
    FILE* file = fopen((home + "/brenmar/oplu").c_str(), "r");
    if (!file) return false;
    int value = 0;
    int read = fscanf(file, "%d", &value);
    fclose(file);
    return read == 1 && value == 1;
}

void MakeOutputName(std::string& name, bool addTimeStamp, const std::string& extension,
                    const std::string& folder)
{
    CleanOutputName(name);

    std::string prefix;
    if (!folder.empty()) {
        prefix = folder;
        if (prefix.back() != '/') prefix += '/';
        if (!IsDirectory(prefix)) {
            std::string walk = prefix;
            if (!MakeDirectories(walk)) return;
        }
    }

    std::string suffix = GetEnv("VEXA_FRAME_NAME");
    if (suffix.empty() && addTimeStamp) suffix = LocalTimeStamp();
    suffix += extension;
    ShortenNameForSuffix(name, suffix.size());
    name += suffix;
    if (!prefix.empty()) name.insert(0, prefix);
}

void MakeLogFileName(std::string& name)
{
    CleanOutputName(name);
    name += LocalTimeStamp();
    name.insert(0, GetUserDataDir());
    name += ".log";
}

bool FindDataFile(std::wstring& path)
{
    std::string narrow = Utf8::FromWide(path);
    std::string found;
    if (IsAbsolutePath(narrow)) {
        if (IsFile(narrow)) found = narrow;
    } else {
        std::string inDataDir = GetUserDataDir() + narrow;
        if (IsFile(inDataDir))
            found = inDataDir;
        else if (IsFile(narrow))
            found = narrow;
    }
    if (found.empty()) return false;
    path = Utf8::ToWide(found);
    return true;
}

bool MoveFileToFolder(const std::string& path, const std::string& folder)
{
    if (path.compare(0, folder.size(), folder) == 0) return true;
    if (!IsDirectory(folder)) {
        std::string walk = folder;
        MakeDirectories(walk);
    }
    std::string target = folder + "/" + path.substr(path.rfind('/') + 1);
    return rename(path.c_str(), target.c_str()) == 0;
}

bool FindLibraryFolder(std::string& folder)
{
    static const char kLibraryName[] = "libVEXA.so";
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find(kLibraryName) == std::string::npos) continue;
        std::istringstream fields(line);
        std::string field;
        int count = 0;
        while (count < 6 && (fields >> field)) ++count;
        if (count < 6) return false;
        size_t name = field.find(kLibraryName);
        if (name == std::string::npos) return false;
        size_t slash = field.rfind('/', name);
        folder = slash == std::string::npos ? std::string() : field.substr(0, slash);
        return true;
    }
    return false;
}

}  // namespace OS_UTILS
