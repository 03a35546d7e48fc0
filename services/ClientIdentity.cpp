/*
 * Keeps one client identifier per user in a small INI-style file. ClientIdentityPath builds the
 * file's path from the home folder, ReadTextFile gives its non-empty lines, and ReadClientId
 * searches that text for the key. WriteClientId first strips every old identifier line through
 * RemoveLinesWithKey, then appends the section line if it is missing and the new identifier line.
 * GenerateClientId draws 16 bytes through the replaceable g_randomBytes and formats them as a
 * version-4 UUID.
 */
#include "services/ClientIdentity.h"

#include "Utils/Environment.h"
#include "Utils/FileUtils.h"
#include "Utils/StringUtils.h"

#include <cerrno>
#include <fstream>
#include <sys/random.h>

namespace {

constexpr char kIdentityFile[] = "/.config/Brenmar/BrenmarAnalytics.conf";
constexpr char kSectionLine[] = "[General]";
constexpr char kIdentifierKey[] = "ClientID";
constexpr char kIdentifierLine[] = "ClientID = ";
constexpr size_t kUuidBytes = 16;

// Fills the buffer, retrying after interruptions and continuing after short reads.
bool ReadRandomBytes(unsigned char (&buffer)[kUuidBytes])
{
    size_t done = 0;
    while (done < kUuidBytes) {
        const ssize_t got = g_randomBytes(buffer + done, kUuidBytes - done, 0);
        if (got < 0 && errno == EINTR) continue;
        // A return of zero bytes counts as failure too, so a source that gives nothing cannot keep
        // the loop spinning.
        if (got <= 0) return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

}  // namespace

ssize_t (*g_randomBytes)(void*, size_t, unsigned) = &getrandom;

std::string ClientIdentityPath(const std::string& home)
{
    // An empty path is refused by WriteClientId, so without a home folder nothing is written.
    return home.empty() ? std::string() : home + kIdentityFile;
}

std::string ClientIdentityPath()
{
    return ClientIdentityPath(OS_UTILS::GetHomeDir());
}

std::string ReadTextFile(const std::string& path)
{
    std::ifstream file(path);
    std::string text;
    std::string line;
    while (std::getline(file, line)) {
        // A file that cannot be opened makes getline fail at once, which gives empty text.
        if (!line.empty()) text += line + "\n";
    }
    return text;
}

bool RemoveLinesWithKey(const std::string& path, const std::string& key)
{
    std::ifstream file(path);
    // With nothing to strip, WriteClientId goes on to create the file by appending.
    if (!file) return true;
    std::string kept;
    std::string line;
    while (std::getline(file, line)) {
        if (!line.empty() && line.compare(0, key.size(), key) != 0) kept += line + "\n";
    }
    // The stream is closed before the whole file is rewritten.
    file.close();
    return OS_UTILS::WriteFileWhole(path, kept);
}

std::string ReadClientId(const std::string& path)
{
    const std::string text = ReadTextFile(path);
    const size_t key = text.find(kIdentifierKey);
    if (key == std::string::npos) return {};
    // sizeof counts the terminating zero, so subtracting one puts start just past "ClientID".
    const size_t start = key + sizeof(kIdentifierKey) - 1;
    const std::string rest = text.substr(start, text.find('\n', start) - start);
    const size_t blank = rest.rfind(' ');
    // For the line "ClientID = abc", rest is " = abc"; its last blank is at 2, which gives "abc".
    return blank == std::string::npos ? rest : rest.substr(blank + 1);
}

bool WriteClientId(const std::string& identifier, const std::string& path)
{
    if (identifier.empty() || path.empty()) return false;
    // A failed rewrite keeps the old identifier line: appending would make it two.
    if (!RemoveLinesWithKey(path, kIdentifierKey)) return false;
    // The section is checked only after the removal, on the text that will remain.
    const bool hasSection = OS_UTILS::Contains(ReadTextFile(path), kSectionLine);
    std::ofstream file(path, std::ios::app);
    if (!file) return false;
    if (!hasSection) file << kSectionLine << "\n";
    file << kIdentifierLine << identifier << "\n";
    file.close();
    // Closing flushes the stream, so fail() also reports a write that failed during the flush.
    return !file.fail();
}

std::string GenerateClientId()
{
    unsigned char bytes[kUuidBytes];
    if (!ReadRandomBytes(bytes)) return {};
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // variant 10
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < kUuidBytes; ++i) {
        // The dashes go before bytes 4, 6, 8 and 10, which gives groups of 8-4-4-4-12 hex digits.
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += kHex[bytes[i] >> 4];
        text += kHex[bytes[i] & 0x0F];
    }
    return text;
}
