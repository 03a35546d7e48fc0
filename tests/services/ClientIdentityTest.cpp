/*
 * Tests reading, rewriting, locating and removing lines of the client identity file, and
 * generating new identifiers. ReadClientId takes the rest of the first line containing the key,
 * dropping a " = " separator where one follows. WriteClientId rewrites the whole file around a
 * single new key line. Generation is tested by swapping the g_randomBytes hook for a scripted
 * source, which shows how short and failed reads are handled.
 */
#include "services/ClientIdentity.h"

#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

namespace {

// Every write in these tests stores this identifier, so a rewritten file can be compared as
// literal text.
constexpr char kNewId[] = "0f1e2d3c-4b5a-4697-8877-665544332211";

class IdentityFolder {
public:
    // Creates the folder that the identity path sits in, under a fresh temporary home; the next
    // test shows that writing fails without it.
    IdentityFolder() { std::filesystem::create_directories(dir_.Path() + "/.config/Brenmar"); }
    std::string Path() const { return ClientIdentityPath(dir_.Path()); }
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        for (const auto& entry :
             std::filesystem::directory_iterator(dir_.Path() + "/.config/Brenmar"))
            names.push_back(entry.path().filename().string());
        return names;
    }
    const TempDir& Home() const { return dir_; }

private:
    TempDir dir_;
};

TEST(ClientIdentityTest, ReadAndRewriteOfTheIdentityFile)
{
    // A rewrite drops empty lines and lines that start with the key, keeps the rest in order, and
    // appends the new key line at the end. It adds a [General] header first only when that text
    // appears nowhere in the file.
    struct Case {
        const char* name;
        const char* before;  // null: no file
        const char* read;
        const char* after;
    } cases[] = {
        {"missing file", nullptr, "",
         "[General]\nClientID = 0f1e2d3c-4b5a-4697-8877-665544332211\n"},
        {"usual file", "[General]\nClientID = 6a1f0c2e-1d2b-4c3d-9e4f-5a6b7c8d9e0f\n",
         "6a1f0c2e-1d2b-4c3d-9e4f-5a6b7c8d9e0f",
         "[General]\nClientID = 0f1e2d3c-4b5a-4697-8877-665544332211\n"},
        {"no blanks", "ClientID=abc\n", "=abc",
         "[General]\nClientID = 0f1e2d3c-4b5a-4697-8877-665544332211\n"},
        {"nothing after the key", "[General]\nClientID = \n", "",
         "[General]\nClientID = 0f1e2d3c-4b5a-4697-8877-665544332211\n"},
        {"key inside an earlier line", "OldClientID = old\n[General]\nClientID = real\n", "old",
         "OldClientID = old\n[General]\nClientID = 0f1e2d3c-4b5a-4697-8877-665544332211\n"},
        {"empty lines go", "\n[General]\n\nkey=1\n\n", "",
         "[General]\nkey=1\nClientID = 0f1e2d3c-4b5a-4697-8877-665544332211\n"},
        {"later sections", "[General]\nClientID = a\n[Other]\nx=1\n", "a",
         "[General]\n[Other]\nx=1\nClientID = 0f1e2d3c-4b5a-4697-8877-665544332211\n"},
        {"two identifier lines", "ClientID = a\n[General]\nClientID = b\n", "a",
         "[General]\nClientID = 0f1e2d3c-4b5a-4697-8877-665544332211\n"},
        {"no section", "[Other]\nx=1", "",
         "[Other]\nx=1\n[General]\nClientID = 0f1e2d3c-4b5a-4697-8877-665544332211\n"},
        {"section text inside a line", "note=[General]\n", "",
         "note=[General]\nClientID = 0f1e2d3c-4b5a-4697-8877-665544332211\n"},
        {"carriage returns stay", "[General]\r\nClientID = x\r\n", "x\r",
         "[General]\r\nClientID = 0f1e2d3c-4b5a-4697-8877-665544332211\n"},
    };
    for (const Case& c : cases) {
        IdentityFolder folder;
        if (c.before) WriteFileBytes(folder.Path(), c.before);
        EXPECT_EQ(ReadClientId(folder.Path()), c.read) << c.name;
        EXPECT_TRUE(WriteClientId(kNewId, folder.Path())) << c.name;
        EXPECT_EQ(ReadFileBytes(folder.Path()), c.after) << c.name;
        // An earlier line holding the key still wins the next read.
        const bool shadowed = std::strstr(c.after, "OldClientID") != nullptr;
        EXPECT_EQ(ReadClientId(folder.Path()), shadowed ? "old" : kNewId) << c.name;
        EXPECT_EQ(folder.Entries(), std::vector<std::string>{"BrenmarAnalytics.conf"})
            << c.name << ": a temporary file was left behind";
    }
}

TEST(ClientIdentityTest, NothingIsWrittenWithoutTheFolderAnIdentifierOrAPath)
{
    TempDir home;
    const std::string path = ClientIdentityPath(home.Path());
    // With no folder, the write fails and creates no folder.
    EXPECT_FALSE(WriteClientId(kNewId, path));
    EXPECT_FALSE(std::filesystem::exists(home.Path() + "/.config"));
    EXPECT_EQ(ReadClientId(path), "");

    IdentityFolder folder;
    WriteFileBytes(folder.Path(), "[General]\nClientID = kept\n");
    // An empty identifier is refused and the existing file stays as it was.
    EXPECT_FALSE(WriteClientId("", folder.Path()));
    EXPECT_EQ(ReadFileBytes(folder.Path()), "[General]\nClientID = kept\n");
    EXPECT_FALSE(WriteClientId(kNewId, ""));
    EXPECT_EQ(ReadClientId(""), "");
}

TEST(ClientIdentityTest, TheFileLivesInTheHomeFolderFromHomeOrThePasswordDatabase)
{
    // An empty home gives an empty path, and the read and write calls treat that as having no
    // path.
    EXPECT_EQ(ClientIdentityPath("/home/user"), "/home/user/.config/Brenmar/BrenmarAnalytics.conf");
    EXPECT_EQ(ClientIdentityPath(""), "");
    {
        ScopedEnv home("HOME", "/home/somebody");
        EXPECT_EQ(ClientIdentityPath(), "/home/somebody/.config/Brenmar/BrenmarAnalytics.conf");
    }
    // With HOME unset, the home folder comes from the current user's password entry.
    ScopedEnv home("HOME", nullptr);
    const passwd* entry = getpwuid(getuid());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(ClientIdentityPath(),
              std::string(entry->pw_dir) + "/.config/Brenmar/BrenmarAnalytics.conf");
}

TEST(ClientIdentityTest, RemoveLinesWithKeyKeepsTheOtherLinesInOrder)
{
    IdentityFolder folder;
    EXPECT_TRUE(RemoveLinesWithKey(folder.Path(), "ClientID"));  // no file: left alone
    EXPECT_FALSE(std::filesystem::exists(folder.Path()));

    // Only lines that begin with the key are dropped, here ClientIDx, along with the empty line; a
    // leading space or a shorter prefix keeps a line.
    WriteFileBytes(folder.Path(), "b=2\nClientIDx\n\na=1\n ClientID\nClientI\n");
    EXPECT_TRUE(RemoveLinesWithKey(folder.Path(), "ClientID"));
    EXPECT_EQ(ReadFileBytes(folder.Path()), "b=2\na=1\n ClientID\nClientI\n");
}

// ---- Generation

struct RandomScript {
    // The number of bytes to give, or a negative value meaning fail with error in errno.
    ssize_t result;
    int error;
};

// Steps of the current script; the last step is never removed and answers every later read.
std::deque<RandomScript> g_randomScript;
// Each byte given adds 0x11, so 16 bytes run 00, 11, ... ff; a 17th would wrap to 0x10.
unsigned char g_nextByte = 0;

// Answers from the script: a count of bytes (0x00, 0x11, 0x22, ... in turn) or -1 with errno.
ssize_t ScriptedRandom(void* buffer, size_t size, unsigned)
{
    // Reads the front step and pops it only if another step follows, so the final step repeats.
    const RandomScript step = g_randomScript.front();
    if (g_randomScript.size() > 1) g_randomScript.pop_front();
    if (step.result < 0) {
        errno = step.error;
        return -1;
    }
    // Never writes more than the caller asked for, even when the step offers more.
    const size_t count = std::min(size, static_cast<size_t>(step.result));
    for (size_t i = 0; i < count; ++i) {
        static_cast<unsigned char*>(buffer)[i] = g_nextByte;
        g_nextByte = static_cast<unsigned char>(g_nextByte + 0x11);
    }
    return static_cast<ssize_t>(count);
}

class ScriptedRandomSource {
public:
    // Installs ScriptedRandom as the hook for this object's lifetime and restarts the byte
    // sequence at 0.
    explicit ScriptedRandomSource(std::deque<RandomScript> script)
    {
        g_randomScript = std::move(script);
        g_nextByte = 0;
        g_randomBytes = &ScriptedRandom;
    }
    ~ScriptedRandomSource() { g_randomBytes = previous_; }

private:
    // Initialized before the constructor body runs, so it keeps the hook in place before the swap;
    // the destructor puts it back.
    decltype(g_randomBytes) previous_ = g_randomBytes;
};

// 8-4-4-4-12 lower-case hexadecimal digits, version digit 4, variant digit 8, 9, a or b.
bool IsVersion4Uuid(const std::string& text)
{
    if (text.size() != 36) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        // The hyphens sit at positions 8, 13, 18 and 23; position 14 holds the version digit and
        // 19 the variant digit.
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen != (text[i] == '-')) return false;
        if (!hyphen && !std::strchr("0123456789abcdef", text[i])) return false;
    }
    return text[14] == '4' && std::strchr("89ab", text[19]);
}

TEST(ClientIdentityTest, GeneratedIdentifiersAreVersion4InLowerCase)
{
    for (int i = 0; i < 64; ++i) {
        const std::string id = GenerateClientId();
        EXPECT_TRUE(IsVersion4Uuid(id)) << id;
    }
    // Two calls using the real source give different identifiers.
    EXPECT_NE(GenerateClientId(), GenerateClientId());
}

// The bytes are 00, 11, ... ff; byte 6 (0x66) becomes 0x46 for version 4, and byte 8 (0x88) keeps
// 0x88 as its variant. EINTR is retried and short reads are added up (5, 3, then 8 of the 16
// offered). Any other error, or a read of zero bytes, gives an empty string.
TEST(ClientIdentityTest, TheRandomSourceIsReadUntilItGaveSixteenBytes)
{
    struct Case {
        const char* name;
        std::deque<RandomScript> script;
        const char* expected;
    } cases[] = {
        {"one read", {{16, 0}}, "00112233-4455-4677-8899-aabbccddeeff"},
        {"interrupted, then short reads",
         {{-1, EINTR}, {5, 0}, {-1, EINTR}, {3, 0}, {16, 0}},
         "00112233-4455-4677-8899-aabbccddeeff"},
        {"no random source", {{-1, ENOSYS}}, ""},
        {"fails after a short read", {{4, 0}, {-1, EAGAIN}}, ""},
        {"no bytes", {{0, 0}}, ""},
    };
    for (const Case& c : cases) {
        // Each case installs its own script, and the destructor puts the previous hook back before
        // the next case.
        ScriptedRandomSource random(c.script);
        EXPECT_EQ(GenerateClientId(), c.expected) << c.name;
    }
}

}  // namespace
