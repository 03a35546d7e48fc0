/*
 * Tests OS_UTILS file helpers against real files in TempDir folders. They cover creating and
 * probing folders, program and module locations, file listing, copying and moving, whole-file
 * replacement with WriteFileWhole, creating files under names that are still free, small queries
 * and descriptor wrappers. WorkingFolder switches the process's working folder for the
 * relative-path cases and switches it back when destroyed. FolderState condenses a folder's
 * entries and a target's mode and bytes into one string, so each replacement case is compared in
 * one expectation. Most tests are table-driven and print the case name or path when an expectation
 * fails.
 */
#include "Utils/FileUtils.h"

#include "Utils/StringUtils.h"
#include "tests/support/TempDir.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utime.h>
#include <vector>

namespace {

// Runs the test body with the temporary folder as the working folder.
class WorkingFolder {
public:
    // The old folder is saved before switching, so the destructor can go back even though the
    // working folder is shared by the whole process.
    explicit WorkingFolder(const std::string& path) : previous_(std::filesystem::current_path())
    {
        std::filesystem::current_path(path);
    }
    ~WorkingFolder() { std::filesystem::current_path(previous_); }

private:
    std::filesystem::path previous_;
};

TEST(FileUtilsTest, MakeDirectories)
{
    TempDir temp;
    // Relative cases such as "a\\b\\c" are created inside the temporary folder.
    WorkingFolder cwd(temp.Path());
    temp.Write("file", "x");
    ASSERT_TRUE(OS_UTILS::MakeDirectory(temp.File("exists")));
    const std::string T = temp.Path();
    struct Case {
        std::string path;
        bool expected;
        // The path as MakeDirectories leaves it: backslashes become slashes and a slash is
        // appended, even when the call fails.
        std::string walked;
        // Checked only when not empty, because failing cases have nothing to check.
        std::string mustBeDirectory;
    } cases[] = {
        {"a\\b\\c", true, "a/b/c/", "a/b/c"},
        {T + "/x/y", true, T + "/x/y/", T + "/x/y"},
        {T + "/exists/", true, T + "/exists/", T + "/exists"},
        {"rel//double", true, "rel//double/", "rel/double"},
        {"", false, "", ""},
        // An existing file where a folder belongs, or a folder that cannot be made, fails.
        {T + "/file", false, T + "/file/", ""},
        {T + "/file/sub", false, T + "/file/sub/", ""},
        {"/proc/vexa-none/x", false, "/proc/vexa-none/x/", ""},
    };
    for (Case& c : cases) {
        std::string path = c.path;
        EXPECT_EQ(OS_UTILS::MakeDirectories(path), c.expected) << "path '" << c.path << "'";
        EXPECT_EQ(path, c.walked) << "path '" << c.path << "'";
        if (!c.mustBeDirectory.empty()) {
            EXPECT_TRUE(OS_UTILS::IsDirectory(c.mustBeDirectory)) << "path '" << c.path << "'";
        }
    }
    // The intermediate folders of the first case exist as well.
    EXPECT_TRUE(OS_UTILS::IsDirectory("a/b"));
}

TEST(FileUtilsTest, MakeDirectoryAcceptsAnyExistingEntry)
{
    TempDir temp;
    // MakeDirectory creates one level only: an existing folder or file counts as success, while a
    // missing parent fails.
    EXPECT_TRUE(OS_UTILS::MakeDirectory(temp.File("new")));
    EXPECT_TRUE(OS_UTILS::IsDirectory(temp.File("new")));
    EXPECT_TRUE(OS_UTILS::MakeDirectory(temp.File("new")));
    EXPECT_TRUE(OS_UTILS::MakeDirectory(temp.Write("file", "")));
    EXPECT_FALSE(OS_UTILS::MakeDirectory(temp.File("missing/child")));
}

TEST(FileUtilsTest, IsDirectoryAndIsFile)
{
    struct Case {
        const char* path;
        bool directory;
        bool file;
    } cases[] = {
        {"", false, false},
        {"/", true, false},
        {"/dev/null", false, true},
        {"/no/such/vexa", false, false},
    };
    // "/dev/null" counts as a file, so IsFile is true for a character device too, not only for
    // regular files.
    for (const Case& c : cases) {
        EXPECT_EQ(OS_UTILS::IsDirectory(c.path), c.directory) << "path '" << c.path << "'";
        EXPECT_EQ(OS_UTILS::IsFile(c.path), c.file) << "path '" << c.path << "'";
    }
}

TEST(FileUtilsTest, ProgramLocation)
{
    // /proc/self/exe resolves to the absolute path of the running test binary.
    std::string executable = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string dir = OS_UTILS::GetExecutableDir();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), '/');
    // The folder ends in '/', so joining it with the file name gives back the full executable
    // path.
    EXPECT_EQ(dir + OS_UTILS::GetProgramFileName(), executable);
    std::string moduleDir = OS_UTILS::GetModuleDir();
    ASSERT_FALSE(moduleDir.empty());
    EXPECT_EQ(moduleDir.back(), '/');
    EXPECT_TRUE(OS_UTILS::IsDirectory(moduleDir));
}

TEST(FileUtilsTest, ListFilesGivesRegularFilesOnly)
{
    TempDir temp;
    temp.Write("one.txt", "1");
    temp.Write("two.bin", "2");
    OS_UTILS::MakeDirectory(temp.File("sub"));
    auto files = OS_UTILS::ListFiles(temp.Path());
    // Sorted because the order of directory entries is not specified.
    std::sort(files.begin(), files.end());
    // The subfolder is left out, and each entry pairs the bare name with the full path.
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0], std::make_pair(std::string("one.txt"), temp.File("one.txt")));
    EXPECT_EQ(files[1], std::make_pair(std::string("two.bin"), temp.File("two.bin")));
    EXPECT_TRUE(OS_UTILS::ListFiles(temp.File("missing")).empty());
}

TEST(FileUtilsTest, CopyAndMove)
{
    TempDir temp;
    std::string contents(200000, '\0');
    // Multiplying i by 7 and truncating to char cycles through byte values including NUL, so the
    // copy must be binary-exact.
    for (size_t i = 0; i < contents.size(); ++i) contents[i] = static_cast<char>(i * 7);
    std::string source = temp.Write("source", contents);
    temp.Write("target", "older and longer text that must go");

    // The existing target's old text must be fully replaced.
    EXPECT_TRUE(OS_UTILS::CopyFile(source, temp.File("target")));
    EXPECT_EQ(ReadFileBytes(temp.File("target")), contents);
    EXPECT_FALSE(OS_UTILS::CopyFile(temp.File("missing"), temp.File("other")));
    EXPECT_FALSE(OS_UTILS::CopyFile(source, temp.File("missing/other")));
    EXPECT_FALSE(OS_UTILS::CopyFile(source, "/dev/full"));  // the write error is reported

    // The third argument must match the source's kind: true for a file fails, and false for a
    // folder fails.
    EXPECT_FALSE(OS_UTILS::MovePath(source, temp.File("moved"), true));
    EXPECT_TRUE(OS_UTILS::MovePath(source, temp.File("moved"), false));
    EXPECT_EQ(ReadFileBytes(temp.File("moved")), contents);
    OS_UTILS::MakeDirectory(temp.File("dir"));
    EXPECT_FALSE(OS_UTILS::MovePath(temp.File("dir"), temp.File("dir2"), false));
    EXPECT_TRUE(OS_UTILS::MovePath(temp.File("dir"), temp.File("dir2"), true));
    EXPECT_TRUE(OS_UTILS::IsDirectory(temp.File("dir2")));
}

TEST(FileUtilsTest, WriteFileWholeReplacesTheFileOrLeavesItAsItWas)
{
    TempDir temp;
    // The mask keeps the permission bits together with setuid, setgid and sticky.
    auto mode = [](const std::string& path) {
        struct stat status {};
        stat(path.c_str(), &status);
        return status.st_mode & 07777;
    };
    auto entries = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(temp.Path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };

    const std::string path = temp.File("file");
    ASSERT_TRUE(OS_UTILS::WriteFileWhole(path, "new\n"));
    EXPECT_EQ(ReadFileBytes(path), "new\n");
    // A newly created file gets 0600.
    EXPECT_EQ(mode(path), 0600u);

    chmod(path.c_str(), 0640);
    ASSERT_TRUE(OS_UTILS::WriteFileWhole(path, std::string("a\0b", 3)));
    EXPECT_EQ(ReadFileBytes(path), std::string("a\0b", 3));
    // Replacing an existing file keeps its 0640 mode.
    EXPECT_EQ(mode(path), 0640u);

    ASSERT_TRUE(OS_UTILS::MakeDirectory(temp.File("folder")));
    EXPECT_FALSE(OS_UTILS::WriteFileWhole(temp.File("folder"), "x"));  // rename over a folder
    EXPECT_TRUE(OS_UTILS::IsDirectory(temp.File("folder")));
    EXPECT_FALSE(OS_UTILS::WriteFileWhole(temp.File("missing/file"), "x"));
    // Failed writes leave no temporary entries behind in the folder.
    EXPECT_EQ(entries(), (std::vector<std::string>{"file", "folder"}));
}

TEST(FileUtilsTest, CreateNewFileNeverOpensAnExistingName)
{
    struct Case {
        const char* name;
        std::vector<std::string> existing;  // files, "link:" for a dangling link
        std::string path;                   // relative to the folder
        std::string taken;
    };
    const Case cases[] = {
        {"free name", {}, "a.csv", "a.csv"},
        {"taken name", {"a.csv"}, "a.csv", "a_1.csv"},
        {"several taken", {"a.csv", "a_1.csv", "a_2.csv"}, "a.csv", "a_3.csv"},
        {"dangling link", {"link:a.csv"}, "a.csv", "a_1.csv"},
        {"no extension", {"name"}, "name", "name_1"},
        {"dot file", {".hidden"}, ".hidden", ".hidden_1"},
        {"dot in the folder only", {"d.x/f"}, "d.x/f", "d.x/f_1"},
        {"last dot counts", {"a.b.csv"}, "a.b.csv", "a.b_1.csv"},
    };
    for (const Case& c : cases) {
        TempDir temp;
        // The "d.x" folder lets one case check that a dot in the folder name is not taken as the
        // extension.
        std::filesystem::create_directory(temp.File("d.x"));
        for (const std::string& entry : c.existing) {
            if (entry.rfind("link:", 0) == 0) {
                std::filesystem::create_symlink(temp.File("nowhere"), temp.File(entry.substr(5)));
            } else {
                temp.Write(entry, "mine");
            }
        }
        std::string path = temp.File(c.path);
        // The path is updated in place to the name actually used. "_N" goes before the last dot of
        // the file name, or at the end when there is none.
        FILE* file = OS_UTILS::CreateNewFile(path);
        ASSERT_NE(file, nullptr) << c.name;
        EXPECT_EQ(path, temp.File(c.taken)) << c.name;
        EXPECT_EQ(std::fputs("new", file) >= 0 && std::fclose(file) == 0, true) << c.name;
        EXPECT_EQ(ReadFileBytes(path), "new") << c.name;
        for (const std::string& entry : c.existing) {
            if (entry.rfind("link:", 0) == 0) continue;
            EXPECT_EQ(ReadFileBytes(temp.File(entry)), "mine") << c.name;
        }
        // The dangling link's target was never created, so the link was treated as a taken name
        // rather than followed.
        EXPECT_FALSE(std::filesystem::exists(temp.File("nowhere"))) << c.name;
    }
    std::string missingFolder = "/nonexistent-vexa/x.csv";
    EXPECT_EQ(OS_UTILS::CreateNewFile(missingFolder), nullptr);
    // errno is left as ENOENT for a missing folder.
    EXPECT_EQ(errno, ENOENT);
}

TEST(FileUtilsTest, SmallQueries)
{
    TempDir temp;
    std::string file = temp.Write("f", "x");
    // The access time is 1000000000 and the modification time is 1234567890, so the check reads
    // the right field.
    utimbuf times{1000000000, 1234567890};
    ASSERT_EQ(utime(file.c_str(), &times), 0);
    EXPECT_EQ(OS_UTILS::GetModificationTime(file), 1234567890);
    // A missing file gives 0.
    EXPECT_EQ(OS_UTILS::GetModificationTime(temp.File("missing")), 0);

    EXPECT_TRUE(OS_UTILS::IsProcessRunning(std::to_string(getpid())));
    // A PID this large is not expected to belong to a running process.
    EXPECT_FALSE(OS_UTILS::IsProcessRunning("999999999"));
    EXPECT_GT(OS_UTILS::GetFreeDiskSpaceMB(), 0u);
}

TEST(FileUtilsTest, OpenFileWConvertsOrRefuses)
{
    TempDir temp;
    std::string path = temp.Write("wide.txt", "w");
    // The path is widened by copying each char into a wchar_t.
    FILE* file = OS_UTILS::OpenFileW(std::wstring(path.begin(), path.end()), L"rb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(fgetc(file), 'w');
    fclose(file);
    // Null is expected for a 300-character name component, and again for an overlong mode string.
    EXPECT_EQ(OS_UTILS::OpenFileW(L"/" + std::wstring(300, L'a'), L"rb"), nullptr);
    EXPECT_EQ(OS_UTILS::OpenFileW(L"/tmp/x", L"rbbbbbbbbbbbb"), nullptr);
}

TEST(FileUtilsTest, DescriptorWrappers)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    OS_UTILS::SetCloseOnExec(fds[0]);
    EXPECT_TRUE(fcntl(fds[0], F_GETFD) & FD_CLOEXEC);
    OS_UTILS::ClearCloseOnExec(fds[0]);
    EXPECT_FALSE(fcntl(fds[0], F_GETFD) & FD_CLOEXEC);
    EXPECT_EQ(OS_UTILS::CloseDescriptor(fds[0]), 0);
    EXPECT_EQ(OS_UTILS::CloseDescriptor(fds[1]), 0);
    // Closing an already closed descriptor returns -1, and GetLastErrno reports EBADF.
    EXPECT_EQ(OS_UTILS::CloseDescriptor(fds[1]), -1);
    EXPECT_EQ(OS_UTILS::GetLastErrno(), EBADF);
    // Shutdown on the closed descriptor also returns -1.
    EXPECT_EQ(OS_UTILS::ShutdownSocket(fds[1]), -1);
}

// What a replacement leaves: the folder's entries and the target's bytes and mode.
std::string FolderState(const TempDir& dir, const std::string& name)
{
    std::vector<std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        entries.push_back(entry.path().filename().string());
    std::sort(entries.begin(), entries.end());
    std::string state;
    for (const std::string& entry : entries) state += entry + " ";
    struct stat st {};
    const std::string path = dir.File(name);
    // A missing target or one that is not a regular file yields only the entry list, for example
    // "id " for a pipe.
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return state;
    char mode[8];
    // Four octal digits fit the 8-byte buffer with room for the terminator.
    std::snprintf(mode, sizeof mode, "%04o", unsigned(st.st_mode & 07777));
    std::string bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        for (int c; (c = std::fgetc(f)) != EOF;) bytes += char(c);
        std::fclose(f);
    }
    // The result looks like "id 0644 'abc\n'".
    return state + mode + " '" + bytes + "'";
}

TEST(FileUtilsTest, WriteFileWholeGivesNewFilesTheirModeAndSetsErrnoOnError)
{
    struct Case {
        const char* name;
        std::function<void(const TempDir&)> before;
        std::string target;  // relative to the folder
        std::string bytes;
        mode_t newFileMode;
        int error;
        std::string after;
        bool device = false;  // makes a device node, which a container may refuse
    };
    const auto nothing = [](const TempDir&) {};
    const auto olderFile = [](mode_t mode) {
        // The old file holds longer text than any replacement, so leftover bytes would show in the
        // result.
        return [=](const TempDir& d) { chmod(d.Write("id", "old and longer").c_str(), mode); };
    };
    // Tests make their device nodes in their own folder: the programs may run as root.
    const auto device = [](const char* name) {
        return [=](const TempDir& d) {
            ASSERT_EQ(mknod(d.File(name).c_str(), S_IFCHR | 0666, makedev(1, 5)), 0);
        };
    };
    // An existing file gets owner read and write added to its mode. For 0444 that gives 0444 |
    // 0600 = 0644, and for mode 0 it gives 0600. Pipes, devices and links to devices fail with
    // EINVAL and stay in place. A folder fails with EISDIR and keeps its contents.
    const Case cases[] = {
        {"new file, mode as given", nothing, "id", "abc\n", 0644, 0, "id 0644 'abc\n'"},
        {"an older file keeps its mode", olderFile(0640), "id", "new", 0644, 0, "id 0640 'new'"},
        {"the owner can always read and write it back", olderFile(0), "id", "new", 0644, 0,
         "id 0600 'new'"},
        {"also a read-only one", olderFile(0444), "id", "new", 0600, 0, "id 0644 'new'"},
        {"a pipe is never replaced", [](const TempDir& d) { mkfifo(d.File("id").c_str(), 0600); },
         "id", "x", 0644, EINVAL, "id "},
        {"nor a device", device("id"), "id", "x", 0644, EINVAL, "id ", true},
        {"nor a link to one",
         [&](const TempDir& d) {
             // The device is made under another name, and "id" is a relative symlink to it.
             device("node")(d);
             std::filesystem::create_symlink("node", d.File("id"));
         },
         "id", "x", 0644, EINVAL, "id node ", true},
        {"empty bytes, private by default", nothing, "id", "", 0600, 0, "id 0600 ''"},
        {"missing folder", nothing, "missing/id", "x", 0644, ENOENT, ""},
        {"a folder in the way",
         [](const TempDir& d) {
             mkdir(d.File("id").c_str(), 0755);
             d.Write("id/inside", "kept");
         },
         "id", "x", 0644, EISDIR, "id "},
    };
    // Probing once up front tells whether this environment allows device nodes at all.
    int deviceError = 0;
    {
        TempDir probe;
        if (mknod(probe.File("node").c_str(), S_IFCHR | 0600, makedev(1, 5)) != 0)
            deviceError = errno;
    }
    for (const Case& c : cases) {
        // Device cases are skipped with the reason printed, rather than failed.
        if (c.device && deviceError != 0) {
            std::printf("%s: no device nodes here (%s), case skipped\n", c.name,
                        std::strerror(deviceError));
            continue;
        }
        TempDir dir;
        c.before(dir);
        // Cleared so that a failing call's errno cannot be a leftover from earlier calls.
        errno = 0;
        const bool ok = OS_UTILS::WriteFileWhole(dir.File(c.target), c.bytes, c.newFileMode);
        EXPECT_EQ(ok, c.error == 0) << c.name;
        // A success must leave no error code to compare, and a failure must set exactly the
        // expected one.
        EXPECT_EQ(ok ? 0 : errno, c.error) << c.name;
        EXPECT_EQ(FolderState(dir, "id"), c.after) << c.name;
    }
}

}  // namespace
